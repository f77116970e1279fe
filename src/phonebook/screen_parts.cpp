/*
 * Draws frame pieces and runs the record prompts, working directly on the console's cursor and
 * colour. The number question and the field editing both use row 23, so a caller blanks that row
 * between steps.
 */
#include "phonebook/screen_parts.hpp"

#include "console/box_chars.hpp"
#include "console/field_editor.hpp"
#include "console/prompt_input.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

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

std::int16_t promptRecordNumber(Console& console, std::string_view prompt, int maxNumber, int messageRow) {
    // Prompts start at column 4, so one of 10 characters puts the answer at column 14.
    const int answerColumn = 4 + static_cast<int>(prompt.size());
    for (;;) {
        console.placeCursor(23, 4);
        const std::int16_t number = promptInteger(console, prompt);
        // Zero, negative numbers and anything above maxNumber take the error path and are asked
        // for again.
        if (number >= 1 && number <= maxNumber) {
            // The message area is blanked even if no error was shown, so its 19 cells must hold no
            // other text.
            console.setColor(7);
            console.placeCursor(messageRow, 27);
            console.printText(std::string(19, ' '));
            return number;
        }
        console.setColor(31);
        console.placeCursor(messageRow, 27);
        console.printText("Must be 1 to");
        console.printNumber(static_cast<std::int16_t>(maxNumber));
        console.printText("!!");
        console.beep();
        // Without this the prompt would be asked again in the blinking colour of the message.
        console.setColor(7);
        console.placeCursor(23, answerColumn);
        console.printText(std::string(9, ' '));
    }
}

void blankEditLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(std::string(66, ' '));
}

std::string editRecordField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width) {
    // Left in, the fill blanks would be part of the text being edited; fitField puts them back at
    // the end.
    std::string text = trimRight(stored);
    console.placeCursor(23, 4);
    console.printText(prompt);
    // The caller's column leaves a gap after the prompt: "Name   :" fills columns 4 to 11 and its
    // field starts at 13.
    editField(console, 23, column, false, text, static_cast<int>(width));
    return fitField(text, width);
}

}  // namespace vestral
