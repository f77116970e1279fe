// The setup screen: the three settings, the location page and its editor.
#pragma once

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

// Returns on F2, after writing VESTRAL.CFG.
void runSetup(Console& console, ProgramState& state);

}  // namespace vestral
