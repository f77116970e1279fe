/*
 * Draws frame sides and key labels at given positions; cursor and colour are console state that
 * carries over from one call to the next.
 */
#include "parts/frame.hpp"

#include <string>

#include "common/box_chars.hpp"

namespace vestral {

// Ends just past column 80 of lastRow, so text printed next without placing the cursor goes to the
// row below; drawMainScreen relies on that.
void frameSides(Console& console, int firstRow, int lastRow) {
    const std::string vertical(1, box::kVertical);
    for (int row = firstRow; row <= lastRow; ++row) {
        console.placeCursor(row, 1);
        console.printText(vertical);
        console.placeCursor(row, 80);
        console.printText(vertical);
    }
}

void printKeyLabel(Console& console, const KeyLabel& item) {
    console.placeCursor(item.row, item.column);
    console.setColor(15);
    console.printText(item.key);
    console.setColor(7);
    console.printText(item.label);
}

void printAt(Console& console, int row, int column, std::string_view text) {
    console.placeCursor(row, column);
    console.printText(text);
}

}  // namespace vestral
