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

// A key, or a change on disk: the wait ends for either, and costs nothing
// while neither comes.
KeyPress waitForKeyOrDisk(Console& console, ProgramState& state) {
    const int watch[] = {state.files.watchDescriptor()};
    const std::span<const int> fds = watch[0] >= 0 ? std::span<const int>(watch) : std::span<const int>();
    return console.waitEvent(fds, state.files.lookInterval()).key;
}

// The files on disk are the truth: looked at on every key and every wake.
void followDisk(Console& console, ProgramState& state, const ScreenDrawing& drawing) {
    state.files.follow(state.phoneBook, state.locations);
    const TableChanges changes = state.files.takeUnshown();
    if (changes.any()) act(console, state, drawing, drawing.afterDiskChange(changes));
}

}  // namespace

void runKeyLoop(Console& console, ProgramState& state, const KeyTables& keys, const ScreenDrawing& drawing) {
    for (;;) {
        // What the last command's own look at the disk found, too.
        followDisk(console, state, drawing);
        const KeyPress k = waitForKeyOrDisk(console, state);
        followDisk(console, state, drawing);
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
