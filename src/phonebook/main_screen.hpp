// The framed main screen: header, column titles, menu, credit line.
#pragma once

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

void drawMainScreen(Console& console, const ProgramState& state);

}  // namespace vestral
