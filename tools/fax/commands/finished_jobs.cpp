/*
 * Carries a job from the moment it is left on a server to the message that tells how it ended.
 * addPendingJob appends the submission to the pending file; a later run asks the fax line for its
 * listing, and finishedJobs parts the notes into ended and still waiting. The ended ones leave the
 * pending file first and then get a report, a journal line and a message. The pending file is the
 * state shared between runs, so its writers read, change and write it back under one FileLock.
 */
#include "fax/commands/finished_jobs.hpp"

#include <ctime>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/records/stations.hpp"
#include "fax/records/transmission_report.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPendingLimit = 1024 * 1024;

// Local time as "14:52". Five characters and the closing null fit the eight bytes, and the zeroed
// tm gives "00:00" when localtime_r cannot convert the value.
std::string clockOf(long epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// A missing file is an empty list and no error, as on a first run. symlink_status does not follow
// links, so a dangling link counts as present and goes on to readRegularFile. Lines that
// parseJournalLine does not accept are passed over, and the next rewrite leaves them out.
bool readPending(const fs::path& file, std::vector<JournalEntry>& entries, std::string& error) {
    entries.clear();
    std::string bytes;
    if (!fs::exists(fs::symlink_status(file))) return true;
    if (!readRegularFile(file.string(), kPendingLimit, bytes, error)) return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        // A last line without its newline is not taken, so a half-written note does not become a
        // job.
        if (end == std::string::npos) break;
        if (auto e = parseJournalLine(std::string_view(bytes).substr(start, end - start))) entries.push_back(*e);
        start = end + 1;
    }
    return true;
}

// Replaces the whole file, so the caller must hold the lock from its reading until this write is
// done.
bool writePending(const fs::path& file, const std::vector<JournalEntry>& entries, std::string& error) {
    std::string text = journalHeader() + "\n";
    for (const JournalEntry& e : entries) text += formatJournalLine(e) + "\n";
    return replaceOwnFile(file.string(), text, error);
}

// The file of an older FAX, when only the HylaFAX line kept jobs.
fs::path oldPendingPath(const fs::path& file) { return file.parent_path() / "hylafax-jobs.tsv"; }

// The old file's jobs taken into `file` (held locked), and the old file
// removed once they are there; false (said in `error`) when that fails,
// and the old file stays for the next run.
bool takeOldPending(const fs::path& file, std::string& error) {
    const fs::path old = oldPendingPath(file);
    // If old were the same path as file, its jobs would be doubled and the file then removed,
    // hence the first test. A missing old file is success: there is nothing to take.
    if (old == file || !fs::exists(fs::symlink_status(old))) return true;
    std::vector<JournalEntry> taken;
    std::vector<JournalEntry> entries;
    if (!readPending(old, taken, error) || !readPending(file, entries, error)) return false;
    entries.insert(entries.end(), taken.begin(), taken.end());
    if (!writePending(file, entries, error)) return false;
    std::error_code ec;
    fs::remove(old, ec);
    return true;
}

}  // namespace

fs::path pendingJobsPath() { return stateDirectory() / "pending-jobs.tsv"; }

// Reading, appending and writing stay under one lock: two runs noting jobs at once would otherwise
// each write back their own list, and one job would be lost. The directory is made before the lock
// is asked for, since on a first run it may not exist.
bool addPendingJob(const fs::path& file, const JournalEntry& entry, std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    FileLock lock(file);
    if (!lock.ok()) {
        error = lock.error();
        return false;
    }
    if (!takeOldPending(file, error)) return false;
    std::vector<JournalEntry> entries;
    if (!readPending(file, entries, error)) return false;
    entries.push_back(entry);
    return writePending(file, entries, error);
}

