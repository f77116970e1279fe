#include "app/setup_loop.hpp"

#include "app/key_loop.hpp"
#include "common/error.hpp"
#include "parts/pager.hpp"
#include "setup/location_page.hpp"
#include "setup/setup_screen.hpp"
#include "storage/settings_file.hpp"
#include "storage/shared_settings.hpp"

namespace vestral {

namespace {

using LocationPaging = PagingCommands<&ProgramState::topLocation, kLocationPager>;

Reaction leave(Console&, ProgramState&) { return Reaction::Leave; }

constexpr KeyCommand kCharacterKeys[] = {
    {'A', editDocumentDirectory},
    {'B', editEditorName},
    {'C', editCurrentLocation},
    {'E', editLocationCommand},
};

constexpr KeyCommand kExtendedKeys[] = {
    {key::kPageDown, LocationPaging::pageDown},
    {key::kPageUp, LocationPaging::pageUp},
    {key::kHome, LocationPaging::firstPage},
    {key::kEnd, LocationPaging::lastPage},
    {key::kF2, leave},
};

void drawLocations(Console& console, const ProgramState& state) {
    showLocationPage(console, state.locations, state.topLocation);
}

constexpr ScreenDrawing kSetupDrawing = {
    [](Console& console, const ProgramState& state) { drawSetupScreen(console, state.settings); },
    drawLocations,
    [](const TableChanges& changes) { return changes.locations ? Reaction::RedrawList : Reaction::None; },
};

// VESTRAL.CFG as it is now, over `settings`; as they were when it cannot
// be read (another copy may be replacing it: the save below says more).
Settings settingsOnDisk(const Settings& settings) {
    Settings read = settings;
    try {
        readSettings(read);
    } catch (const RunTimeError&) {
        return settings;
    }
    return read;
}

}  // namespace

Reaction runSetup(Console& console, ProgramState& state) {
    // Another copy may have saved settings since this one read them.
    state.settings = settingsOnDisk(state.settings);
    const Settings opened = state.settings;
    drawSetupScreen(console, state.settings);
    state.topLocation = kLocationPager.firstTop();
    drawLocations(console, state);
    runKeyLoop(console, state, {kCharacterKeys, kExtendedKeys}, kSetupDrawing);
    // What another copy saved meanwhile stays, unless changed here too.
    state.settings = mergeSettings(opened, state.settings, settingsOnDisk(opened));
    writeSettings(state.settings);
    console.setColor(7);
    return Reaction::RedrawScreen;
}

}  // namespace vestral
