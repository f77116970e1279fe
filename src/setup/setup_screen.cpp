/*
 * Draws the setup screen and runs the commands that change its three settings and its locations.
 * drawSetupScreen paints the frame, headings, settings and key help, and leaves the location rows
 * 10 to 19 to showLocationPage. The three setting commands open the field editor at the places
 * where the values were drawn and keep the result in state.settings. The location command prompts
 * for a number, hands it to editLocation and tells its caller through the Reaction how much to
 * redraw.
 */
#include "setup/setup_screen.hpp"

#include <chrono>
#include <cstdint>
#include <string>

#include "common/box_chars.hpp"
#include "console/field_editor.hpp"
#include "parts/credit_line.hpp"
#include "parts/frame.hpp"
#include "parts/prompt_line.hpp"
#include "parts/record_prompt.hpp"
#include "setup/location_page.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

namespace {

// A double quote would end the value early when VESTRAL.CFG is read back.
constexpr std::string_view kRefusedInSettings = "\"";
constexpr std::chrono::milliseconds kRangeMessagePause{500};
constexpr int kLocationMessageWidth = 17;  // "Must be 1 to 30!!"

constexpr KeyLabel kKeyHelp[] = {
    {21, 4, "E", " Edit"},           {21, 12, "Pg Up ", "Scroll Up"}, {21, 29, "Pg Dn ", "Scroll Down"},
    {21, 48, "Home ", "First Page"}, {21, 65, "End ", "Last Page"},
};

}  // namespace

void drawSetupScreen(Console& console, const Settings& settings) {
    const std::string vertical(1, box::kVertical);
    const std::string teeLine = box::frameLine(box::kLeftTee, box::kRightTee);

    console.clearScreen();
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    printAt(console, 2, 1, vertical);
    printAt(console, 2, 4, "VESTRAL Utility Setup Menu      Version 1.0");
    printAt(console, 24, 53, kCreditLine);
    // Must come directly before the tee line, which has no position of its own and goes on from
    // column 80: after the credit line it would start on row 24.
    printAt(console, 2, 80, vertical);
    console.printText(teeLine);  // runs on to row 3
    frameSides(console, 4, 7);
    console.printText(teeLine);  // row 8

    console.setColor(15);
    printAt(console, 9, 5, "Loc #");
    printAt(console, 9, 17, "Location Name");
    printAt(console, 9, 39, "Area Code");
    printAt(console, 9, 52, "Local Prefix");
    printAt(console, 9, 67, "Long Prefix");
    console.setColor(7);

    frameSides(console, 9, 21);
    console.printText(teeLine);  // row 22
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
    frameSides(console, 23, 24);

    // Each value starts where its field editor later edits it.
    printKeyLabel(console, {4, 4, "A:", " Document Directory: "});
    // Column 27 is where the label ends: it starts at 4, and its key and text take 2 + 21
    // characters.
    printAt(console, 4, 27, settings.documentDirectory);
    printKeyLabel(console, {4, 46, "B:", " Editor Name: "});
    printAt(console, 4, 62, settings.editorName);
    printKeyLabel(console, {6, 4, "C:", " Current Location: "});
    printAt(console, 6, 27, settings.currentLocationText);
    printKeyLabel(console, {7, 46, "F2 ", "Return to Main Menu"});

    for (const KeyLabel& item : kKeyHelp) printKeyLabel(console, item);
}

Reaction editDocumentDirectory(Console& console, ProgramState& state) {
    std::string text = trimRight(state.settings.documentDirectory);
    editField(console, 4, 27, false, text, 15, kRefusedInSettings);
    state.settings.documentDirectory = text;
    return Reaction::None;
}

Reaction editEditorName(Console& console, ProgramState& state) {
    std::string text = trimRight(state.settings.editorName);
    editField(console, 4, 62, false, text, 15, kRefusedInSettings);
    state.settings.editorName = text;
    return Reaction::None;
}

// No way out but a location from 1 to LocationTable::kSize.
Reaction editCurrentLocation(Console& console, ProgramState& state) {
    Settings& settings = state.settings;
    for (;;) {
        // A refused entry comes back here for correction, since it was stored before the check.
        std::string text = trimRight(settings.currentLocationText);
        editField(console, 6, 27, true, text, 3);
        settings.currentLocationText = text;
        settings.currentLocation = locationFromText(text);
        if (settings.currentLocation >= 1 && settings.currentLocation <= LocationTable::kSize) break;
        console.setColor(31);
        printAt(console, 20, 30, "Must be 1 to 30!!");
        console.beep();
        console.pause(kRangeMessagePause);
        // The message stays up while the user edits again; it is blanked only after the loop.
        console.setColor(7);
    }
    console.setColor(7);
    // Blanks columns 30 to 46, whether or not the message was shown.
    printAt(console, 20, 30, std::string(kLocationMessageWidth, ' '));
    return Reaction::None;
}

Reaction editLocationCommand(Console& console, ProgramState& state) {
    const FrameWatch watch(console);
    const std::int16_t number = promptRecordNumber(console, "Enter Record # to Edit: ", LocationTable::kSize, 20);
    // Read before editLocation, which reports a covered frame by its own result; the watch is set
    // up before the prompt so that it spans it.
    const bool torn = watch.torn();
    const bool covered = editLocation(console, state, number);
    return torn || covered ? Reaction::RedrawScreen : Reaction::RedrawList;
}

}  // namespace vestral
