// The journal: one line for every fax sent, received or tried, the office's
// record of its faxes. Tab-separated with a header, in
// stateDirectory()/journal.tsv, so that people read it in a pager and
// scripts with cut or awk. Lines are appended whole under a lock, one
// write each, and synced; a full file is rotated to journal.tsv.1 (and on
// to .2, .3), so the journal never grows past kJournalFiles files of
// kJournalBytes.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

inline constexpr std::size_t kJournalBytes = 1024 * 1024;
// The current file and the rotated ones behind it.
inline constexpr int kJournalFiles = 4;

struct JournalEntry {
    std::string time;       // local, "2026-12-24 16:07:21"
    std::string direction;  // "send" or "receive"
    std::string number;     // as dialled, or the calling station
    std::string name;       // the phone book's name for the number, if any
    int pages = 0;          // pages that went through
    int announced = 0;      // pages the fax had (0: not known)
    long seconds = 0;       // time on the line (or waiting for it)
    std::string line;       // "efax ttyS0", "hylafax localhost:4559", "outbox"
    std::string result;     // see the kResult names below
    std::string reason;     // why it failed, in the line's own words
    std::vector<std::string> files;
    std::string job;   // the server's job number, or the outbox job
    std::string kept;  // the copies kept for a resend (kept/NAME), or empty

    bool failed() const;
};

inline constexpr const char* kResultSent = "sent";
inline constexpr const char* kResultReceived = "received";
inline constexpr const char* kResultQueued = "queued";  // on the server, or in the outbox
inline constexpr const char* kResultFailed = "failed";
inline constexpr const char* kResultTryFailed = "try-failed";  // the server tries again
inline constexpr const char* kResultInterrupted = "interrupted";
// The run that made the call vanished during it (a kill, a crash).
inline constexpr const char* kResultMaybeSent = "interrupted, may have been sent";

// The header line (without its newline).
std::string journalHeader();
// One entry as its line, without the newline. Backslash, tab, newline and
// carriage return are written \\ \t \n \r; in the files column the names
// are joined by ';' and a ';' in a name is written \;.
std::string formatJournalLine(const JournalEntry& entry);
// Nothing for a line that is no entry (the header, a blank line).
std::optional<JournalEntry> parseJournalLine(std::string_view line);

std::filesystem::path journalPath();

// The local time now as the journal writes it.
std::string journalTime(std::time_t when);

// Appends the entry to `file` (made with its directory and header when
// missing), rotating first when the line would take the file past
// `limit`. False, with the reason, when it could not be written.
bool appendJournal(const std::filesystem::path& file, const JournalEntry& entry, std::string& error,
                   std::size_t limit = kJournalBytes);

// Every entry of `file` and its rotated files, oldest first. A missing
// journal is empty; false (and why) when one cannot be read.
bool readJournal(const std::filesystem::path& file, std::vector<JournalEntry>& entries, std::string& error);

// What FAX journal keeps: entries from `since` on ("2026-12-24", "2026-12-24
// 14:00"; empty for all) and, when `failedOnly`, the failures alone.
struct JournalFilter {
    std::string since;
    bool failedOnly = false;
};
std::vector<JournalEntry> filterJournal(const std::vector<JournalEntry>& entries, const JournalFilter& filter);

// --since's value as the journal's time text: YYYY-MM-DD, YYYY-MM-DD HH:MM,
// "today", "yesterday" or N days ("7d"); nothing (and why) otherwise.
std::optional<std::string> sinceTime(std::string_view text, std::time_t now, std::string& problem);

// An exclusive lock on `file`.lock, held while it lives: for the files
// that several FAX runs change (the journal, the jobs still to be told).
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// A fax from the journal to be sent again: its kept documents to a number.
struct Resend {
    std::string kept;        // the kept set (the journal's kept column)
    std::string dialString;  // the same number, or one typed
    std::string when;        // the journal's time of the fax, for the message
};

// Appends to journalPath(); says so when it cannot (the fax itself went).
void noteInJournal(const JournalEntry& entry);

}  // namespace vestral::fax
