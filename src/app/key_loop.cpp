#include "app/key_loop.hpp"

namespace vestral {

namespace {

constexpr std::uint8_t foldLetter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

Command lookUp(std::span<const KeyCommand> table, std::uint8_t code) {
    for (const KeyCommand& row : table) {
        if (row.code == code) return row.run;
    }
    return nullptr;
}

// Returns false for Leave.
bool act(Console& console, const ProgramState& state, const ScreenDrawing& drawing, Reaction reaction) {
    switch (reaction) {
    case Reaction::None:
        return true;
    case Reaction::RedrawScreen:
        drawing.drawFrame(console, state);
        drawing.drawList(console, state);
        return true;
    case Reaction::RedrawList:
        drawing.drawList(console, state);
        return true;
    case Reaction::Leave:
        return false;
    }
    return true;
}

}  // namespace

void runKeyLoop(Console& console, ProgramState& state, const KeyTables& keys, const ScreenDrawing& drawing) {
    for (;;) {
        const KeyPress k = console.waitKey();
        Command run = nullptr;
        if (k.isCharacter()) {
            run = lookUp(keys.characters, foldLetter(k.code));
        } else if (k.isExtended()) {
            run = lookUp(keys.extended, k.code);
            if (run == nullptr) console.beep();
        }
        if (run != nullptr && !act(console, state, drawing, run(console, state))) return;
    }
}

}  // namespace vestral
