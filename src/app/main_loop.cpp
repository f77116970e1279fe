/*
 * Binds the main screen's keys, drawing functions and response to disk changes to the shared key
 * loop. A key picks a row in one of the two tables, the row's command runs on the console and
 * state, and the Reaction it returns decides what is redrawn or, with Leave, ends the loop.
 */
#include "app/main_loop.hpp"

#include "app/key_loop.hpp"
#include "app/setup_loop.hpp"
#include "handover/handover_commands.hpp"
#include "parts/pager.hpp"
#include "phonebook/entry_editor.hpp"
#include "phonebook/entry_page.hpp"
#include "phonebook/main_screen.hpp"
#include "phonebook/name_search.hpp"

namespace vestral {

namespace {

using EntryPaging = PagingCommands<&ProgramState::topEntry, kEntryPager>;

Reaction quit(Console&, ProgramState&) { return Reaction::Leave; }

// Letters stand in upper case because the loop folds a typed 'e' to 'E' before the look-up; a
// lower-case row would never match.
constexpr KeyCommand kCharacterKeys[] = {
    {'E', editCommand}, {'F', findCommand}, {'R', receiveFax}, {'S', sendFax}, {'V', viewFax}, {'Q', quit},
};

constexpr KeyCommand kExtendedKeys[] = {
    {key::kPageDown, EntryPaging::pageDown},
    {key::kPageUp, EntryPaging::pageUp},
    {key::kHome, EntryPaging::firstPage},
    {key::kEnd, EntryPaging::lastPage},
    {key::kF1, openShell},
    {key::kF2, runSetup},
    {key::kF3, runTextEditor},
    {key::kF4, configureFax},
};

// The header names the current location, so a location change redraws it.
Reaction afterDiskChange(const TableChanges& changes) {
    // Tested first: the full redraw draws the list too, so it also covers a change to both tables.
    if (changes.locations) return Reaction::RedrawScreen;
    return changes.phoneBook ? Reaction::RedrawList : Reaction::None;
}

constexpr ScreenDrawing kMainDrawing = {
    drawMainScreen,
    [](Console& console, const ProgramState& state) { showEntryPage(console, state.phoneBook, state.topEntry); },
    afterDiskChange,
};

}  // namespace

void mainLoop(Console& console, ProgramState& state) {
    runKeyLoop(console, state, {kCharacterKeys, kExtendedKeys}, kMainDrawing);
}

}  // namespace vestral