// Works on its arguments alone, with the clock passed in as now. Each note goes, in its order,
// either to done or to still, so a caller that stores still as the new pending list drops only
// jobs it has an end for.
std::vector<FinishedJob> finishedJobs(const std::vector<JournalEntry>& pending, const std::string& line,
                                      const std::vector<JobEnd>& listing, std::time_t now,
                                      std::vector<JournalEntry>& still) {
    std::vector<FinishedJob> done;
    still.clear();
    for (const JournalEntry& noted : pending) {
        if (noted.line != line) {
            still.push_back(noted);
            continue;
        }
        const JobEnd* status = nullptr;
        for (const JobEnd& end : listing) {
            // The loop runs to the end, so of two listing entries with the same id the later one
            // counts.
            if (end.id == noted.job) status = &end;
        }
        const std::string to = "job " + noted.job + " to " + (noted.name.empty() ? noted.number : noted.name) + ": ";
        FinishedJob end;
        end.entry = noted;
        // The call's own time as the server tells it, not when FAX learned of it.
        const long began = status == nullptr ? 0 : status->began > 0 ? status->began : status->lastTry;
        // The start is began when known, else lastTry, else now. A call that began at 14:50:00 and
        // took 130 seconds gets 14:52:10 as its end; without seconds the end stays empty.
        end.entry.time = began > 0 ? journalTime(static_cast<std::time_t>(began)) : journalTime(now);
        end.entry.seconds = status != nullptr ? status->seconds : 0;
        end.entry.ended = status != nullptr && status->seconds > 0
                              ? journalTime(static_cast<std::time_t>(began + status->seconds))
                              : "";
        // The entry was copied from the submission note, whose reason and report do not describe
        // the end.
        end.entry.reason.clear();
        end.entry.report.clear();
        // done is asked before failed, so a job listed as both counts as sent.
        if (status != nullptr && status->done) {
            end.entry.result = kResultSent;
            end.entry.pages = status->pagesSent;
            end.entry.announced = status->pagesTotal;
            end.message = to + "sent " + std::to_string(status->pagesSent) +
                          (status->pagesSent == 1 ? " page" : " pages") + " at " + clockOf(status->lastTry);
        } else if (status != nullptr && status->failed) {
            // faxrm's end: "Job aborted by request".
            const bool cancelled = status->reason.find("aborted by request") != std::string::npos ||
                                   status->reason.find("removed") != std::string::npos;
            end.entry.result = cancelled ? kResultCancelled : kResultFailed;
            end.entry.pages = status->pagesSent;
            end.entry.announced = status->pagesTotal;
            end.entry.reason = status->reason.empty() ? "failed" : status->reason;
            end.message = to + (cancelled ? "cancelled: " : "failed: ") + end.entry.reason;
        } else if (status == nullptr) {
            // The server has forgotten it (its done queue is emptied in time).
            end.entry.result = kResultFailed;
            end.entry.reason = "no longer on the server; how it ended is not known";
            end.message = to + end.entry.reason;
        } else {
            // Listed, but neither done nor failed: the untouched note is kept for the next run,
            // and the half-filled end is dropped.
            still.push_back(noted);
            continue;
        }
        // The pending note keeps the station expected; the end, the one heard.
        end.entry.station = status != nullptr ? status->station : std::string();
        if (!end.entry.station.empty()) end.message += "; answered as " + end.entry.station;
        // Needs both stations known and a plain Different. The result keeps its value, so a fax
        // sent to the wrong station still reads as sent, and the warning goes in front of any
        // reason already there.
        if (!noted.station.empty() && !end.entry.station.empty() &&
            compareStations(noted.station, end.entry.station, false) == StationMatch::Different) {
            const std::string words = wrongStationWords(end.entry.station, noted.station);
            end.message = "*** WRONG STATION: " + end.message + ". It was " + words + ". ***";
            end.entry.reason = "wrong station: " + words + (end.entry.reason.empty() ? "" : "; " + end.entry.reason);
        }
        done.push_back(std::move(end));
    }
    return done;
}

