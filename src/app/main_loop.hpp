// The main screen's key loop and its two key tables.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"

namespace vestral {

// Returns when Q or q is pressed.
void mainLoop(Console& console, ProgramState& state);

}  // namespace vestral
