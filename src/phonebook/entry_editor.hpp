// The Edit command: the record-number prompt, then the entry edited in
// place on the prompt line and written at once.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"

namespace vestral {

Reaction editCommand(Console& console, ProgramState& state);

// n is 1 to PhoneBook::kSize; the caller checks. The page is the caller's
// to redraw (this draws it only before telling where a new entry went);
// true when the whole screen is (a question covered its frame).
bool editEntry(Console& console, ProgramState& state, int n);

}  // namespace vestral
