// Receive, send and view compose a line for the fax utility from the typed
// names and the settings; F1, F3 and F4 run fixed ones. Each hands the
// screen over; the main loop redraws its screen when the command returns.
#include "handover/handover_commands.hpp"

#include <cstdint>
#include <string>

#include "storage/dial_string.hpp"
#include "handover/shell_line.hpp"
#include "parts/prompt_line.hpp"
#include "parts/record_prompt.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

namespace {

Reaction handOver(Console& console, std::string_view text, std::string_view shellText) {
    console.clearScreen();
    console.runCommand(text, shellText);
    return Reaction::RedrawScreen;
}

Reaction handOver(Console& console, const CommandLine& line) { return handOver(console, line.text, line.shellText); }

}  // namespace

Reaction receiveFax(Console& console, ProgramState& state) {
    const std::string names = askOnPromptLine(console, "Enter File Name(s) to Receive: ");
    return handOver(console, receiveCommandLine(state.settings.documentDirectory, names));
}

Reaction sendFax(Console& console, ProgramState& state) {
    const FrameWatch watch(console);
    const std::string names = askOnPromptLine(console, "Enter File Name(s) to Send: ");
    // The number is asked on the main screen, not on one the names tore.
    if (watch.torn()) watch.restore(console);
    state.recordNumber = promptRecordNumber(console, "Enter Record Number to Use: ", PhoneBook::kSize, 21);
    clearPromptLine(console);
    const FaxEntry entry = state.phoneBook.entry(state.recordNumber);
    // The bare prefix would be dialled: a call to nobody, or to a stranger.
    if (trimRight(entry.faxPhone).empty()) {
        console.placeCursor(23, 4);
        const std::string name = trimRight(entry.companyName);
        console.printText("Entry " + std::to_string(state.recordNumber) + (name.empty() ? "" : " (" + name + ")") +
                          ": no fax number, not sent");
        console.beep();
        console.waitKey();
        return Reaction::RedrawScreen;
    }
    const std::string dial = buildDialString(state.locations.location(state.settings.effectiveLocation()), entry);
    return handOver(console, sendCommandLine(state.settings.documentDirectory, names, dial));
}

Reaction viewFax(Console& console, ProgramState& state) {
    const std::string name = askOnPromptLine(console, "Enter File Name to View: ");
    return handOver(console, viewCommandLine(state.settings.documentDirectory, name));
}

Reaction openShell(Console& console, ProgramState&) {
    console.clearScreen();
    console.placeCursor(1, 1);
    console.printText("Type EXIT to return to VESTRAL.");
    console.runCommand("");
    return Reaction::RedrawScreen;
}

Reaction runTextEditor(Console& console, ProgramState& state) {
    // Run as the user wrote it: the setting is a command line of its own.
    return handOver(console, state.settings.editorName, state.settings.editorName);
}

Reaction configureFax(Console& console, ProgramState&) { return handOver(console, "FAX options", "FAX options"); }

}  // namespace vestral
