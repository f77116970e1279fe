/*
 * Fits a number and its phone book name into a limited count of columns, and reads a new number
 * from the message row. A message is measured from the outside in: its fixed text first, then the
 * number with its name in the columns left over.
 */
#include "fax/screen/page_numbers.hpp"

#include "console/field_editor.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/settings/dialled_number.hpp"

namespace vestral::fax {

std::string bookNameFor(const std::string& number, const std::string& accessCode) {
    return namesInBook(accessCode)->nameFor(number);
}

std::string numberWithNameWithin(const std::string& number, const std::string& accessCode, std::size_t width) {
    const std::string full = withName(bookNameFor(number, accessCode), number);
    if (cellsOf(full) <= width) return full;
    const std::string tail = ", " + number;
    // With number 95551234567 the tail takes 13; a width of 20 leaves 7 for the name, so "ACME
    // FAX" becomes "ACME FA, 95551234567".
    if (full.size() > tail.size() && full.compare(full.size() - tail.size(), tail.size(), tail) == 0 &&
        width > tail.size()) {
        return firstCells(full.substr(0, full.size() - tail.size()), width - tail.size()) + tail;
    }
    // This may be wider than `width`, even when that is 0.
    return number;
}

std::string messageNaming(const std::string& before, const std::string& number, const std::string& accessCode,
                          const std::string& after) {
    const std::size_t used = cellsOf(before) + cellsOf(after);
    // The sizes are unsigned: without the test, long fixed text would wrap round to a huge room.
    const std::size_t room = used < kMessageWidth ? kMessageWidth - used : 0;
    return before + numberWithNameWithin(number, accessCode, room) + after;
}

std::optional<std::string> askDialableNumber(Console& console, const std::string& prompt,
                                             const std::string& accessCode) {
    for (;;) {
        showMessage(console, prompt);
        std::string typed;
        console.showCursor(CursorShape::Normal);
        editField(console, kMessageRow, 4 + static_cast<int>(prompt.size()), false, typed, 30);
        console.showCursor(CursorShape::Hidden);
        if (typed.find_first_not_of(' ') == std::string::npos) {
            showMessage(console, "");
            return std::nullopt;
        }
        const CleanNumber number = cleanDialString(typed, accessCode);
        // The text goes back as typed, "+" and layout included, not as the cleaned number.
        if (number.ok()) return typed;
        showMessage(console, number.problem);
        console.beep();
        console.waitKey();
    }
}

}  // namespace vestral::fax
