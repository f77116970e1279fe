// What a run shows on the terminal: lines of text, and the closing
// "Press Enter to return" that keeps the result up until the phone book
// redraws its own screen.
#pragma once

#include <string>
#include <string_view>

namespace vestral::fax {

// Control characters and bytes outside ASCII as '?': names and numbers come
// from files and may hold anything; the terminal must not act on them.
std::string printable(std::string_view text);

void say(std::string_view line);

// Reads a line from /dev/tty; returns at once when there is no terminal.
void pressEnterToReturn();

}  // namespace vestral::fax
