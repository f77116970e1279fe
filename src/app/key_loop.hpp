// The one key loop of both full screens: a key table look-up per key, and
// the command's reaction acted on in one place.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.hpp"
#include "parts/program_state.hpp"
#include "parts/reaction.hpp"

namespace vestral {

struct KeyCommand {
    std::uint8_t code;
    Command run;
};

// One-character keys (upper and lower case share a row, looked up in upper
// case) and extended keys by scan code. A character without a row is
// ignored; an extended key without one beeps.
struct KeyTables {
    std::span<const KeyCommand> characters;
    std::span<const KeyCommand> extended;
};

// How a screen redraws itself: its frame (which the loop always follows
// with the page), and its page of records.
struct ScreenDrawing {
    void (*drawFrame)(Console&, const ProgramState&);
    void (*drawList)(Console&, const ProgramState&);
    // What the screen must draw again after another program changed tables.
    Reaction (*afterDiskChange)(const TableChanges&);
};

// Runs until a command answers Reaction::Leave.
void runKeyLoop(Console& console, ProgramState& state, const KeyTables& keys, const ScreenDrawing& drawing);

}  // namespace vestral
