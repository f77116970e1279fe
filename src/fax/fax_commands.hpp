// The six commands that hand the screen to another program: receive, send
// and view a fax, the shell, the text editor and the fax options.
#pragma once

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

void receiveFax(Console& console, ProgramState& state);
void sendFax(Console& console, ProgramState& state);
void viewFax(Console& console, ProgramState& state);
void openShell(Console& console, ProgramState& state);
void runTextEditor(Console& console, ProgramState& state);
void configureFax(Console& console, ProgramState& state);

}  // namespace vestral
