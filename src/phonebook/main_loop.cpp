/*
 * Waits for keys and runs the command that each one maps to, until Q ends the loop. Characters are
 * folded to upper case and looked up in one table, extended keys in another; both tables hold
 * plain function pointers taking the console and the shared ProgramState. The paging keys change
 * topEntry first and then draw from it, so the page shown follows the state.
 */
#include "phonebook/main_loop.hpp"

#include <cstdint>
#include <string>

#include "fax/fax_commands.hpp"
#include "phonebook/entry_editor.hpp"
#include "phonebook/entry_page.hpp"
#include "phonebook/main_screen.hpp"
#include "phonebook/name_search.hpp"
#include "phonebook/screen_parts.hpp"
#include "setup/setup_screen.hpp"

namespace vestral {

namespace {

void showTopPage(Console& console, ProgramState& state) { showEntryPage(console, state.phoneBook, state.topEntry); }

void editCommand(Console& console, ProgramState& state) {
    // Comes back only with 1 to PhoneBook::kSize, the range that editEntry needs and leaves to its
    // caller to check.
    state.recordNumber = promptRecordNumber(console, "Enter Record # to Edit: ", PhoneBook::kSize, 21);
    editEntry(console, state, state.recordNumber);
}

// Operation is a template argument, not a captured value, so each instance is a plain function
// that fits the Command pointer in the table.
template <void (*Operation)(Console&, ProgramState&)>
void thenRedraw(Console& console, ProgramState& state) {
    Operation(console, state);
    redrawMainScreen(console, state);
}

// Upper and lower case letters share a row by folding before the look-up.
constexpr KeyCommand kCharacterKeys[] = {
    {'E', editCommand}, {'F', findCommand}, {'R', receiveFax}, {'S', sendFax}, {'V', viewFax},
};

constexpr KeyCommand kExtendedKeys[] = {
    {key::kPageDown,
     [](Console& c, ProgramState& s) {
         s.topEntry = nextPageTop(s.topEntry);
         showTopPage(c, s);
     }},
    {key::kPageUp,
     [](Console& c, ProgramState& s) {
         s.topEntry = previousPageTop(s.topEntry);
         showTopPage(c, s);
     }},
    {key::kHome,
     [](Console& c, ProgramState& s) {
         s.topEntry = kFirstPageTop;
         showTopPage(c, s);
     }},
    {key::kEnd,
     [](Console& c, ProgramState& s) {
         s.topEntry = kLastPageTop;
         showTopPage(c, s);
     }},
    {key::kF1, openShell},
    {key::kF2, thenRedraw<runSetup>},
    {key::kF3, runTextEditor},
    {key::kF4, configureFax},
};

}  // namespace

// drawMainScreen clears the whole screen, so the page has to be drawn after it.
void redrawMainScreen(Console& console, const ProgramState& state) {
    drawMainScreen(console, state);
    showEntryPage(console, state.phoneBook, state.topEntry);
}

void clearPromptLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(std::string(kPromptLineBlankWidth, ' '));
}

void mainLoop(Console& console, ProgramState& state) {
    for (;;) {
        const KeyPress k = console.waitKey();
        if (k.isCharacter()) {
            const std::uint8_t c = foldLetter(k.code);
            if (c == 'Q') return;
            // A character without a table row is ignored, while an extended key without one beeps.
            if (Command run = lookUpKey(kCharacterKeys, c)) run(console, state);
        } else if (k.isExtended()) {
            if (Command run = lookUpKey(kExtendedKeys, k.code)) {
                run(console, state);
            } else {
                console.beep();
            }
        }
    }
}

}  // namespace vestral
