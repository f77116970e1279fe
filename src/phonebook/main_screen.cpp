/*
 * Draws the main screen on a cleared console: the current location, titles, frame, menu and credit
 * line, to which redrawMainScreen adds the list page. The tee lines are printed without placing
 * the cursor and rely on it having moved to the next row after column 80, so the order of the
 * steps decides where they land. Colour goes to 15 for titles and back to 7 for values and frame.
 */
#include "phonebook/main_screen.hpp"

#include "common/box_chars.hpp"
#include "parts/credit_line.hpp"
#include "parts/frame.hpp"
#include "phonebook/entry_page.hpp"

namespace vestral {

namespace {

// Trailing blanks in the keys line the labels up: "Home  " and "Pg Up " both take six columns from
// 53, so their labels start at 59.
constexpr KeyLabel kMenu[] = {
    {16, 4, "E", " Edit"},
    {17, 4, "F ", "Find Name"},
    {18, 4, "R ", "Receive Fax"},
    {19, 4, "S ", "Send Fax"},
    {20, 4, "V ", "View Fax"},
    {21, 4, "Q ", "Quit"},
    {16, 30, "F1 ", "DOS Shell"},
    {17, 30, "F2 ", "Setup"},
    {18, 30, "F3 ", "Text Editor"},
    {19, 30, "F4 ", "Configure Fax"},
    {16, 53, "Pg Up ", "Scroll Up"},
    {17, 53, "Pg Dn ", "Scroll Down"},
    {18, 53, "Home  ", "First Page"},
    {19, 53, "End   ", "Last Page"},
};

}  // namespace

void drawMainScreen(Console& console, const ProgramState& state) {
    const std::string vertical(1, box::kVertical);
    const std::string teeLine = box::frameLine(box::kLeftTee, box::kRightTee);
    const LocationEntry& location = state.locations.location(state.settings.effectiveLocation());

    console.clearScreen();
    console.placeCursor(1, 1);
    console.printText(box::frameLine(box::kTopLeft, box::kTopRight));
    console.placeCursor(2, 1);
    console.printText(vertical);
    console.placeCursor(2, 4);
    console.setColor(15);
    console.printText("Current Location: ");
    console.setColor(7);
    console.printText(location.locationName);
    console.setColor(15);
    console.printText("  Area Code: ");
    console.setColor(7);
    console.printText(location.areaCode);
    // Printed while colour 7 is still set; 26 characters from column 53 end at 78, clear of the
    // frame side at 80.
    console.placeCursor(24, 53);
    console.printText(kCreditLine);
    console.placeCursor(2, 80);
    console.printText(vertical);
    // The side at row 2, column 80 has just moved the cursor on, so this line fills row 3.
    console.printText(teeLine);

    console.setColor(15);
    console.placeCursor(4, 3);
    console.printText("Record");
    console.placeCursor(4, 20);
    console.printText("Company Name");
    console.placeCursor(4, 42);
    console.printText("Area Code");
    console.placeCursor(4, 57);
    console.printText(" Fax Phone #");
    console.setColor(7);

    frameSides(console, 4, 14);
    // frameSides ended on row 14, so this is row 15; in the same way the tee line after rows 16 to
    // 21 falls on row 22.
    console.printText(teeLine);
    console.placeCursor(25, 1);
    console.printText(box::frameLine(box::kBottomLeft, box::kBottomRight));
    frameSides(console, 16, 21);
    console.printText(teeLine);
    frameSides(console, 23, 24);

    for (const KeyLabel& item : kMenu) printKeyLabel(console, item);
}

void redrawMainScreen(Console& console, const ProgramState& state) {
    drawMainScreen(console, state);
    showEntryPage(console, state.phoneBook, state.topEntry);
}

}  // namespace vestral
