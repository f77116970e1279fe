// The main screen's key loop: one command per key, from two key tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

inline constexpr int kPromptLineBlankWidth = 63;

// Returns when Q or q is pressed.
void mainLoop(Console& console, ProgramState& state);

// Redraw after a command that handed the screen to another program.
void redrawMainScreen(Console& console, const ProgramState& state);

// Asks at row 23, column 4 until the number is 1 to 200; a number outside
// brings the blinking range message at row 21, column 27 and a beep.
std::int16_t promptRecordNumber(Console& console, std::string_view prompt);

// Blank columns 4-66 of the prompt line.
void clearPromptLine(Console& console);

}  // namespace vestral
