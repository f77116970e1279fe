// Editing one phone-book entry in place on the prompt line.
#pragma once

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

// n is 1 to 200; the caller checks.
void editEntry(Console& console, ProgramState& state, int n);

}  // namespace vestral
