#include "setup/location_page.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "parts/prompt_line.hpp"
#include "parts/record_field.hpp"
#include "parts/record_save.hpp"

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

namespace {

std::vector<std::string> fieldsOf(const LocationEntry& e) {
    return {e.locationName, e.areaCode, e.localPrefix, e.longPrefix};
}

// Another copy may have written the location since the edit began: its
// record is never written over unseen: the user chooses, unless nothing
// was changed here, when theirs simply stands. True when the
// question covered the credit line.
bool save(Console& console, ProgramState& state, int number, LocationEntry startedFrom, const LocationEntry& edited) {
    const LockPatience patience = promptLinePatience(console, "Location", number);
    bool asked = false;
    for (;;) {
        const Saved<LocationEntry> saved =
            state.files.saveLocation(state.locations, number, startedFrom, edited, patience);
        blankEditLine(console);
        if (saved.stored) return asked;
        // Nothing typed: theirs stands, and nothing of the user's is lost.
        if (edited == startedFrom && !asked) return false;
        asked = true;
        if (askKeepMineOrTheirs(console, fieldsOf(edited), fieldsOf(saved.onDisk)) == Keep::theirs) return true;
        startedFrom = saved.onDisk;
    }
}

}  // namespace

bool editLocation(Console& console, ProgramState& state, int number) {
    // Another copy may have changed it since the page was drawn.
    state.files.refreshLocation(state.locations, number, promptLinePatience(console, "Location", number));
    const LocationEntry startedFrom = state.locations.location(number);
    const LocationEntry& stored = startedFrom;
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
    return save(console, state, number, startedFrom, edited);
}

}  // namespace vestral
