#include "exchange/placement.hpp"

#include <string>

#include "storage/fixed_text.hpp"

namespace vestral::exchange {

namespace {

std::string withoutFill(std::string field) {
    for (char& c : field)
        if (c == '\0') c = ' ';
    return trimRight(field);
}

const FaxEntry& at(const std::vector<FaxEntry>& book, int n) { return book[static_cast<std::size_t>(n - 1)]; }

}  // namespace

bool sameName(const FaxEntry& a, const FaxEntry& b) {
    const std::string name = withoutFill(a.companyName);
    return !name.empty() && name == withoutFill(b.companyName);
}

Placement placeEntry(const std::vector<FaxEntry>& book, const NewEntry& made, bool update, int& next) {
    using Kind = Placement::Kind;
    const int size = static_cast<int>(book.size());
    const FaxEntry& entry = made.entry;
    if (made.record != 0) {
        if (made.record > size) return {Kind::taken, made.record};
        const FaxEntry& now = at(book, made.record);
        if (now == entry) return {Kind::already, made.record};
        if (isBlankEntry(now)) return {Kind::store, made.record};
        if (sameName(now, entry)) return {update ? Kind::update : Kind::otherNumber, made.record};
        return {Kind::taken, made.record};
    }
    for (int n = 1; n <= size; ++n)
        if (at(book, n) == entry) return {Kind::already, n};
    for (int n = 1; n <= size; ++n)
        if (sameName(at(book, n), entry)) return {update ? Kind::update : Kind::otherNumber, n};
    while (next <= size && !isBlankEntry(at(book, next))) ++next;
    if (next > size) return {Kind::full, 0};
    return {Kind::store, next};
}

}  // namespace vestral::exchange
