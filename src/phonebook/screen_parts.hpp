// Pieces the main screen and the setup screen share: key tables, frame
// sides, key labels, the record-number prompt and record-field editing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "storage/program_state.hpp"

namespace vestral {

using Command = void (*)(Console&, ProgramState&);

struct KeyCommand {
    std::uint8_t code;
    Command run;
};

template <std::size_t N>
Command lookUpKey(const KeyCommand (&table)[N], std::uint8_t code) {
    for (const KeyCommand& row : table) {
        if (row.code == code) return row.run;
    }
    return nullptr;
}

// Upper and lower case letters share a table row.
constexpr std::uint8_t foldLetter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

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

// Asks at row 23, column 4 until the number is 1 to maxNumber; a number
// outside brings the blinking "Must be 1 to N !!" at (messageRow, 27), a
// beep, and the answer blanked.
std::int16_t promptRecordNumber(Console& console, std::string_view prompt, int maxNumber, int messageRow);

// Blank columns 4-69 of the prompt line.
void blankEditLine(Console& console);

// The prompt at row 23, column 4, then the field editor on the stored value
// without its fill blanks; the result comes back padded to the field's width.
std::string editRecordField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width);

}  // namespace vestral
