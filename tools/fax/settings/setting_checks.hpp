// Why a value cannot be kept in a setting, for fax.conf, the option screen
// and the lines that use it alike: the checks more than one row shares. A
// line's checks of its own stand with the line.
#pragma once

#include <string>
#include <string_view>

namespace vestral::fax {

// Why `value` cannot be a directory setting (a full path, or empty for
// the setting's default), as a sentence; empty when it can.
std::string directoryProblem(const std::string& value);

// The script evaluates its NAME=value words as shell text: only the names
// it documents for the modem, the line and the page header are taken, with
// values of characters that the shell cannot act on, optionally in double
// quotes (blanks allowed there). Empty when `word` may go; otherwise why not.
std::string efaxOptionProblem(std::string_view word);

// Why `code` cannot be dialled in place of a "+" (empty when it can): 1 to
// 8 of the digits and the pauses "," and W, such as 011, 00, 8W10.
std::string accessCodeProblem(std::string_view code);

// Why `value` cannot be the station "number" (digits, blanks, +), "name"
// (what efaxOptionProblem allows in quotes) or modem "class" (1, 2, 2.0);
// empty when it can (empty values are the script's defaults).
std::string efaxIdentityProblem(std::string_view what, const std::string& value);

}  // namespace vestral::fax
