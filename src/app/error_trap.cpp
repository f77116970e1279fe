/*
 * Answers a run-time error either by creating the missing data file or by a report that is shown
 * on the console and returned as text. Creation relies on probeFileName naming the file whose
 * opening failed. The report runs from unrecoverableEnd through fatalReport to closingKeyPrompt.
 */
#include "app/error_trap.hpp"

#include <chrono>

#include "storage/file_checks.hpp"
#include "storage/file_names.hpp"
#include "storage/record_file.hpp"
#include "storage/settings_file.hpp"
#include "storage/tables.hpp"

namespace vestral {

namespace {

std::string locationSuffix(const RunTimeError& error) {
    return " in module VESTRAL at " + (error.place().empty() ? std::string("start-up") : error.place());
}

// The catch turns a RunTimeError into a TrapFailure, which does not derive from it, so a handler
// for RunTimeError cannot take a failed creation for another missing file.
template <typename Create>
void createAnnounced(Console& console, const std::string& name, Create create) {
    console.printText("Creating file " + name, true);
    try {
        create();
    } catch (const RunTimeError& e) {
        throw TrapFailure{e};
    }
}

}  // namespace

bool trapMissingFile(Console& console, ProgramState& state, const RunTimeError& error) {
    // A LinkTargetMissing is turned down even when its number is kFileNotFound, so no file is
    // created for it.
    if (error.number() != err::kFileNotFound || dynamic_cast<const LinkTargetMissing*>(&error) != nullptr) return false;
    const std::string& name = state.probeFileName;
    if (name == kPhoneBookFileName) {
        createAnnounced(console, name, [&] { RecordFile::create(name, PhoneBook::kSize); });
    } else if (name == kLocationFileName) {
        createAnnounced(console, name, [&] { RecordFile::create(name, LocationTable::kSize); });
    } else if (name == kSettingsFileName) {
        createAnnounced(console, name, [] { createSettingsFile(); });
    } else {
        return false;
    }
    return true;
}

void closingKeyPrompt(Console& console) {
    if (console.stdioRedirected()) return;
    console.lineEnd();
    console.printText("Hit any key to return to system");
    console.pause(std::chrono::milliseconds(300));
    // Discarding after the pause drops keys pressed while the report appeared, so waitKey needs a
    // fresh one.
    console.discardTypeahead();
    console.waitKey();
    console.lineEnd();
    console.present();
}

// The text is returned only after the closing prompt, so the caller gets it once the key has been
// pressed.
std::string fatalReport(Console& console, const RunTimeError& error) {
    const std::string message = errorMessage(error.number()) + locationSuffix(error);
    console.lineEnd();
    console.printText(message, true);
    closingKeyPrompt(console);
    return message + "\n";
}

std::string unrecoverableEnd(Console& console, const RunTimeError& error) {
    console.printText("Unrecoverable Run Time Error -");
    console.printNumber(error.number(), true);
    const std::string header = "Unrecoverable Run Time Error -" + formatNumber(error.number()) + "\n";
    return header + fatalReport(console, error);
}

}  // namespace vestral
