/*
 * Decides which entry of the book an imported entry goes to, without writing it. BookIndex keeps
 * the entries with two look-up maps, one by contents and one by name, each leading to entry
 * numbers in rising order; placeEntry asks it and returns a verdict. The caller has to pass what
 * it then stores to BookIndex::set, or later rows are judged by old contents.
 */
#include "exchange/placement.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "storage/fixed_text.hpp"

namespace vestral::exchange {

namespace {

std::string withoutFill(std::string field) {
    for (char& c : field)
        if (c == '\0') c = ' ';
    return trimRight(field);
}

// Equal keys for equal entries only, whatever the fields' lengths.
std::string contentsKey(const FaxEntry& e) {
    std::string key;
    // The lengths keep the fields apart: "AB", "1", "" gives 2:AB1:10: and "A", "B1", "" gives
    // 1:A2:B10:, where the bare texts would both be AB1.
    for (const std::string* field : {&e.companyName, &e.areaCode, &e.faxPhone}) {
        key += std::to_string(field->size());
        key += ':';
        key += *field;
    }
    return key;
}

}  // namespace

bool sameName(const FaxEntry& a, const FaxEntry& b) {
    const std::string name = withoutFill(a.companyName);
    return !name.empty() && name == withoutFill(b.companyName);
}

BookIndex::BookIndex(std::vector<FaxEntry> book) : entries_(std::move(book)) {
    for (int n = 1; n <= size(); ++n) {
        add(holders_, contentsKey(at(n)), n);
        if (std::string name = withoutFill(at(n).companyName); !name.empty()) add(names_, name, n);
    }
}

void BookIndex::set(int n, const FaxEntry& entry) {
    // The old keys are taken from at(n), so both removals come before entries_ changes; n has to
    // be 1 to size().
    remove(holders_, contentsKey(at(n)), n);
    if (std::string name = withoutFill(at(n).companyName); !name.empty()) remove(names_, name, n);
    entries_[static_cast<std::size_t>(n - 1)] = entry;
    add(holders_, contentsKey(entry), n);
    if (std::string name = withoutFill(entry.companyName); !name.empty()) add(names_, name, n);
}

int BookIndex::holding(const FaxEntry& entry) const { return first(holders_, contentsKey(entry)); }

int BookIndex::named(const FaxEntry& entry) const {
    const std::string name = withoutFill(entry.companyName);
    return name.empty() ? 0 : first(names_, name);
}

void BookIndex::add(Entries& entries, const std::string& key, int n) {
    auto& list = entries[key];
    list.insert(std::lower_bound(list.begin(), list.end(), n), n);
}

void BookIndex::remove(Entries& entries, const std::string& key, int n) {
    const auto at = entries.find(key);
    if (at == entries.end()) return;
    auto& list = at->second;
    list.erase(std::remove(list.begin(), list.end(), n), list.end());
    // first takes front() of any list it finds, so an empty list may not stay.
    if (list.empty()) entries.erase(at);
}

int BookIndex::first(const Entries& entries, const std::string& key) {
    const auto at = entries.find(key);
    return at == entries.end() ? 0 : at->second.front();
}

Placement placeEntry(const std::vector<FaxEntry>& book, const NewEntry& made, bool update, int& next) {
    return placeEntry(BookIndex(book), made, update, next);
}

Placement placeEntry(const BookIndex& book, const NewEntry& made, bool update, int& next) {
    using Kind = Placement::Kind;
    const int size = book.size();
    const FaxEntry& entry = made.entry;
    if (made.record != 0) {
        // A record number past the end also comes back as taken, so the entry number returned may
        // not exist in the book.
        if (made.record > size) return {Kind::taken, made.record};
        const FaxEntry& now = book.at(made.record);
        if (now == entry) return {Kind::already, made.record};
        if (now.isBlank()) return {Kind::store, made.record};
        if (sameName(now, entry)) return {update ? Kind::update : Kind::otherNumber, made.record};
        return {Kind::taken, made.record};
    }
    // Contents before name: if entries 3 and 7 are both "ACME" and the new one equals 7, named
    // alone would give 3, and an update would overwrite it.
    if (const int n = book.holding(entry); n != 0) return {Kind::already, n};
    if (const int n = book.named(entry); n != 0) return {update ? Kind::update : Kind::otherNumber, n};
    while (next <= size && !book.at(next).isBlank()) ++next;
    if (next > size) return {Kind::full, 0};
    return {Kind::store, next};
}

}  // namespace vestral::exchange
