// One local modem driven by the efax package's `fax` script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fax/fax_settings.hpp"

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

// Whether efax ended its run with success ("returning 0").
bool efaxSucceeded(std::string_view output);

int sendWithEfax(const FaxSettings& settings, const std::vector<std::string>& documents, const std::string& number);
int receiveWithEfax(const FaxSettings& settings, const std::vector<std::string>& names);

}  // namespace vestral::fax
