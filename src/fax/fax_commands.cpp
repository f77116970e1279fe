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
#include "phonebook/screen_parts.hpp"

namespace vestral {

namespace {

std::string askText(Console& console, std::string_view prompt) {
    console.placeCursor(23, 4);
    std::string answer = promptText(console, prompt);
    clearPromptLine(console);
    return answer;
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
    state.recordNumber = promptRecordNumber(console, "Enter Record Number to Use: ", PhoneBook::kSize, 21);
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
