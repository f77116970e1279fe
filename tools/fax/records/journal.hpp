// The journal: one line for every fax sent, received or tried, the office's
// record of its faxes. Tab-separated with a header, in
// stateDirectory()/journal.tsv, so that people read it in a pager and
// scripts with cut or awk. Lines are appended whole under a lock, one
// write each, and synced; each carries a serial number and a hash chained
// to the line before it, so that a line changed, removed or put in later
// shows. At the first line of a new month the file turns to
// journal.tsv.YYYY-MM; a month's file is removed (and said) only when it
// is older than journal.years.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

// How long a FAX run waits for another one's hold of the journal.
inline constexpr int kJournalLockWaitMs = 10000;

struct JournalEntry {
    std::string time;       // local, "2026-12-24 16:07:21": when the call began
    std::string direction;  // "send" or "receive"
    std::string number;     // as dialled, or the calling station
    std::string name;       // the phone book's name for the number, if any
    int pages = 0;          // pages that went through (sent, or received)
    int announced = 0;      // pages the fax had (0: not known)
    long seconds = 0;       // time on the line
    std::string line;       // "efax ttyS0", "hylafax localhost:4559", "outbox"
    std::string result;     // see the kResult names below
    std::string reason;     // why it failed, in the line's own words
    std::vector<std::string> files;
    std::string job;   // the server's job number, or the outbox job
    std::string kept;  // the copies kept for a resend (kept/NAME), or empty
    // The identity the other machine gave: the called station's when
    // sending, the calling station's when receiving; empty when not told.
    std::string station;
    std::string ended;   // when the call ended, as the line tells it
    std::string report;  // the transmission report (reports/NAME.pdf), or empty
    // Set when the line is written: its place in the chain and its hash.
    long serial = 0;
    std::string hash;

    bool failed() const;
    // Whether the fax waits in the outbox (no line took it yet).
    bool inOutbox() const;
};

// The line of a fax that waits in the outbox, as the journal names it.
inline constexpr const char* kOutboxLine = "outbox";

inline constexpr const char* kResultSent = "sent";
inline constexpr const char* kResultReceived = "received";
inline constexpr const char* kResultQueued = "queued";  // on the server, or in the outbox
inline constexpr const char* kResultFailed = "failed";
inline constexpr const char* kResultTryFailed = "try-failed";  // the server tries again
inline constexpr const char* kResultInterrupted = "interrupted";
// The run that made the call vanished during it (a kill, a crash).
inline constexpr const char* kResultMaybeSent = "interrupted, may have been sent";
inline constexpr const char* kResultCancelled = "cancelled";
// Received, but the line says pages may be missing or damaged.
inline constexpr const char* kResultIncomplete = "incomplete";
// Kept documents that keep.megabytes pushed out before keep.days.
inline constexpr const char* kResultDocumentsRemoved = "documents-removed";

// The header line (without its newline).
std::string journalHeader();
// One entry as its line, without the newline. Backslash, tab, newline and
// carriage return are written \\ \t \n \r; in the files column the names
// are joined by ';' and a ';' in a name is written \;. The serial and hash
// columns are the entry's own (empty hash: an unchained line).
std::string formatJournalLine(const JournalEntry& entry);
// A field's text with those escapes undone (a backslash before any other
// byte stands for that byte); the stations file writes them alike.
std::string unescapeField(std::string_view text);
// Nothing for a line that is no entry (a header, a blank line).
std::optional<JournalEntry> parseJournalLine(std::string_view line);

std::filesystem::path journalPath();

// The local time now as the journal writes it.
std::string journalTime(std::time_t when);

// How a line goes in; the defaults are a FAX run's.
struct JournalWrite {
    std::time_t now = 0;  // 0: the clock
    // Months older than this many years are removed; 0 removes none (a
    // writer that has not read journal.years must not guess it).
    int years = 0;
    int lockWaitMs = kJournalLockWaitMs;
    // What the run should tell: a month's file removed, a line kept for later.
    std::vector<std::string>* notes = nullptr;
};

