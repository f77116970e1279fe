// The setup screen: its frame with the three settings, and the commands of
// its keys A, B, C and E. The key loop that runs them is the program's.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"
#include "storage/settings_file.hpp"

namespace vestral {

void drawSetupScreen(Console& console, const Settings& settings);

Reaction editDocumentDirectory(Console& console, ProgramState& state);
Reaction editEditorName(Console& console, ProgramState& state);
Reaction editCurrentLocation(Console& console, ProgramState& state);
// The record-number prompt, then the location editor.
Reaction editLocationCommand(Console& console, ProgramState& state);

}  // namespace vestral
