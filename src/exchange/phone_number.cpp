#include "exchange/phone_number.hpp"

#include <cctype>

#include "exchange/charset.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::string numberFromTelValue(std::string_view value) {
    std::string number = trimmed(value);
    if (startsWithNoCase(number, "tel:")) {
        number.erase(0, 4);
        number = number.substr(0, number.find(';'));
    }
    return trimmed(number);
}

SplitNumber splitFaxNumber(std::string_view text) {
    // Blanks of any kind (tabs, line ends, no-break spaces) as single blanks.
    std::string written;
    for (const char c : utf8ToCp437(trimmed(text))) {
        const bool blank = c == ' ' || c == '\xFF';
        if (blank && (written.empty() || written.back() == ' ')) continue;
        written += blank ? ' ' : c;
    }
    while (!written.empty() && written.back() == ' ') written.pop_back();

    std::string digits;
    bool separatorsOnly = true;
    for (const char c : written) {
        if (isDigit(c))
            digits += c;
        else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')' && c != '/' && c != '+')
            separatorsOnly = false;
    }
    if (digits.empty()) return {{}, {}, "no digits in the fax number"};

    const bool international = !written.empty() && written.front() == '+';
    if (separatorsOnly) {
        const auto nanpDigit = [&](std::size_t i) { return digits[i] >= '2' && digits[i] <= '9'; };
        if (international && digits.size() == 11 && digits.front() == '1')
            return {digits.substr(1, 3), digits.substr(4), {}};
        if (!international && digits.size() == 10 && nanpDigit(0) && nanpDigit(3))
            return {digits.substr(0, 3), digits.substr(3), {}};
    }
    // Anything else is kept as written; a cut number would dial someone else.
    if (written.size() > FaxEntry::kPhoneWidth)
        return {{}, {}, "the fax number is longer than " + std::to_string(FaxEntry::kPhoneWidth) + " characters"};
    return {{}, written, {}};
}

}  // namespace vestral::exchange
