// From the phone book's dial string to what a modem dials: digits, + * # ,
// and the dial modifiers W (wait for dial tone) and P (pulse).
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

// Blanks (the field's fill included), parentheses, hyphens, dots and slashes
// are how phone books write numbers and are dropped. Any other character
// (a letter other than W or P, a ';') would change what is dialled, so the
// dial string is refused rather than guessed at; so is one with no digit.
CleanNumber cleanDialString(std::string_view dialString);

}  // namespace vestral::fax
