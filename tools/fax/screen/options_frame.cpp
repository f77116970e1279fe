/*
 * Draws the parts that the pages of FAX options have in common and turns key presses into page
 * keys. A page calls drawFramedPage first, since that clears the screen, then fills in its rows
 * and shows its message last. Messages and numbered rows are filled with blanks to a fixed width,
 * so a short text wipes out a longer one under it. Nothing is kept here between calls.
 */
#include "fax/screen/options_frame.hpp"

#include "console/box_chars.hpp"
#include "fax/base/messages.hpp"

namespace vestral::fax {

std::string fitted(std::string_view text, std::size_t width) {
    // Made printable before the cut, so the width is measured on the text as it will be shown.
    std::string out = printable(text).substr(0, width);
    out.resize(width, ' ');
    return out;
}

void showMessage(Console& console, std::string_view text) {
    printAt(console, kMessageRow, 4, fitted(text, kMessageWidth));
}

void drawFramedPage(Console& console, std::string_view title, const std::vector<KeyLabel>& keys) {
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    frameSides(console, 2, 24);
    printAt(console, 2, 4, title);
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    for (const KeyLabel& key : keys) printKeyLabel(console, key);
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

std::vector<KeyLabel> keyRow(std::initializer_list<std::pair<const char*, const char*>> keys) {
    std::vector<KeyLabel> row;
    int column = 4;
    for (const auto& [key, label] : keys) {
        row.push_back({kKeyRow, column, key, label});
        // For "1-7 " and "Choose" at column 4 the next label starts at 4 + 10 + 2 = 16.
        column += static_cast<int>(std::string_view(key).size() + std::string_view(label).size()) + 2;
    }
    return row;
}

char pageKey(const KeyPress& key) {
    if (!key.isCharacter()) return 0;
    const auto c = static_cast<char>(key.code);
    // Only a to z are raised; digits and Esc pass as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void drawNumberedRows(Console& console, const std::vector<std::string>& rows, std::size_t chosen, bool marked,
                      std::string_view more) {
    for (std::size_t i = 0; i < rows.size() && i < kListRows; ++i) {
        const int row = 6 + static_cast<int>(i) * 2;
        if (marked) printAt(console, row, 2, i == chosen ? ">" : " ");
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(rows[i], 72));
    }
    if (rows.size() > kListRows) {
        printAt(console, 20, 8, std::to_string(rows.size() - kListRows) + std::string(more));
    }
}

}  // namespace vestral::fax
