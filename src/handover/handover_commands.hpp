// The six commands that hand the screen to another program: receive, send
// and view a fax, the shell, the text editor and the fax options.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"

namespace vestral {

Reaction receiveFax(Console& console, ProgramState& state);
Reaction sendFax(Console& console, ProgramState& state);
Reaction viewFax(Console& console, ProgramState& state);
Reaction openShell(Console& console, ProgramState& state);
Reaction runTextEditor(Console& console, ProgramState& state);
Reaction configureFax(Console& console, ProgramState& state);

}  // namespace vestral
