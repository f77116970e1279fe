// Why a value cannot be kept in a setting, for fax.conf, the option screen
// and the lines that use it alike.
#pragma once

#include <string>
#include <string_view>

namespace vestral::fax {

// Why a value cannot be the server's host, port (1 to 65535) or user
// name (empty: the login name), as a sentence; empty when it can.
std::string hostProblem(const std::string& host);
std::string portProblem(const std::string& port);
std::string userProblem(const std::string& user);

// DEV= for efax's script, which puts /dev/ before it: a path elsewhere is
// reached through "../..". Empty when the device name is unusable.
std::string efaxDeviceSetting(std::string_view device);

// Why `device` cannot be the modem (missing, or not a character device:
// modem commands written into a plain file would end up in a document);
// empty when it can.
std::string efaxDeviceProblem(const std::string& device);

// The script evaluates its NAME=value words as shell text: only the names
// it documents for the modem, the line and the page header are taken, with
// values of characters that the shell cannot act on, optionally in double
// quotes (blanks allowed there). Empty when `word` may go; otherwise why not.
std::string efaxOptionProblem(std::string_view word);

// Why `value` cannot be the station "number" (digits, blanks, +), "name"
// (what efaxOptionProblem allows in quotes) or modem "class" (1, 2, 2.0);
// empty when it can (empty values are the script's defaults).
std::string efaxIdentityProblem(std::string_view what, const std::string& value);

}  // namespace vestral::fax
