#include "setup/setup_screen.hpp"

namespace vestral {

void runSetup(Console&, ProgramState&) {}

}  // namespace vestral
