#include "app/setup_loop.hpp"

#include "app/key_loop.hpp"
#include "parts/pager.hpp"
#include "setup/location_page.hpp"
#include "setup/setup_screen.hpp"
#include "storage/settings_file.hpp"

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
};

}  // namespace

Reaction runSetup(Console& console, ProgramState& state) {
    drawSetupScreen(console, state.settings);
    state.topLocation = kLocationPager.firstTop();
    drawLocations(console, state);
    runKeyLoop(console, state, {kCharacterKeys, kExtendedKeys}, kSetupDrawing);
    writeSettings(state.settings);
    console.setColor(7);
    return Reaction::RedrawScreen;
}

}  // namespace vestral