// Appends the entry to `file` (made with its directory and header when
// missing), chained to the line before. When the journal stays held by
// another run (or an end signal comes while waiting), the line is kept in
// `file`.later/ and goes in with the next line written; that is a success
// with a note. False, with the reason, when it could not be kept at all.
bool appendJournal(const std::filesystem::path& file, const JournalEntry& entry, std::string& error,
                   const JournalWrite& how = {});

// The journal's files, oldest first: the numbered ones of older FAX runs,
// the months, the current file. Only those that exist.
std::vector<std::filesystem::path> journalFiles(const std::filesystem::path& file);

// Each line of the journal's files in the order written, read a piece at a
// time: `visit` gets the file, its line number (from 1), where the line
// begins in the file and its text; false from it stops. False (and why)
// when a file cannot be read.
using JournalVisit = std::function<bool(const std::filesystem::path&, std::size_t, std::uint64_t, std::string_view)>;
bool forEachJournalLine(const std::filesystem::path& file, const JournalVisit& visit, std::string& error);

// Every entry of `file` and its older files, in the order of the calls
// (their begin times; lines written at once keep their order). A missing
// journal is empty; false (and why) when one cannot be read.
bool readJournal(const std::filesystem::path& file, std::vector<JournalEntry>& entries, std::string& error);

// What FAX journal keeps: entries from `since` on and before `until`
// ("2026-12-24", "2026-12-24 14:00"; empty for no bound) and, when
// `failedOnly`, the failures alone.
struct JournalFilter {
    std::string since;
    bool failedOnly = false;
    std::string until;
};
bool keptByFilter(const JournalEntry& entry, const JournalFilter& filter);
std::vector<JournalEntry> filterJournal(const std::vector<JournalEntry>& entries, const JournalFilter& filter);

// --since's value as the journal's time text: YYYY-MM-DD, YYYY-MM-DD HH:MM,
// "today", "yesterday" or N days ("7d"); nothing (and why) otherwise.
std::optional<std::string> sinceTime(std::string_view text, std::time_t now, std::string& problem);
// --until's: the same forms, the first moment not included ("2026-12-24":
// up to the end of that day).
std::optional<std::string> untilTime(std::string_view text, std::time_t now, std::string& problem);

// An exclusive lock on `file`.lock, held while it lives: for the files
// that several FAX runs change (the journal, the jobs still to be told).
// With `waitMs` >= 0 it waits at most that long, and not at all once an end
// signal came; ok() is false then.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file, int waitMs = -1);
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

// Appends to journalPath() with the settings' journal.years; says what it
// has to (a removed month, a line kept for later) and when it cannot.
void noteInJournal(const JournalEntry& entry);
// The journal.years noteInJournal uses (read from fax.conf by the run).
void setJournalYears(int years);

// The chain: the hash of a line is SHA-256 (hex) of the previous line's
// hash, a newline, and this line's text up to its hash column.
inline constexpr const char* kChainStart = "0000000000000000000000000000000000000000000000000000000000000000";
std::string chainHash(std::string_view previous, std::string_view body);
std::string sha256Hex(std::string_view bytes);
// The SHA-256 (hex) of a file's bytes, read a piece at a time; empty and
// why when it cannot be read.
std::string sha256File(const std::filesystem::path& path, std::string& error);

// What --verify found: intact, or the first line that is not as written.
struct ChainCheck {
    bool intact = false;
    std::size_t lines = 0;      // chained lines checked
    std::size_t unchained = 0;  // lines from before the chain began
    std::string lastHash;
    long lastSerial = 0;
    std::string problem;  // "Line 7 of journal.tsv.2026-11 (serial 41) was changed."
};
ChainCheck verifyJournal(const std::filesystem::path& file);

}  // namespace vestral::fax
