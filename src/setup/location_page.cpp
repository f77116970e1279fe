#include "setup/location_page.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "parts/prompt_line.hpp"
#include "parts/record_field.hpp"

namespace vestral {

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
    // Another copy may have changed it since the page was drawn.
    state.files.refreshLocation(state.locations, number);
    const LocationEntry& stored = state.locations.location(number);
    LocationEntry edited;
    blankEditLine(console);
    edited.locationName = editRecordField(console, "Name   :", 13, stored.locationName, LocationEntry::kNameWidth);
    blankEditLine(console);
    edited.areaCode = editRecordField(console, "Area Code:", 15, stored.areaCode, LocationEntry::kAreaWidth);
    blankEditLine(console);
    edited.localPrefix =
        editRecordField(console, "Local Prefix :", 19, stored.localPrefix, LocationEntry::kPrefixWidth);
    blankEditLine(console);
    edited.longPrefix =
        editRecordField(console, "Long Distance Prefix :", 27, stored.longPrefix, LocationEntry::kPrefixWidth);
    blankEditLine(console);
    state.locations.store(number, edited);
    state.files.writeLocation(state.locations, number);
}

}  // namespace vestral