// The lock is held until the return, so it also covers the reports and the journal lines. An empty
// result means that no job ended, or that the lock, a read or the rewrite failed; the caller
// cannot tell these apart.
std::vector<std::string> tellFinishedJobs(const fs::path& file, const fs::path& journal, const std::string& line,
                                          const std::vector<JobEnd>& listing) {
    std::vector<std::string> messages;
    FileLock lock(file);
    if (!lock.ok()) return messages;
    std::vector<JournalEntry> pending;
    std::string error;
    if (!takeOldPending(file, error)) return messages;
    if (!readPending(file, pending, error) || pending.empty()) return messages;
    std::vector<JournalEntry> still;
    const std::vector<FinishedJob> done = finishedJobs(pending, line, listing, std::time(nullptr), still);
    if (done.empty()) return messages;
    // Forgotten first: a job is told once even if the journal cannot be written.
    if (!writePending(file, still, error)) return messages;
    const fs::path reports = journal.parent_path() / "reports";
    for (FinishedJob end : done) {
        // The end's own report, with the first page kept at the send.
        std::string noted;
        // finishedJobs has emptied the report of the end, so its name is looked up in the note
        // with the same job and line.
        for (const JournalEntry& p : pending) {
            if (p.job == end.entry.job && p.line == end.entry.line) noted = p.report;
        }
        std::optional<ReducedPage> page;
        // The page is sought under the stem of the report: "job12.pdf" loses its last four
        // characters and becomes "job12.pgm". Without a page the report is made with a null
        // pointer.
        if (noted.size() > 4) page = loadReducedPage(reports / (noted.substr(0, noted.size() - 4) + ".pgm"));
        reportForEntry(end.entry, page ? &*page : nullptr, false, reports);
        // A failed journal write adds a note but does not hold back the message: the job has
        // already left the pending file and will not come up again.
        if (!appendJournal(journal, end.entry, error))
            messages.push_back("Note: the journal was not written: " + error);
        messages.push_back(end.message);
    }
    return messages;
}

void tellFinishedJobs(FaxLine& line) {
    if (!line.keepsJobs()) return;
    const fs::path file = pendingJobsPath();
    if (fs::exists(fs::symlink_status(oldPendingPath(file)))) {
        // The lock ends with this block; the other tellFinishedJobs, called below, takes its own.
        FileLock lock(file);
        std::string error;
        if (lock.ok()) takeOldPending(file, error);
    }
    {
        std::vector<JournalEntry> pending;
        std::string error;
        if (!readPending(file, pending, error) || pending.empty()) return;
    }
    std::string error;
    std::optional<std::vector<JobEnd>> listing = line.jobEnds(error);
    if (!listing) return;
    // Kept in memory on purpose: the call below takes the ended jobs out of the file, yet their
    // numbers and names are still needed for the stations at the end.
    std::vector<JournalEntry> pending;
    if (!readPending(pendingJobsPath(), pending, error)) return;
    // The station of each noted job that ended, asked of the server once.
    for (JobEnd& end : *listing) {
        if (!end.done && !end.failed) continue;
        for (const JournalEntry& noted : pending) {
            if (noted.job == end.id && noted.line == line.journalName()) {
                // end refers into the listing, so what is set here reaches finishedJobs through
                // *listing.
                end.station = line.jobStation(end.id);
                line.jobCallTimes(end);
            }
        }
    }
    for (const std::string& message :
         tellFinishedJobs(pendingJobsPath(), journalPath(), line.journalName(), *listing)) {
        say(printable(message));
    }
    // What they taught of the stations their numbers answer with.
    for (const JobEnd& end : *listing) {
        if (end.station.empty()) continue;
        for (const JournalEntry& noted : pending) {
            // Only a job noted without an expected station teaches one, so an expectation already
            // held is not replaced by what a single call heard.
            if (noted.job != end.id || !noted.station.empty()) continue;
            const std::string now = journalTime(std::time(nullptr));
            updateStations(
                stationsPath(),
                [&](std::vector<KnownStation>& list) {
                    noteStationReached(list, noted.number, end.station, noted.name, now);
                },
                error);
        }
    }
}

}  // namespace vestral::fax
