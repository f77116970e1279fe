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

// North America's international access code: there "+1" is dialled 1.
inline constexpr std::string_view kNorthAmericanAccessCode = "011";

// Blanks (the field's fill included), parentheses, hyphens, dots and slashes
// are how phone books write numbers and are dropped. Any other character
// (a letter other than W or P, a ';') would change what is dialled, so the
// dial string is refused rather than guessed at; so is one with no digit.
//
// One "+" may stand first or after the outside line (what comes before it,
// at most an outside line's 10 characters): it becomes `accessCode`
// (fax.conf's), and the country code and number must follow it (7 to 15
// digits). With North America's
// 011, "+1" and 10 digits becomes "1" and the 10 digits, as North America
// dials its own long-distance calls (011 1 does not connect there). A "(0)" after the "+" is the trunk 0 that
// only callers inside the country dial, and is left out. Two "+", a "+"
// without a country code after it, and one with no usable access code
// (accessCodeProblem) are refused, saying what to correct.
CleanNumber cleanDialString(std::string_view dialString, std::string_view accessCode);

}  // namespace vestral::fax
