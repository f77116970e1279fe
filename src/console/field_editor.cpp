/*
 * Edits a text in place on the console, one key at a time, until Enter ends the loop. The caller's
 * string changes with each accepted key, so no earlier value is kept to go back to. String, length
 * and typing column move in step: nextColumn stays column + length, and only the cells a key
 * touches are redrawn.
 */
#include "console/field_editor.hpp"

#include <chrono>
#include <cstdint>

#include "common/box_chars.hpp"

namespace vestral {

namespace {

constexpr auto kEndMarker = static_cast<std::uint8_t>(box::kShadedBlock);
constexpr std::chrono::milliseconds kMessagePause{500};

// Prints text at (row, column), cut at column 80. A text passed in longer
// than the field can put the typing position past the right edge; there is
// nothing to draw then, and placing the cursor there would fail.
void printClipped(Console& console, int row, int column, std::string_view text) {
    if (column < 1 || column > Screen::kColumns) return;
    const auto room = static_cast<std::size_t>(Screen::kColumns - column + 1);
    console.placeCursor(row, column);
    console.printText(text.substr(0, room));
}

void showLengthMessage(Console& console, int maxLength) {
    console.placeCursor(20, 26);
    console.printText("MAXIMUM LENGTH IS ");
    console.printNumber(static_cast<std::int16_t>(maxLength));
    console.beep();
    console.pause(kMessagePause);  // keys typed meanwhile stay queued
    console.placeCursor(20, 26);
    // Wipes columns 26 to 53: 18 for the label, ten left for the number.
    console.printText(std::string(28, ' '));
}

bool isNumericKey(const KeyPress& k) { return k.isCharacter() && ((k.code >= '0' && k.code <= '9') || k.code == '.'); }

// The kind test matters because scan codes overlap characters: Up is 72, which is also 'H'.
bool isTakenCharacter(const KeyPress& k) { return k.isCharacter() && k.code >= 32 && k.code <= 125; }

}  // namespace

void editField(Console& console, int row, int column, bool numeric, std::string& text, int maxLength,
               std::string_view refused) {
    console.placeCursor(row, column);
    console.printText(text, true);
    int length = static_cast<int>(text.size());
    int nextColumn = column + length;
    console.placeCursor(row, column + maxLength);
    console.printText(std::string(1, static_cast<char>(kEndMarker)), true);

    for (;;) {
        // The blanks on either side wipe the old caret after a step left or right. With column 10
        // and length 2, printing from column 11 puts the caret under column 12.
        printClipped(console, row + 1, nextColumn - 1, " ^ ");
        const KeyPress k = console.waitKey();
        if (k.isCharacter(key::kEnter)) break;
        if (k.isCharacter(key::kBackspace)) {
            if (length > 0) --length;
            if (nextColumn > column) --nextColumn;
            text.resize(static_cast<std::size_t>(length));
            printClipped(console, row, nextColumn, " ");
            continue;
        }
        // Numeric fields drop a wrong key before the length test, text fields after it, so in a
        // full text field even an arrow key brings up the message.
        if (numeric && !isNumericKey(k)) continue;
        if (length >= maxLength) {
            showLengthMessage(console, maxLength);
            continue;
        }
        if (!numeric && !isTakenCharacter(k)) continue;
        const char c = static_cast<char>(k.code);
        if (refused.find(c) != std::string_view::npos) continue;
        console.placeCursor(row, nextColumn);
        console.printText(std::string(1, c));
        ++nextColumn;
        ++length;
        text.push_back(c);
    }

    console.placeCursor(row, column + maxLength);
    console.printText(" ");
    printClipped(console, row + 1, nextColumn, " ");
}

}  // namespace vestral
