/*
 * Edits one stored field on the prompt line and hands the text back at full width.
 */
#include "parts/record_field.hpp"

#include "console/field_editor.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

std::string editRecordField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width) {
    std::string text = trimRight(stored);
    console.placeCursor(23, 4);
    console.printText(prompt);
    editField(console, 23, column, false, text, static_cast<int>(width));
    // Padding again lets an untouched field equal the stored one when the callers compare edited
    // with startedFrom.
    return fitField(text, width);
}

}  // namespace vestral
