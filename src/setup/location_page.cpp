#include "setup/location_page.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "console/field_editor.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

namespace {

// Columns 4-69 of the prompt line.
const std::string kPromptLineBlank(66, ' ');

void blankPromptLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(kPromptLineBlank);
}

// Offers a stored value without its fill blanks and gives it back padded.
std::string editStoredField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width) {
    std::string text = trimRight(stored);
    console.placeCursor(23, 4);
    console.printText(prompt);
    editField(console, 23, column, false, text, static_cast<int>(width));
    return fitField(text, width);
}

}  // namespace

void showLocationPage(Console& console, const LocationTable& locations, int first) {
    int n = first;
    for (int row = 10; row <= 19; ++row) {
        console.placeCursor(row, 4);
        console.printText("     ", true);
        console.placeCursor(row, n >= 10 ? 5 : 6);
        console.printNumber(static_cast<std::int16_t>(n));
        const LocationEntry& location = locations.location(n);
        console.placeCursor(row, 11);
        console.printText(location.locationName);
        console.placeCursor(row, 42);
        console.printText(location.areaCode);
        console.placeCursor(row, 53);
        console.printText(location.localPrefix);
        console.placeCursor(row, 68);
        console.printText(location.longPrefix);
        n = n + 1 > LocationTable::kSize ? 1 : n + 1;
    }
}

void editLocation(Console& console, ProgramState& state, int number) {
    const LocationEntry& stored = state.locations.location(number);
    LocationEntry edited;
    blankPromptLine(console);
    edited.locationName = editStoredField(console, "Name   :", 13, stored.locationName, LocationEntry::kNameWidth);
    blankPromptLine(console);
    edited.areaCode = editStoredField(console, "Area Code:", 15, stored.areaCode, LocationEntry::kAreaWidth);
    blankPromptLine(console);
    edited.localPrefix =
        editStoredField(console, "Local Prefix :", 19, stored.localPrefix, LocationEntry::kPrefixWidth);
    blankPromptLine(console);
    edited.longPrefix =
        editStoredField(console, "Long Distance Prefix :", 27, stored.longPrefix, LocationEntry::kPrefixWidth);
    blankPromptLine(console);
    state.locations.store(number, edited);
    state.files.writeLocation(state.locations, number);
    showLocationPage(console, state.locations, state.topLocation);
}

}  // namespace vestral
