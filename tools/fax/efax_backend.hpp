// One local modem driven by the efax package's `fax` script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fax/documents.hpp"
#include "fax/fax_settings.hpp"
#include "fax/send_outcome.hpp"

namespace vestral::fax {

// The script looks a number that starts with a letter up as an alias (and
// evaluates it as shell text): leading W's go (the modem waits for the dial
// tone anyway) and a leading P becomes the script's pulse prefix.
struct EfaxNumber {
    std::string number;
    std::vector<std::string> settings;  // NAME=value words for the script
};
EfaxNumber efaxNumber(std::string_view cleaned);

// DEV= for the script, which puts /dev/ before it: a path elsewhere is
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

// The script's settings for the identity and class fields.
std::vector<std::string> efaxIdentitySettings(const FaxSettings& settings);

// Whether efax ended its run with success ("returning 0").
bool efaxSucceeded(std::string_view output);

// The lines of an efax log that say why a call failed (busy, no answer, no
// carrier, an error), without the modem set-up chatter; at most `count`.
std::vector<std::string> efaxReasonLines(std::string_view log, std::size_t count = 6);

// The faxes efax has received into `dir` (pages BASE.001, BASE.002, ...),
// oldest first, each as its base name and its page files.
struct EfaxReceived {
    std::string base;
    std::vector<std::string> pages;
};
std::vector<EfaxReceived> listEfaxReceived(const std::string& dir);

// Whether the script is there and the device and settings can be used
// (each problem said): checked before any conversion.
bool efaxLineUsable(const FaxSettings& settings);

// `prepared`: the fax pages, all in one directory.
// The faxes efax received that this user has not stored yet, oldest first.
std::vector<EfaxReceived> waitingFromEfax(std::string& error);

// "fax-20261222-193105" as "2026-12-22 19:31"; anything else as it is.
std::string efaxCallTime(const std::string& base);

int sendWithEfax(const FaxSettings& settings, const PreparedSet& prepared, const std::string& number,
                 SendOutcome& outcome, const SendOptions& options);
int receiveWithEfax(const FaxSettings& settings, const std::vector<std::string>& names);

}  // namespace vestral::fax
