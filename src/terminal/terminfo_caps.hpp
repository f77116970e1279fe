// What the program takes from the terminal's terminfo entry once it is
// loaded: the strings the screen writer draws with, the sequences that enter
// and leave the program's screen, and the key strings the decoder matches.
// Beside curses_terminal, which loads the entry and owns the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"
#include "terminal/screen_writer.hpp"

namespace vestral {

struct TerminfoSetup {
    TerminalCaps caps;
    std::string enter;  // the program's screen
    std::string leave;  // and back
    std::string home;   // may be empty
};

// Loads the entry of terminal type `term` as the one the calls below read
// (fd: the terminal, for its size; -1 for none); false when it is unknown.
bool loadTerminfo(const char* term, int fd);
void unloadTerminfo();

// After loadTerminfo: the entry's strings, or nothing when the terminal cannot
// place the cursor (no full-screen terminal).
std::optional<TerminfoSetup> readTerminfo(bool asciiOnly);

// The key strings the entry names, for the decoder.
std::vector<KeySequence> terminfoKeySequences();

// A capability as the entry has it (padding included); empty when absent.
std::string terminfoString(const char* name);

// A capability with its padding removed, for writing without tputs.
std::string withoutPadding(std::string_view sequence);

}  // namespace vestral
