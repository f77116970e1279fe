/*
 * Moves received faxes from the line into the inbox and from there into the mail, and prints the
 * inbox. receiveDue takes the RunLock first and keeps it until it returns, so fetching, storing,
 * journalling and mailing form one turn per inbox. bringIn compares the line's list with the
 * inbox, fetches each fax not yet held to a scratch name and lets the inbox store it. inboxCommand
 * only reads and takes no RunLock.
 */
#include "fax/commands/inbox_commands.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/lines/answered_faxes.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/mail/fax_delivery.hpp"
#include "fax/records/inbox.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

std::string pagesText(int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// One receive-due at a time in an inbox: a second waits for the first, so
// that no fax is fetched or mailed twice. Held until the descriptor closes.
class RunLock {
public:
    // Tries the lock without blocking and sleeps 50 ms between tries, because a blocking flock
    // could not keep to the patience. The steady clock keeps the deadline fixed when the system
    // time is set. With a patience of 0 a busy lock is tried once and given up.
    RunLock(const fs::path& dir, std::chrono::seconds patience) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path file = dir / "receive-due.lock";
        // O_CLOEXEC matters for the lock: flock belongs to the open file description, so a child
        // program that inherited it could hold the lock after this process closed its own.
        // O_NOFOLLOW makes the open fail on a symbolic link.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error_ = file.string() + ": " + std::strerror(errno);
            return;
        }
        const auto until = std::chrono::steady_clock::now() + patience;
        bool told = false;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK means another holder and EINTR a signal; both lead to another try, while
            // other errors end the wait at once.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = file.string() + ": " + std::strerror(errno);
                return;
            }
            if (interrupted() || std::chrono::steady_clock::now() >= until) {
                error_ = "another FAX receive-due has run for " + std::to_string(patience.count()) +
                         " seconds in this inbox";
                return;
            }
            if (!told) say("Another FAX receive-due runs in this inbox; waiting for it to end.");
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        held_ = true;
    }
    ~RunLock() {
        // Closing releases the lock. The file itself stays: if it were removed, a waiting run
        // could lock the old file while a third locked a new one.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would share the descriptor, and the first of the two to go would release the lock for
    // both.
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool held() const { return held_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    // Stays false on each early return of the constructor, so the owner must ask held() before
    // doing any work.
    bool held_ = false;
    std::string error_;
};

// Two grades of trouble: an unusable file gives no settings, while single problems are told and
// the remaining settings are used.
std::optional<FaxSettings> settingsOrSay() {
    const fs::path path = settingsPath();
    SettingsRead read = loadFaxSettings(path, knownLines());
    if (!read.unusable.empty()) {
        sayError(printable(path.string()) + " " + printable(read.unusable) + ".");
        return std::nullopt;
    }
    for (const std::string& problem : read.problems) {
        sayError("Note: " + printable(path.string()) + " " + printable(problem) + " (left out).");
    }
    return read.settings;
}

// Brings in what the line holds that the inbox does not; false on a failure.
bool bringIn(const FaxSettings& settings, Inbox& inbox) {
    std::string error;
    const std::optional<std::vector<AnsweredFax>> faxes = answeredFaxes(settings, error);
    if (!faxes) {
        say("Cannot list the received faxes: " + printable(error) + ".");
        return false;
    }
    // Read once before the loop and not added to in it, so a fax stored in this run is not in
    // entries; for that case inbox.add has its own AlreadyIn answer.
    std::vector<InboxEntry> entries;
    if (!inbox.read(entries, error)) {
        say("Cannot read the inbox: " + printable(error));
        return false;
    }
    bool ok = true;
    int added = 0;
    for (const AnsweredFax& fax : *faxes) {
        // False here also keeps receiveDue from going on to mail.
        if (interrupted()) return false;
        if (inbox.holds(entries, fax.source, fax.remote)) continue;
        // Without a scratch name the whole run stops; a fetch or an add that fails costs only its
        // own fax, and the loop goes on with ok false.
        const std::string scratch = inbox.scratchName(fax.remote, error);
        if (scratch.empty()) {
            say("Cannot fetch the fax " + printable(fax.remote) + ": " + printable(error) + ".");
            return false;
        }
        ::unlink(scratch.c_str());
        std::string leftOut;
        if (!fetchAnswered(settings, fax, scratch, error, &leftOut)) {
            say("Cannot fetch the fax " + printable(fax.remote) + ": " + printable(error) +
                "; the next run tries again.");
            ::unlink(scratch.c_str());
            ok = false;
            continue;
        }
        InboxEntry entry;
        entry.received = fax.received;
        entry.source = fax.source;
        entry.remote = fax.remote;
        entry.pages = fax.pages;
        entry.station = fax.station;
        entry.name = stationNameInBook(fax.station);
        entry.cutShort = fax.cutShort;
        if (!leftOut.empty()) {
            // What was left out counts as one page, but the count does not fall below 1: 3 pages
            // become 2, and 1 stays 1. The text also joins cutShort, which makes the journal
            // result incomplete.
            entry.pages = std::max(1, entry.pages - 1);
            entry.cutShort += (entry.cutShort.empty() ? "" : "; ") + leftOut;
        }
        InboxEntry stored;
        const Inbox::Added result = inbox.add(entry, scratch, stored, error);
        if (result == Inbox::Added::Failed) {
            say("Cannot put the fax " + printable(fax.remote) + " in the inbox: " + printable(error) + ".");
            ::unlink(scratch.c_str());
            ok = false;
            continue;
        }
        if (result == Inbox::Added::AlreadyIn) continue;
        ++added;
        say("Into the inbox: fax " + stored.id + ", " + pagesText(stored.pages) + " from " +
            printable(callerOf(stored)) + ", received " + printable(stored.received) + ".");
        JournalEntry journal;
        // When the call came, as the line tells it, not when it was brought in.
        journal.time = stored.received.size() == 16 && stored.received[4] == '-' ? stored.received + ":00"
                                                                                 : journalTime(std::time(nullptr));
        journal.direction = "receive";
        journal.number = stored.station;
        journal.station = stored.station;
        journal.name = stored.name;
        // Both counts are the stored one, so a fax cut short shows in result and reason, not as a
        // gap between the counts.
        journal.pages = journal.announced = stored.pages;
        journal.line = stored.source;
        journal.result = stored.cutShort.empty() ? kResultReceived : kResultIncomplete;
        journal.reason = stored.cutShort;
        journal.files = {inbox.faxPath(stored).string()};
        journal.job = stored.remote;
        noteInJournal(journal);
    }
    if (added == 0 && ok) say("No new fax for the inbox.");
    return ok;
}

}  // namespace

