// The setup screen run as a nested key loop from the main screen's F2.
#pragma once

#include "console/console.hpp"
#include "parts/reaction.hpp"
#include "storage/program_state.hpp"

namespace vestral {

// Returns on F2, after writing VESTRAL.CFG; the main screen is then redrawn.
Reaction runSetup(Console& console, ProgramState& state);

}  // namespace vestral
