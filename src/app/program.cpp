// The main sequence, in its fixed order; the trap's three recoveries are
// the only places start-up goes on after a failure.
#include "app/program.hpp"

#include <new>
#include <string>
#include <utility>

#include "app/error_trap.hpp"
#include "app/main_loop.hpp"
#include "app/notice.hpp"
#include "common/program_end.hpp"
#include "phonebook/entry_page.hpp"
#include "phonebook/main_screen.hpp"
#include "storage/file_checks.hpp"
#include "storage/file_names.hpp"

namespace vestral {

namespace {

// A file that is there but cannot be used (a FIFO or a device at the name,
// a link to nothing, one we may not read) ends the start before any
// missing file is made, so a failed start leaves the directory as it was.
void refuseUnusableFiles() {
    const std::pair<const char*, std::string> files[] = {
        {kSettingsFileName, "readSettings"},
        {kPhoneBookFileName, std::string("probeRecordFiles ") + kPhoneBookFileName},
        {kLocationFileName, std::string("probeRecordFiles ") + kLocationFileName},
    };
    for (const auto& [name, place] : files) {
        try {
            probeFile(resolveFileName(name), place);
        } catch (const RunTimeError& e) {
            const bool missing =
                e.number() == err::kFileNotFound && dynamic_cast<const LinkTargetMissing*>(&e) == nullptr;
            if (!missing) throw;
        }
    }
}

void probeRecordFiles(Console& console, ProgramState& state) {
    for (const char* name : {kPhoneBookFileName, kLocationFileName}) {
        state.probeFileName = name;
        try {
            probeFile(resolveFileName(name), std::string("probeRecordFiles ") + name);
        } catch (const RunTimeError& e) {
            if (!trapMissingFile(console, state, e)) throw;
        }
    }
}

void mainSequence(Console& console, ProgramState& state) {
    showNotice(console);
    state.settings.currentLocation = 1;
    refuseUnusableFiles();
    state.probeFileName = kSettingsFileName;
    try {
        readSettings(state.settings);
    } catch (const RunTimeError& e) {
        if (!trapMissingFile(console, state, e)) throw;
    }
    probeRecordFiles(console, state);
    state.probeFileName.clear();
    console.clearScreen();
    state.files.open();
    state.files.load(state.phoneBook, state.locations);
    drawMainScreen(console, state);
    state.topEntry = 1;
    showEntryPage(console, state.phoneBook, state.topEntry);
    mainLoop(console, state);
    state.files.close();
    console.clearScreen();
    console.present();
}

}  // namespace

ProgramResult runProgram(Terminal& terminal) {
    Console console(terminal);
    ProgramState state;
    try {
        try {
            mainSequence(console, state);
            return {0, {}};
        } catch (const std::bad_alloc&) {
            throw RunTimeError(err::kOutOfMemory, "memory");
        } catch (const std::exception& e) {
            if (dynamic_cast<const RunTimeError*>(&e) != nullptr) throw;
            throw RunTimeError(err::kDeviceIo, "internal");
        }
    } catch (const TrapFailure& failure) {
        state.files.close();
        return {1, fatalReport(console, failure.error)};
    } catch (const RunTimeError& error) {
        return {1, unrecoverableEnd(console, error)};
    } catch (const BreakRequest&) {
        console.printText("*Break*");
        closingKeyPrompt(console);
        state.files.close();
        console.present();
        return {0, {}};
    }
}

}  // namespace vestral
