// The program-wide error trap: creates the files missing at start-up, and
// ends every other failure with the fatal report.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.hpp"
#include "console/console.hpp"
#include "parts/program_state.hpp"

namespace vestral {

// A failure while the trap itself creates a file: fatal report, no
// "Unrecoverable" line.
struct TrapFailure {
    RunTimeError error;
};

// Answers error 53 for the file named by probeFileName by creating it;
// returns false for any other failure, which the caller rethrows.
bool trapMissingFile(Console& console, ProgramState& state, const RunTimeError& error);

// "Unrecoverable Run Time Error -", the number, and the fatal report.
// Returns the report for standard error.
std::string unrecoverableEnd(Console& console, const RunTimeError& error);
std::string fatalReport(Console& console, const RunTimeError& error);

// "Hit any key to return to system" and one key, unless stdio is redirected.
void closingKeyPrompt(Console& console);

}  // namespace vestral
