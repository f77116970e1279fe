// Receive, send and view compose a line for the fax utility from the typed
// names and the settings; F1, F3 and F4 run fixed ones. Each hands the
// screen over and redraws the main screen when the command returns.
#include "fax/fax_commands.hpp"

#include <cstdint>
#include <string>

#include "console/prompt_input.hpp"
#include "fax/command_line.hpp"
#include "fax/dial_string.hpp"
#include "phonebook/main_loop.hpp"

namespace vestral {

namespace {

std::string askText(Console& console, std::string_view prompt) {
    console.placeCursor(23, 4);
    std::string answer = promptText(console, prompt);
    clearPromptLine(console);
    return answer;
}

// The Edit prompt's range check: the book has no entry 0 or 201, so a number
// outside 1 to 200 is refused and asked for again.
std::int16_t askRecordNumber(Console& console, std::string_view prompt) {
    const int answerColumn = 4 + static_cast<int>(prompt.size());
    std::int16_t number = 0;
    for (;;) {
        console.placeCursor(23, 4);
        number = promptInteger(console, prompt);
        if (number >= 1 && number <= PhoneBook::kSize) break;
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
    console.setColor(7);
    console.placeCursor(21, 27);
    console.printText(std::string(19, ' '));
    return number;
}

void handOver(Console& console, const ProgramState& state, std::string_view text, std::string_view shellText) {
    console.clearScreen();
    console.runCommand(text, shellText);
    redrawMainScreen(console, state);
}

void handOver(Console& console, const ProgramState& state, const CommandLine& line) {
    handOver(console, state, line.text, line.shellText);
}

}  // namespace

void receiveFax(Console& console, ProgramState& state) {
    const std::string names = askText(console, "Enter File Name(s) to Receive: ");
    handOver(console, state, receiveCommandLine(state.settings.documentDirectory, names));
}

void sendFax(Console& console, ProgramState& state) {
    const std::string names = askText(console, "Enter File Name(s) to Send: ");
    state.recordNumber = askRecordNumber(console, "Enter Record Number to Use: ");
    clearPromptLine(console);
    const std::string dial = buildDialString(state.locations.location(state.settings.effectiveLocation()),
                                             state.phoneBook.entry(state.recordNumber));
    handOver(console, state, sendCommandLine(state.settings.documentDirectory, names, dial));
}

void viewFax(Console& console, ProgramState& state) {
    const std::string name = askText(console, "Enter File Name to View: ");
    handOver(console, state, viewCommandLine(state.settings.documentDirectory, name));
}

void openShell(Console& console, ProgramState& state) {
    console.clearScreen();
    console.placeCursor(1, 1);
    console.printText("Type EXIT to return to VESTRAL.");
    console.runCommand("");
    redrawMainScreen(console, state);
}

void runTextEditor(Console& console, ProgramState& state) {
    // Run as the user wrote it: the setting is a command line of its own.
    handOver(console, state, state.settings.editorName, state.settings.editorName);
}

void configureFax(Console& console, ProgramState& state) { handOver(console, state, "FAX options", "FAX options"); }

}  // namespace vestral
