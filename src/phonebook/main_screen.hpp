// The framed main screen: header, column titles, menu, credit line.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"

namespace vestral {

void drawMainScreen(Console& console, const ProgramState& state);
// The frame and the page at topEntry.
void redrawMainScreen(Console& console, const ProgramState& state);

}  // namespace vestral
