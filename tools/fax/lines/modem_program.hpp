// One run of a program that drives the modem (efax's fax script,
// efax-gtk's efax-0.9a), its output shown line by line as it comes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fax/base/children.hpp"

namespace vestral::fax {

class KeyWatch;

// What differs from one such program to the next.
struct ModemProgram {
    // As named in "Cannot start ...: why".
    std::string startName;
    // As named in "Interrupted: ending the call; ... hangs up the modem first...".
    std::string hangsUpName;
    // Whether a line is for the user at all (empty: every line is).
    std::function<bool(const std::string& line)> shows;
    // How a line for the user reads on the screen.
    std::function<std::string(const std::string& line)> plain;
    // Once a key stopped it or a signal ends it, read its output to the
    // end (keys no longer watched) instead of leaving at once on the key.
    bool drains = false;
};

// What the caller does with each line of the output, and whether a key
// pressed now stops the program.
struct ModemWatch {
    std::function<void(const std::string& line)> onLine;
    // Empty: any key stops it.
    std::function<bool()> keyStops;
    // True when the line just read ends the call at once.
    std::function<bool(const std::string& line)> endsCall;
    // What to show for a line instead of the line itself (empty: the line).
    std::function<std::string(const std::string& line)> shown;
};

// Starts `argv` in `dir`; nothing when it cannot be started (said on the
// screen). With `keys`, a key stops it when `watch` says so.
std::optional<ProcessResult> runModemProgram(const ModemProgram& program, const std::vector<std::string>& argv,
                                             const std::string& dir, KeyWatch* keys, bool& stopped,
                                             const ModemWatch& watch = {});

}  // namespace vestral::fax
