#include "setup/setup_screen.hpp"

#include <chrono>
#include <cstdint>
#include <string>

#include "console/box_chars.hpp"
#include "console/field_editor.hpp"
#include "console/prompt_input.hpp"
#include "phonebook/credit_line.hpp"
#include "setup/location_page.hpp"
#include "storage/fixed_text.hpp"
#include "storage/settings_file.hpp"

namespace vestral {

namespace {

using Command = void (*)(Console&, ProgramState&);

struct KeyCommand {
    std::uint8_t code;
    Command run;
};

struct Label {
    int row;
    int column;
    const char* key;
    const char* label;
};

// A double quote would end the value early when VESTRAL.CFG is read back.
constexpr std::string_view kRefusedInSettings = "\"";
constexpr std::chrono::milliseconds kRangeMessagePause{500};

constexpr int kFirstPageTop = 1;
constexpr int kLastPageTop = 21;

constexpr Label kKeyHelp[] = {
    {21, 4, "E", " Edit"},           {21, 12, "Pg Up ", "Scroll Up"}, {21, 29, "Pg Dn ", "Scroll Down"},
    {21, 48, "Home ", "First Page"}, {21, 65, "End ", "Last Page"},
};

void printLabel(Console& console, const Label& item) {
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

// Vertical lines at both edges of each row.
void boxRows(Console& console, int first, int last) {
    const std::string vertical(1, box::kVertical);
    for (int row = first; row <= last; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
}

void drawSetupScreen(Console& console, const Settings& settings) {
    const std::string vertical(1, box::kVertical);
    const std::string teeLine = box::frameLine(box::kLeftTee, box::kRightTee);

    console.clearScreen();
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    printAt(console, 2, 1, vertical);
    printAt(console, 2, 4, "VESTRAL Utility Setup Menu      Version 1.0");
    printAt(console, 24, 53, kCreditLine);
    printAt(console, 2, 80, vertical);
    console.printText(teeLine);  // runs on to row 3
    boxRows(console, 4, 7);
    console.printText(teeLine);  // row 8

    console.setColor(15);
    printAt(console, 9, 5, "Loc #");
    printAt(console, 9, 17, "Location Name");
    printAt(console, 9, 39, "Area Code");
    printAt(console, 9, 52, "Local Prefix");
    printAt(console, 9, 67, "Long Prefix");
    console.setColor(7);

    boxRows(console, 9, 21);
    console.printText(teeLine);  // row 22
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
    boxRows(console, 23, 24);

    // Each value starts where its field editor later edits it.
    printLabel(console, {4, 4, "A:", " Document Directory: "});
    printAt(console, 4, 27, settings.documentDirectory);
    printLabel(console, {4, 46, "B:", " Editor Name: "});
    printAt(console, 4, 62, settings.editorName);
    printLabel(console, {6, 4, "C:", " Current Location: "});
    printAt(console, 6, 27, settings.currentLocationText);
    printLabel(console, {7, 46, "F2 ", "Return to Main Menu"});

    for (const Label& item : kKeyHelp) printLabel(console, item);
}

void showTopPage(Console& console, ProgramState& state) {
    showLocationPage(console, state.locations, state.topLocation);
}

void editDocumentDirectory(Console& console, ProgramState& state) {
    std::string text = trimRight(state.settings.documentDirectory);
    editField(console, 4, 27, false, text, 15, kRefusedInSettings);
    state.settings.documentDirectory = text;
}

void editEditorName(Console& console, ProgramState& state) {
    std::string text = trimRight(state.settings.editorName);
    editField(console, 4, 62, false, text, 15, kRefusedInSettings);
    state.settings.editorName = text;
}

// No way out but a location from 1 to 30.
void editCurrentLocation(Console& console, ProgramState& state) {
    Settings& settings = state.settings;
    for (;;) {
        std::string text = trimRight(settings.currentLocationText);
        editField(console, 6, 27, true, text, 3);
        settings.currentLocationText = text;
        settings.currentLocation = locationFromText(text);
        if (settings.currentLocation >= 1 && settings.currentLocation <= LocationTable::kSize) break;
        console.setColor(31);
        printAt(console, 20, 30, "Must be 1 to 30!!");
        console.beep();
        console.pause(kRangeMessagePause);
        console.setColor(7);
    }
    console.setColor(7);
    printAt(console, 20, 30, std::string(17, ' '));
}

void editCommand(Console& console, ProgramState& state) {
    std::int16_t number = 0;
    for (;;) {
        console.placeCursor(23, 4);
        number = promptInteger(console, "Enter Record # to Edit: ");
        if (number >= 1 && number <= LocationTable::kSize) break;
        console.setColor(31);
        console.placeCursor(20, 27);
        console.printText("Must be 1 to");
        console.printNumber(static_cast<std::int16_t>(LocationTable::kSize));
        console.printText("!!");
        console.beep();
        console.setColor(7);
        printAt(console, 23, 28, std::string(9, ' '));
    }
    console.setColor(7);
    printAt(console, 20, 27, std::string(19, ' '));
    editLocation(console, state, number);
}

// Upper and lower case letters share a row by folding before the look-up.
constexpr KeyCommand kCharacterKeys[] = {
    {'A', editDocumentDirectory},
    {'B', editEditorName},
    {'C', editCurrentLocation},
    {'E', editCommand},
};

// Tops are only ever 1, 11 and 21.
constexpr KeyCommand kExtendedKeys[] = {
    {key::kPageDown,
     [](Console& c, ProgramState& s) {
         s.topLocation =
             static_cast<std::int16_t>(s.topLocation + 10 > LocationTable::kSize ? kFirstPageTop : s.topLocation + 10);
         showTopPage(c, s);
     }},
    {key::kPageUp,
     [](Console& c, ProgramState& s) {
         s.topLocation = static_cast<std::int16_t>(s.topLocation - 10 < 1 ? kLastPageTop : s.topLocation - 10);
         showTopPage(c, s);
     }},
    {key::kHome,
     [](Console& c, ProgramState& s) {
         s.topLocation = kFirstPageTop;
         showTopPage(c, s);
     }},
    {key::kEnd,
     [](Console& c, ProgramState& s) {
         s.topLocation = kLastPageTop;
         showTopPage(c, s);
     }},
};

template <std::size_t N>
Command lookUp(const KeyCommand (&table)[N], std::uint8_t code) {
    for (const KeyCommand& row : table) {
        if (row.code == code) return row.run;
    }
    return nullptr;
}

}  // namespace

void runSetup(Console& console, ProgramState& state) {
    drawSetupScreen(console, state.settings);
    state.topLocation = kFirstPageTop;
    showTopPage(console, state);

    for (;;) {
        const KeyPress k = console.waitKey();
        if (k.isCharacter()) {
            const std::uint8_t c = (k.code >= 'a' && k.code <= 'z') ? static_cast<std::uint8_t>(k.code - 32) : k.code;
            if (Command run = lookUp(kCharacterKeys, c)) run(console, state);
        } else if (k.isExtended()) {
            if (k.code == key::kF2) break;
            if (Command run = lookUp(kExtendedKeys, k.code)) {
                run(console, state);
            } else {
                console.beep();
            }
        }
    }
    writeSettings(state.settings);
    console.setColor(7);
}

}  // namespace vestral
