// The setup screen run as a nested key loop from the main screen's F2.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"

namespace vestral {

// Returns on F2, after writing VESTRAL.CFG; the main screen is then redrawn.
Reaction runSetup(Console& console, ProgramState& state);

}  // namespace vestral
