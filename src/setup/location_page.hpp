// The setup screen's page of ten locations (rows 10-19) and the four-field
// location editor on the prompt line.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "storage/tables.hpp"

namespace vestral {

// Rows 10-19 from location `first`, wrapping from the last location to 1.
void showLocationPage(Console& console, const LocationTable& locations, int first);

// Edits location `number` (1 to LocationTable::kSize, checked by the
// caller), stores it and writes its record; the page is the caller's to
// redraw, and the whole screen when this returns true (a question covered
// its frame).
bool editLocation(Console& console, ProgramState& state, int number);

}  // namespace vestral
