// Frame sides and key labels, drawn alike on both full screens.
#pragma once

#include <string_view>

#include "console/console.hpp"

namespace vestral {

// Vertical lines at columns 1 and 80 of the rows.
void frameSides(Console& console, int firstRow, int lastRow);

// A key text in colour 15 and its label at once after it in colour 7.
struct KeyLabel {
    int row;
    int column;
    const char* key;
    const char* label;
};
void printKeyLabel(Console& console, const KeyLabel& item);

void printAt(Console& console, int row, int column, std::string_view text);

}  // namespace vestral
