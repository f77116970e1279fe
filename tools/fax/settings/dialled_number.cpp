/*
 * Cleans a dial string in one pass and, when it holds a "+", rebuilds it from three parts: the
 * outside line, the access code, and the country code with its number. The first check that fails
 * ends the work through refused(), so a result carries either a number or a problem. The later
 * checks rely on the earlier ones: there is one "+" at most, and a digit from 1 to 9 follows it.
 */
#include "fax/settings/dialled_number.hpp"

#include <algorithm>
#include <cctype>

#include "fax/base/messages.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

// The longest outside line a location holds (its local prefix field).
constexpr std::size_t kLongestOutsideLine = 10;
// The digits of a number in international form (E.164 allows 15).
constexpr std::size_t kShortestAbroad = 7, kLongestAbroad = 15;

bool isLayout(char c) { return c == ' ' || c == '\t' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/'; }

// Takes capital W and P only; cleanDialString raises small ones before asking.
bool isDialled(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',' || c == 'W' || c == 'P';
}

std::string shown(char c) {
    // Without the unsigned cast, a byte above 127 could be negative and index outside `digits`.
    // Byte 0xE9 is split into 14 and 9 and shown as "byte 0xE9".
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) return std::string("\"") + c + "\"";
    const char* digits = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
}

// Leaves off the blanks at the end. For blanks alone, find_last_not_of gives npos, and npos + 1 is
// 0, so the quotes stay empty.
std::string quotedNumber(std::string_view dialString) {
    return "The number \"" + printable(dialString.substr(0, dialString.find_last_not_of(' ') + 1)) + "\"";
}

CleanNumber refused(std::string problem) {
    CleanNumber result;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

CleanNumber cleanDialString(std::string_view dialString, std::string_view accessCode) {
    std::string cleaned;
    bool anyDigit = false;
    for (std::size_t i = 0; i < dialString.size(); ++i) {
        const char c = dialString[i];
        // "+44 (0)20 ...": the trunk 0 is dialled only from inside the country.
        if (cleaned.find('+') != std::string::npos && dialString.substr(i).starts_with("(0)")) {
            // Two here and one from the loop pass over all of "(0)": "+44 (0)20" is cleaned to
            // "+4420".
            i += 2;
            continue;
        }
        // Comes after the "(0)" test: dropping the parentheses first would leave the 0 in the
        // number.
        if (isLayout(c)) continue;
        const char u = (c == 'w' || c == 'p') ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        if (!isDialled(u))
            return refused(quotedNumber(dialString) + " holds " + shown(c) +
                           ", which a modem cannot dial; correct the entry in the phone book.");
        // Without this, a string of only pauses, tones or a "+" would pass as a number.
        if (u >= '0' && u <= '9') anyDigit = true;
        cleaned += u;
    }
    if (!anyDigit) return refused("The number to dial is empty; enter a fax number in the phone book.");

    const auto plus = cleaned.find('+');
    // Without a "+" the cleaned string is the result: the limit of 7 to 15 digits and the access
    // code do not apply to it.
    if (plus == std::string::npos) return {cleaned, {}};
    if (cleaned.find('+', plus + 1) != std::string::npos)
        return refused(quotedNumber(dialString) + " holds more than one \"+\"; correct the entry in the phone book.");
    const std::string outsideLine = cleaned.substr(0, plus), abroad = cleaned.substr(plus + 1);
    // Country codes begin with 1 to 9.
    if (abroad.empty() || abroad[0] < '1' || abroad[0] > '9')
        return refused(quotedNumber(dialString) +
                       " has no country code after its \"+\"; correct the entry in the phone book.");
    // The number itself: country code and national number, 7 to 15 digits
    // (any pauses and tones after it are the caller's own).
    const std::size_t digits = std::min(abroad.find_first_not_of("0123456789"), abroad.size());
    // Counting stops at the first character that is no digit: "+442079460000,12" has 12, not 14.
    if (digits < kShortestAbroad || digits > kLongestAbroad)
        return refused(quotedNumber(dialString) + " has " + std::to_string(digits) +
                       " digits after its \"+\", and a number abroad has 7 to 15; correct the entry in the phone "
                       "book.");
    // Every character kept before the "+" counts, pauses too: "9," is 2.
    if (outsideLine.size() > kLongestOutsideLine)
        return refused(quotedNumber(dialString) + " has its \"+\" after " + std::to_string(outsideLine.size()) +
                       " characters, more than an outside line; write an international number with \"+\" "
                       "first in the phone book.");
    std::string code;
    for (char c : accessCode) code += (c == 'w') ? 'W' : c;
    // Looked at only for a number with "+", so an unset access code does not stop local calls.
    if (!accessCodeProblem(code).empty())
        return refused(quotedNumber(dialString) + " is international and the international access code" +
                       (code.empty() ? std::string(" is not set") : " \"" + printable(code) + "\" cannot be dialled") +
                       "; set it with FAX options (011 in North America, 00 in most of the world).");
    // The 1 and its 10 digits make 11. With 011, "9,+1 555 010 0199" becomes "9,15550100199"; with
    // another access code, +1 is treated like any other country.
    if (code == kNorthAmericanAccessCode && abroad[0] == '1') {
        if (digits != 11)
            return refused(quotedNumber(dialString) +
                           " is North American (+1) without 10 digits after the 1; correct the entry in the phone "
                           "book.");
        return {outsideLine + abroad, {}};
    }
    // With access code 00, "9,+44 20 7946 0000" becomes "9,00442079460000".
    return {outsideLine + code + abroad, {}};
}

}  // namespace vestral::fax
