/*
 * Walks the given names in order and asks the line's ReceivedFaxes for a fax to put under each. A
 * fax that was stored is noted in the journal first and in the StoredFaxes record after that. When
 * the loop is over, the faxes still waiting are counted and the exit status follows from `stored`
 * and `failed`.
 */
#include "fax/lines/received_loop.hpp"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

int storeReceived(FaxLine& line, const std::vector<std::string>& names) {
    StoredFaxes record(storedFaxesPath());
    if (!record.loadOrSay()) return 1;
    // The line gets the record by reference, so it is loaded before this call; declared ahead of
    // `faxes`, it also outlives it.
    const std::unique_ptr<ReceivedFaxes> faxes = line.receiving(record);
    if (!faxes) return 1;
    int stored = 0;
    bool failed = false;
    std::string error;
    for (const std::string& name : names) {
        const NextFax next = faxes->next(name);
        if (!next.fax) {
            // A name passed over this way changes neither `stored` nor `failed`.
            if (!next.endRun) continue;
            failed = next.failed;
            if (failed && !next.result.empty()) {
                JournalEntry entry;
                entry.time = journalTime(std::time(nullptr));
                entry.direction = "receive";
                entry.seconds = next.seconds;
                entry.line = line.journalName();
                entry.result = next.result;
                entry.reason = next.reason;
                entry.files = {name};
                entry.files.insert(entry.files.end(), next.files.begin(), next.files.end());
                noteInJournal(entry);
            }
            break;
        }
        const WaitingFax& fax = *next.fax;
        JournalEntry entry;
        // When it came, where the line says ("2026-12-22 14:15"), not when it is stored.
        entry.time = fax.received.size() == 16 && fax.received[4] == '-' ? fax.received + ":00"
                                                                         : journalTime(std::time(nullptr));
        entry.direction = "receive";
        entry.number = fax.sender;
        entry.station = fax.sender;  // the calling station's identity as it gave it
        entry.name = fax.senderName;
        // atoi() yields 0 for text that does not start with a number, so such a count is noted as
        // 0 pages.
        entry.pages = entry.announced = std::atoi(fax.pages.c_str());
        entry.line = line.journalName();
        entry.files = {name};
        entry.job = fax.id;
        if (!faxes->store(fax, name, error)) {
            say("Cannot store the fax " + printable(fax.id) + " in " + printable(name) + ": " + printable(error) +
                "; it stays " + printable(faxes->stays()) + ".");
            entry.result = kResultFailed;
            entry.reason = "cannot store it: " + error;
            noteInJournal(entry);
            failed = true;
            break;
        }
        entry.reason = faxes->incomplete(fax);
        entry.result = entry.reason.empty() ? kResultReceived : kResultIncomplete;
        noteInJournal(entry);
        ++stored;
        // The fax is already stored and in the journal, so a failure here is said but neither ends
        // the run nor sets `failed`.
        if (!record.add(faxes->source(), fax.id, error)) {
            say("Stored, but cannot note it as stored: " + printable(error));
        }
        say("Stored " + faxes->describe(fax) + " in " + printable(name) + ".");
        // Asked after a fax is fully dealt with, so an interrupt noticed here ends the run between
        // two faxes and is no failure.
        if (interrupted()) break;
    }
    // Counted now, after the run: the one that was not stored is among them.
    if (const std::size_t left = faxes->stillWaiting(); left > 0 && failed) {
        say(std::to_string(left) + (left == 1 ? " received fax still waits" : " received faxes still wait") +
            faxes->waitsWhere() + ", the one not stored among them; R stores the oldest next.");
    } else if (left > 0) {
        say(std::to_string(left) + (left == 1 ? " more received fax waits" : " more received faxes wait") +
            faxes->waitsWhere() + "; R stores the oldest next.");
    }
    // Two stored and then a failure gives 1; two stored and then an interrupt gives 0; none stored
    // gives 1.
    return stored > 0 && !failed ? 0 : 1;
}

}  // namespace vestral::fax