// Mailing is tried even when the line failed or none is configured, so faxes already in the inbox
// do not wait for the line to recover. The status is 0 only if bringing in and mailing both went
// well.
int receiveDue(std::chrono::seconds runPatience) {
    const std::optional<FaxSettings> settings = settingsOrSay();
    if (!settings) return 1;
    Inbox inbox(inboxDirectory(*settings));
    const RunLock lock(inbox.dir(), runPatience);
    if (!lock.held()) {
        sayError("Nothing was done: " + printable(lock.error()) + ".");
        return 1;
    }
    bool ok = true;
    if (!makeFaxLine(*settings)->dials()) {
        say("No fax line is configured: nothing can be received.");
        ok = false;
    } else {
        ok = bringIn(*settings, inbox);
    }
    if (interrupted()) return 1;
    const Delivered delivered = deliverInbox(*settings, inbox);
    return ok && delivered.failed == 0 && !delivered.settingsBad ? 0 : 1;
}

int inboxCommand() {
    const SettingsRead read = loadFaxSettings(settingsPath(), knownLines());
    Inbox inbox(inboxDirectory(read.settings));
    std::vector<InboxEntry> entries;
    std::string error;
    std::vector<std::size_t> stray;
    if (!inbox.read(entries, error, &stray)) {
        sayError("Cannot read the inbox: " + printable(error) + ".");
        return 1;
    }
    if (!stray.empty()) sayError(printable(strayLinesNote(inbox, stray)));
    std::string out = inboxHeader() + "\n";
    for (const InboxEntry& e : entries) out += formatInboxLine(e) + "\n";
    std::fputs(out.c_str(), stdout);
    // Output is buffered, so a full disk or a closed pipe may show only at the flush; without this
    // check a script would take a cut listing as whole.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace vestral::fax
