#include "fax/fax_commands.hpp"

namespace vestral {

void receiveFax(Console&, ProgramState&) {}
void sendFax(Console&, ProgramState&) {}
void viewFax(Console&, ProgramState&) {}
void openShell(Console&, ProgramState&) {}
void runTextEditor(Console&, ProgramState&) {}
void configureFax(Console&, ProgramState&) {}

}  // namespace vestral
