// The Find command: the first entry whose company name begins with a text.
#pragma once

#include <string_view>

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"

namespace vestral {

// The page is already shown when the search found an entry.
Reaction findCommand(Console& console, ProgramState& state);
// Returns whether an entry matched (and the page moved to it).
bool findByName(Console& console, ProgramState& state, std::string_view text);

}  // namespace vestral
