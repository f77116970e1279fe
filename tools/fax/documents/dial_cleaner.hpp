// From the phone book's dial string to what a modem dials: digits, * # ,
// and the dial modifiers W (wait for dial tone) and P (pulse). A "+" is
// never dialled: it stands for the international access code.
#pragma once

#include <string>
#include <string_view>

namespace vestral::fax {

struct CleanNumber {
    std::string number;
    // Why the dial string cannot be dialled; empty when `number` is good.
    std::string problem;
    bool ok() const { return problem.empty(); }
};

// What a call abroad is dialled with when fax.conf says nothing: North
// America's code (most of the world uses 00).
inline constexpr std::string_view kDefaultAccessCode = "011";

// Blanks (the field's fill included), parentheses, hyphens, dots and slashes
// are how phone books write numbers and are dropped. Any other character
// (a letter other than W or P, a ';') would change what is dialled, so the
// dial string is refused rather than guessed at; so is one with no digit.
//
// One "+" may stand first or after the outside line (what comes before it,
// at most an outside line's 10 characters): it becomes `accessCode`, and
// the country code must follow it. With North America's 011, "+1" becomes
// "1", as North America dials its own long-distance calls (011 1 does not
// connect there). A "(0)" after the "+" is the trunk 0 that only callers
// inside the country dial, and is left out. Two "+", a "+" without a country code after it, and one
// with no usable access code are refused, saying what to correct.
CleanNumber cleanDialString(std::string_view dialString, std::string_view accessCode = kDefaultAccessCode);

// Why `code` cannot be dialled in place of a "+" (empty when it can): 1 to
// 8 of the digits and the pauses "," and W, such as 011, 00, 8W10.
std::string accessCodeProblem(std::string_view code);

}  // namespace vestral::fax
