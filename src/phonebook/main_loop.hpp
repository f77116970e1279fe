// The main screen's key loop: one command per key, from two key tables.
#pragma once

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

inline constexpr int kPromptLineBlankWidth = 63;

// Returns when Q or q is pressed.
void mainLoop(Console& console, ProgramState& state);

// Redraw after a command that handed the screen to another program.
void redrawMainScreen(Console& console, const ProgramState& state);

// Blank columns 4-66 of the prompt line.
void clearPromptLine(Console& console);

}  // namespace vestral
