#include "phonebook/main_loop.hpp"

#include <cstdint>
#include <string>

#include "console/prompt_input.hpp"
#include "fax/fax_commands.hpp"
#include "phonebook/entry_editor.hpp"
#include "phonebook/entry_page.hpp"
#include "phonebook/main_screen.hpp"
#include "phonebook/name_search.hpp"
#include "setup/setup_screen.hpp"

namespace vestral {

namespace {

using Command = void (*)(Console&, ProgramState&);

struct KeyCommand {
    std::uint8_t code;
    Command run;
};

void showTopPage(Console& console, ProgramState& state) { showEntryPage(console, state.phoneBook, state.topEntry); }

void editCommand(Console& console, ProgramState& state) {
    state.recordNumber = promptRecordNumber(console, "Enter Record # to Edit: ");
    editEntry(console, state, state.recordNumber);
}

template <void (*Operation)(Console&, ProgramState&)>
void thenRedraw(Console& console, ProgramState& state) {
    Operation(console, state);
    redrawMainScreen(console, state);
}

// Upper and lower case letters share a row by folding before the look-up.
constexpr KeyCommand kCharacterKeys[] = {
    {'E', editCommand},
    {'F', findCommand},
    {'R', receiveFax},
    {'S', sendFax},
    {'V', viewFax},
};

constexpr KeyCommand kExtendedKeys[] = {
    {key::kPageDown, [](Console& c, ProgramState& s) { s.topEntry = nextPageTop(s.topEntry); showTopPage(c, s); }},
    {key::kPageUp, [](Console& c, ProgramState& s) { s.topEntry = previousPageTop(s.topEntry); showTopPage(c, s); }},
    {key::kHome, [](Console& c, ProgramState& s) { s.topEntry = kFirstPageTop; showTopPage(c, s); }},
    {key::kEnd, [](Console& c, ProgramState& s) { s.topEntry = kLastPageTop; showTopPage(c, s); }},
    {key::kF1, openShell},
    {key::kF2, thenRedraw<runSetup>},
    {key::kF3, runTextEditor},
    {key::kF4, configureFax},
};

template <std::size_t N>
Command lookUp(const KeyCommand (&table)[N], std::uint8_t code) {
    for (const KeyCommand& row : table) {
        if (row.code == code) return row.run;
    }
    return nullptr;
}

}  // namespace

void redrawMainScreen(Console& console, const ProgramState& state) {
    drawMainScreen(console, state);
    showEntryPage(console, state.phoneBook, state.topEntry);
}

std::int16_t promptRecordNumber(Console& console, std::string_view prompt) {
    const int answerColumn = 4 + static_cast<int>(prompt.size());
    for (;;) {
        console.placeCursor(23, 4);
        const std::int16_t number = promptInteger(console, prompt);
        if (number >= 1 && number <= PhoneBook::kSize) {
            console.setColor(7);
            console.placeCursor(21, 27);
            console.printText(std::string(19, ' '));
            return number;
        }
        console.setColor(31);
        console.placeCursor(21, 27);
        console.printText("Must be 1 to");
        console.printNumber(PhoneBook::kSize);
        console.printText("!!");
        console.beep();
        console.setColor(7);
        console.placeCursor(23, answerColumn);
        console.printText(std::string(9, ' '));
    }
}

void clearPromptLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(std::string(kPromptLineBlankWidth, ' '));
}

void mainLoop(Console& console, ProgramState& state) {
    for (;;) {
        const KeyPress k = console.waitKey();
        if (k.isCharacter()) {
            const std::uint8_t c = (k.code >= 'a' && k.code <= 'z') ? static_cast<std::uint8_t>(k.code - 32) : k.code;
            if (c == 'Q') return;
            if (Command run = lookUp(kCharacterKeys, c)) run(console, state);
        } else if (k.isExtended()) {
            if (Command run = lookUp(kExtendedKeys, k.code)) {
                run(console, state);
            } else {
                console.beep();
            }
        }
    }
}

}  // namespace vestral
