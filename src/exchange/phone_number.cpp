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

WithExtension splitExtension(std::string_view text) {
    const std::string written = trimmed(text);
    std::size_t end = written.size(), start = end;
    while (start > 0 && isDigit(written[start - 1])) --start;
    if (start == end || end - start > 8 || start == 0) return {written, {}};
    const std::string digits = written.substr(start);
    std::size_t i = start;
    while (i > 0 && (written[i - 1] == ' ' || written[i - 1] == '.' || written[i - 1] == ':')) --i;
    std::size_t markStart = i;
    if (i > 0 && written[i - 1] == ',') {
        markStart = i - 1;
    } else {
        std::size_t word = i;
        while (word > 0 && std::isalpha(static_cast<unsigned char>(written[word - 1]))) --word;
        std::string mark;
        for (std::size_t k = word; k < i; ++k)
            mark += static_cast<char>(std::tolower(static_cast<unsigned char>(written[k])));
        if (mark != "x" && mark != "ext" && mark != "extn" && mark != "extension") return {written, {}};
        // "x" must stand apart from the number or follow its last digit.
        markStart = word;
    }
    const std::string number = trimmed(std::string_view(written).substr(0, markStart));
    std::size_t numberDigits = 0;
    for (const char c : number) numberDigits += isDigit(c) ? 1u : 0u;
    if (numberDigits < 3) return {written, {}};
    return {number, digits};
}

namespace {

bool isSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '/'; }

// How many digits of an international access code `written` begins with;
// 0 when it does not begin with one. What follows must look like a country
// code and a number: 8 to 15 digits, and 10 after 011, which is also how
// Delhi's or Buenos Aires' numbers are written at home (011 and 8 digits).
std::size_t accessCodeLength(std::string_view digits) {
    const auto rest = [&](std::size_t code) {
        return digits.size() > code && digits[code] >= '1' && digits[code] <= '9' ? digits.size() - code : 0;
    };
    if (digits.starts_with("0011")) return rest(4) >= 8 && rest(4) <= 15 ? 4 : 0;  // Australia's
    if (digits.starts_with("011")) return rest(3) >= 10 && rest(3) <= 15 ? 3 : 0;
    if (digits.starts_with("00")) return rest(2) >= 8 && rest(2) <= 15 ? 2 : 0;
    return 0;
}

// "+" and what follows the first `codeDigits` digits, separators after
// them dropped: 00-44-20-7946-0958 is +44-20-7946-0958.
std::string withPlus(std::string_view written, std::size_t codeDigits) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < written.size() && seen < codeDigits; ++i)
        if (isDigit(written[i])) ++seen;
    while (i < written.size() && isSeparator(written[i])) ++i;
    return "+" + std::string(written.substr(i));
}

}  // namespace

SplitNumber splitFaxNumber(std::string_view text, std::string_view localAreaCode) {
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
        else if (!isSeparator(c) && c != '+')
            separatorsOnly = false;
    }
    if (digits.empty()) return {{}, {}, "no digits in the fax number"};

    bool international = !written.empty() && written.front() == '+';
    // A dialling code of one country is wrong from any other: kept as "+".
    if (separatorsOnly && !international) {
        if (const std::size_t code = accessCodeLength(digits); code != 0) {
            written = withPlus(written, code);
            digits.erase(0, code);
            international = true;
        }
    }
    if (separatorsOnly) {
        const auto nanpDigit = [&](std::size_t i) { return digits[i] >= '2' && digits[i] <= '9'; };
        if (international && digits.size() == 11 && digits.front() == '1')
            return {digits.substr(1, 3), digits.substr(4), {}};
        if (!international && digits.size() == 10 && nanpDigit(0) && nanpDigit(3))
            return {digits.substr(0, 3), digits.substr(3), {}};
        // 1 first is how North America dials another area code.
        if (!international && digits.size() == 11 && digits.front() == '1' && nanpDigit(1) && nanpDigit(4))
            return {digits.substr(1, 3), digits.substr(4), {}};
        const std::string home = trimmed(localAreaCode);
        if (!international && digits.size() == 7 && nanpDigit(0) && !home.empty() &&
            home.size() <= FaxEntry::kAreaWidth)
            return {home, digits, {}, true};
    }
    // Anything else is kept as written; a cut number would dial someone else.
    if (written.size() > FaxEntry::kPhoneWidth)
        return {{}, {}, "the fax number is longer than " + std::to_string(FaxEntry::kPhoneWidth) + " characters"};
    return {{}, written, {}};
}

}  // namespace vestral::exchange
