// The main sequence of one run, from the opening notice to the quit or the
// fatal report.
#pragma once

#include <string>

#include "console/terminal.hpp"

namespace vestral {

struct ProgramResult {
    int exitStatus = 0;
    // The fatal report's lines, for standard error once the screen is gone.
    std::string errorReport;
};

ProgramResult runProgram(Terminal& terminal);

}  // namespace vestral
