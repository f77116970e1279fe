// What efax's `fax` script takes and prints: the number and NAME=value
// words it is given, its output and log, the pages it receives. Pure but
// for listing a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// The script looks a number that starts with a letter up as an alias (and
// evaluates it as shell text): leading W's go (the modem waits for the dial
// tone anyway) and a leading P becomes the script's pulse prefix.
struct EfaxNumber {
    std::string number;
    std::vector<std::string> settings;  // NAME=value words for the script
};
EfaxNumber efaxNumber(std::string_view cleaned);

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

// "fax-20261222-193105" as "2026-12-22 19:31"; anything else as it is.
std::string efaxCallTime(const std::string& base);

// The files in `dir` whose names end with `suffix`, sorted.
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix);

}  // namespace vestral::fax
