/*
 * Reduces a phone book entry to the characters a modem dials, or says why it cannot. "(030)
 * 12-34w5" becomes "0301234W5"; on a refusal the number is cleared, so no half of it is left to
 * dial.
 */
#include "fax/documents/dial_cleaner.hpp"

#include <cctype>

#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

bool isLayout(char c) { return c == ' ' || c == '\t' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/'; }

bool isDialled(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',' || c == 'W' || c == 'P';
}

// Bytes outside printable ASCII are shown as two hex digits, 0xE9 as "byte 0xE9", to keep them off
// the terminal.
std::string shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) return std::string("\"") + c + "\"";
    const char* digits = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
}

}  // namespace

CleanNumber cleanDialString(std::string_view dialString) {
    CleanNumber result;
    bool anyDigit = false;
    for (char c : dialString) {
        if (isLayout(c)) continue;
        const char u = (c == 'w' || c == 'p') ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        if (!isDialled(u)) {
            result.number.clear();
            // The field's trailing fill blanks are cut from the quoted entry.
            result.problem = "The number \"" + printable(dialString.substr(0, dialString.find_last_not_of(' ') + 1)) +
                             "\" holds " + shown(c) +
                             ", which a modem cannot dial; correct the entry in the phone book.";
            return result;
        }
        if (u >= '0' && u <= '9') anyDigit = true;
        result.number += u;
    }
    // Signs without a digit, such as "+*", end here as well as a blank field.
    if (!anyDigit) {
        result.number.clear();
        result.problem = "The number to dial is empty; enter a fax number in the phone book.";
    }
    return result;
}

}  // namespace vestral::fax
