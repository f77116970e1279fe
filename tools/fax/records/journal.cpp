/*
 * Keeps a tab-separated journal whose lines form a chain: a line's hash is made from the hash
 * before it and the line's own text. appendJournal does the writing under a FileLock: it turns a
 * past month's file aside, drops months that are too old, gathers lines kept aside earlier, finds
 * the chain's end and then appends all new lines at once. When the lock can't be had, the line
 * waits in its own file under the ".later" directory. Readers go through journalFiles, which fixes
 * the order of the files, and eachLine, which cuts them into lines for parseJournalLine. Times are
 * text that sorts by time, so filters and sorting compare strings.
 */
#include "fax/records/journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// A line longer than this is no line FAX wrote: it is passed over.
constexpr std::size_t kLineLimit = 1024 * 1024;
// How much of a file's end is read for the last line's hash.
constexpr std::size_t kTailBytes = 256 * 1024;

// The order is the file format. lineBody writes the fields in this order, parseJournalLine reads
// them by index, and it knows a header by the first two names. The hash must stay last, because a
// line with extra columns is read with its last field as the hash.
constexpr const char* kColumns[] = {"time",    "direction", "number", "name",   "pages",  "announced",
                                    "seconds", "line",      "result", "reason", "files",  "job",
                                    "kept",    "station",   "ended",  "report", "serial", "hash"};
constexpr std::size_t kColumnCount = std::size(kColumns);

// Keeps a field within its tab cell and an entry within its line, so readers can split on raw tabs
// and newlines. A semicolon is escaped only for the files column, where it also separates items.
void escapeInto(std::string& out, std::string_view text, bool inList) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case ';':
            out += inList ? "\\;" : ";";
            break;
        default:
            // Other control bytes would act on a terminal that shows the file.
            out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
        }
    }
}

// Splits at semicolons that have no backslash before them: "a\;b;c" gives "a;b" and "c". Empty
// text gives no items, while "a;" gives "a" and an empty one.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The backslash and the byte after it are copied as a pair and undone later by
        // unescapeField. Undoing them here would make an escaped semicolon look like a separator.
        if (text[i] == '\\' && i + 1 < text.size()) {
            item += text[i];
            item += text[++i];
        } else if (text[i] == ';') {
            items.push_back(unescapeField(item));
            item.clear();
        } else {
            item += text[i];
        }
        any = true;
    }
    if (any) items.push_back(unescapeField(item));
    return items;
}

// Anything but plain digits gives 0, so a damaged count doesn't cost the whole line. The test
// comes before the multiplication, which keeps n at 1000009 or less and far from overflow.
int number(const std::string& text) {
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || n > 100000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Returns 0 for "no serial", which lastInFile takes as a line outside the chain. Fifteen digits
// fit a 64-bit long, so the sum can't overflow.
long serialOf(const std::string& text) {
    if (text.empty() || text.size() > 15) return 0;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads errno when called, so it has to come before a close or any other call that may change it.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool isHash(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "2026-12": a month's file; "2026-12.2" should a month's name be taken.
bool monthSuffix(std::string_view s) {
    // The length is tested first, so the iterators never run past the end of a short name.
    const auto digits = [&](std::size_t from, std::size_t count) {
        return from + count <= s.size() && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from),
                                                       s.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    };
    if (s.size() < 7 || !digits(0, 4) || s[4] != '-' || !digits(5, 2)) return false;
    return s.size() == 7 || (s[7] == '.' && s.size() > 8 && s.size() < 12 && digits(8, s.size() - 8));
}

// Counts months from year 0, so that months can be compared and subtracted across years. December
// 2026 is 2026 * 12 + 11 = 24323, and monthName turns 24323 back into "2026-12".
int monthIndex(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return (local.tm_year + 1900) * 12 + local.tm_mon;
}

std::string monthName(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", index / 12, index % 12 + 1);
    return text;
}

// Neither ".later" nor ".removed" has the form of a month or a single digit, so journalFiles
// doesn't take these names for journal files.
fs::path laterDirectory(const fs::path& file) { return fs::path(file.string() + ".later"); }
fs::path removedRecord(const fs::path& file) { return fs::path(file.string() + ".removed"); }

// Reads a file a piece at a time and hands on each whole line; a last line
// without its newline is one still being written and is left out.
bool eachLine(const fs::path& path, const std::function<bool(std::size_t, std::uint64_t, std::string_view)>& visit,
              std::string& error) {
    const int fd = openRegularFile(path.string(), error);
    if (fd < 0) {
        error = path.string() + ": " + error;
        return false;
    }
    // Holds the start of a line that runs over from one chunk to the next.
    std::string pending;
    std::vector<char> buffer(64 * 1024);
    std::size_t number = 0;
    // Where the chunk and the line being read begin in the file.
    std::uint64_t at = 0;
    std::uint64_t lineStart = 0;
    bool skipping = false;
    bool going = true;
    while (going) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errnoText(path.string());
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        while (going && !chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            if (newline == std::string_view::npos) {
                // Memory stays bounded here: once the unfinished part of a line passes the limit
                // it is dropped, and `skipping` lasts until that line's newline turns up.
                if (!skipping) pending.append(chunk);
                if (pending.size() > kLineLimit) {
                    pending.clear();
                    skipping = true;
                }
                at += chunk.size();
                break;
            }
            // Lines passed over for their length are counted too, so the numbers handed on match
            // the lines of the file.
            ++number;
            if (!skipping) {
                pending.append(chunk.substr(0, newline));
                going = visit(number, lineStart, pending);
            }
            pending.clear();
            skipping = false;
            // `at` is now just past the newline, which is where the next line begins. For
            // "ab\ncd\n" the visitor gets offsets 0 and 3.
            at += newline + 1;
            lineStart = at;
            chunk.remove_prefix(newline + 1);
        }
    }
    ::close(fd);
    // A visitor that stops early also ends here with true; false means only that the file couldn't
    // be opened or read.
    return true;
}

// The defaults describe an empty chain. The first line added to it gets serial 1 and a hash built
// on kChainStart.
struct ChainEnd {
    long serial = 0;
    std::string hash = kChainStart;
};

// The serial and hash of the last chained line among the last bytes of
// `path`; nothing when there is none there.
std::optional<ChainEnd> lastInFile(const fs::path& path, bool& wholeFileRead) {
    // Tells the caller how to take an empty result: with true the whole file holds no chained
    // line, with false there may be one that wasn't seen.
    wholeFileRead = false;
    std::string error;
    const int fd = openRegularFile(path.string(), error);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t from = size > kTailBytes ? size - kTailBytes : 0;
    std::string bytes(size - from, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(from));
    ::close(fd);
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    wholeFileRead = from == 0;
    std::size_t end = bytes.size();
    // Walks back from the end, a line at a time. For "A\nB\n" the first piece is the empty one
    // after the last newline, which doesn't parse, and the next is "B". The loop's test keeps end
    // - 1 from wrapping below zero.
    while (end > 0) {
        const std::size_t start = bytes.rfind('\n', end - 1);
        const std::size_t begin = start == std::string::npos ? 0 : start + 1;
        if (start == std::string::npos && from > 0) break;  // cut by the tail's start
        // Lines without a serial or a full hash are passed over. A last line cut within its hash
        // fails isHash, so the chain goes on from the line before it.
        if (const auto e = parseJournalLine(std::string_view(bytes).substr(begin, end - begin));
            e && isHash(e->hash) && e->serial > 0) {
            return ChainEnd{e->serial, e->hash};
        }
        if (start == std::string::npos) break;
        end = start;
    }
    return std::nullopt;
}

// Where the chain stands: its last line, else the last file removed.
ChainEnd chainEnd(const fs::path& file) {
    const std::vector<fs::path> files = journalFiles(file);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        // Waiting lines have no serial or hash until appendJournal puts them into the chain, so
        // they can't tell where it stands.
        if (it->parent_path() == laterDirectory(file)) continue;
        bool whole = false;
        if (const std::optional<ChainEnd> end = lastInFile(*it, whole)) return *end;
        // Older files are asked only when this one was read whole and has no chained line.
        // Otherwise the chain begins anew at serial 1, since going on from an older file could
        // repeat serials already used here.
        if (!whole) return {};
    }
    std::string bytes;
    std::string error;
    ChainEnd end;
    if (readRegularFile(removedRecord(file).string(), kLineLimit, bytes, error)) {
        // A record line holds the removed file's name, its last serial, its last hash and the
        // time, with tabs between. The loop goes on to the end, so the last well-formed line wins,
        // which is the file removed most recently.
        std::size_t start = 0;
        while (start < bytes.size()) {
            const std::size_t nl = bytes.find('\n', start);
            const std::string line = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            const std::size_t a = line.find('\t');
            const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
            const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
            if (c != std::string::npos && isHash(line.substr(b + 1, c - b - 1))) {
                end.serial = serialOf(line.substr(a + 1, b - a - 1));
                end.hash = line.substr(b + 1, c - b - 1);
            }
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    return end;
}

// The current file, when it was last written in an earlier month, becomes
// that month's file.
bool turnMonth(const fs::path& file, std::time_t now, std::string& error) {
    struct stat st {};
    // With no file, an empty one or something that isn't a regular file there is nothing to turn.
    // lstat looks at the name itself and doesn't follow a symlink.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
    // The month comes from the modification time, which appendJournal sets to its own `now` after
    // a write. Both sides of the comparison thus use the same clock, even when the caller supplied
    // the time.
    const int month = monthIndex(st.st_mtime);
    if (month >= monthIndex(now)) return true;
    fs::path target = fs::path(file.string() + "." + monthName(month));
    // Tries "2026-12", then "2026-12.2" and so on up to ".99". If all are taken, link fails
    // because the name exists; unlike rename it can't overwrite a month already there.
    for (int n = 2; fs::exists(fs::symlink_status(target)) && n < 100; ++n) {
        target = fs::path(file.string() + "." + monthName(month) + "." + std::to_string(n));
    }
    // A hard link, then the name gone: never a moment without the lines.
    if (::link(file.c_str(), target.c_str()) != 0 || ::unlink(file.c_str()) != 0) {
        error = errnoText(target.string());
        return false;
    }
    return true;
}

// Months older than `years` go, each said, the chain's place noted first.
void removeOldMonths(const fs::path& file, std::time_t now, int years, std::vector<std::string>* notes) {
    if (years <= 0) return;
    // With years = 1 in March 2026, `last` is March 2025: the file of February 2025 goes and that
    // of March 2025 stays.
    const int last = monthIndex(now) - years * 12;
    for (const fs::path& path : journalFiles(file)) {
        const std::string name = path.filename().string();
        const std::string prefix = file.filename().string() + ".";
        // journalFiles also lists the current file, numbered files and waiting lines. Only month
        // files lying beside the journal get past this test and the next.
        if (path.parent_path() != file.parent_path() || !name.starts_with(prefix)) continue;
        const std::string suffix = name.substr(prefix.size());
        if (!monthSuffix(suffix)) continue;
        const int month = std::stoi(suffix.substr(0, 4)) * 12 + std::stoi(suffix.substr(5, 2)) - 1;
        if (month + 1 > last) continue;
        bool whole = false;
        const std::optional<ChainEnd> end = lastInFile(path, whole);
        if (end) {
            const std::string line =
                name + "\t" + std::to_string(end->serial) + "\t" + end->hash + "\t" + journalTime(now) + "\n";
            const int fd = ::open(removedRecord(file).c_str(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
            std::string error;
            // The note must be on disk before the file goes, or a crash could lose the chain's
            // place. journalFiles puts earlier months first, so the last note written belongs to
            // the newest month removed, and that is the one chainEnd uses.
            const bool noted = fd >= 0 && writeAll(fd, line.data(), line.size(), error) && ::fdatasync(fd) == 0;
            if (fd >= 0) ::close(fd);
            // Without the note the chain could not be followed past the gap.
            if (!noted) continue;
        }
        // With the error_code a failed removal becomes a note to the user rather than an
        // exception, and the entry is still written.
        std::error_code ec;
        fs::remove(path, ec);
        if (notes != nullptr) {
            notes->push_back(ec ? "cannot remove " + path.string() + ", older than journal.years (" +
                                      std::to_string(years) + "): " + ec.message()
                                : "removed the journal of " + suffix.substr(0, 7) + " (" + path.string() +
                                      "): older than journal.years (" + std::to_string(years) + ").");
        }
    }
}

// A line kept aside while the journal was held, to go in with the next.
bool keepForLater(const fs::path& file, const JournalEntry& entry, fs::path& where, std::string& error) {
    const fs::path dir = laterDirectory(file);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errnoText(dir.string());
        return false;
    }
    // A line's place in the chain can be known only under the lock, so serial and hash are left
    // out here and given by appendJournal when it takes the line in.
    JournalEntry plain = entry;
    plain.serial = 0;
    plain.hash.clear();
    const std::string text = formatJournalLine(plain) + "\n";
    // This runs without the lock, so other runs may be writing here too. Time, process id and this
    // counter keep the names apart, and O_EXCL turns a clash into another try instead of an
    // overwritten line.
    static int made = 0;
    for (int n = 0; n < 100; ++n) {
        where = dir / (std::to_string(std::time(nullptr)) + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++made) + ".tsv");
        const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        const bool ok = writeAll(fd, text.data(), text.size(), error) && ::fdatasync(fd) == 0;
        ::close(fd);
        // A file that wasn't fully written is taken away, so that a line reported as not kept
        // doesn't enter the journal later.
        if (!ok) ::unlink(where.c_str());
        return ok;
    }
    error = errnoText(dir.string());
    return false;
}

struct LaterLine {
    fs::path from;
    JournalEntry entry;
};

// Reads the waiting lines along with the file each came from, so appendJournal can delete exactly
// those it has written. A file another run is still writing has no newline yet, gives no line and
// is therefore left in place.
std::vector<LaterLine> laterLines(const fs::path& file) {
    std::vector<LaterLine> lines;
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(laterDirectory(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) names.push_back(it->path());
    }
    // Names begin with the time in seconds, so older lines come first. Within one second the order
    // is that of the process id and counter as text.
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        std::string error;
        eachLine(
            name,
            [&](std::size_t, std::uint64_t, std::string_view text) {
                if (auto e = parseJournalLine(text)) lines.push_back({name, std::move(*e)});
                return true;
            },
            error);
    }
    return lines;
}

}  // namespace

// Undoes escapeInto pair by pair from the left, so an escaped backslash followed by "t" stays a
// backslash and a "t" and doesn't become a tab. After a backslash any letter but t, n and r stands
// for itself, and a lone backslash at the end is kept.
std::string unescapeField(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

FileLock::FileLock(const fs::path& file, int waitMs) {
    // The lock is on a file beside the journal because turnMonth takes the journal's name away and
    // a new file follows. A lock on the journal itself would stay with the old file, and a second
    // run could lock the new one.
    const std::string name = file.string() + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        error_ = errnoText(name);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // A negative wait blocks until the lock is free. Otherwise the call returns at once and is
        // tried again about every 20 ms until the deadline; a wait of 0 means a single try.
        if (::flock(fd_, waitMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return;
        const int why = errno;
        if (why != EINTR && why != EWOULDBLOCK) {
            error_ = errnoText(name);
            break;
        }
        // In the blocking case only a signal leads here, and the wait simply starts again without
        // asking interrupted().
        if (waitMs < 0) continue;
        if (interrupted()) {
            error_ = "an end signal came while another FAX run held it";
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = "another FAX run held it for " + std::to_string(waitMs / 1000) +
                     (waitMs / 1000 == 1 ? " second" : " seconds");
            break;
        }
        // A signal ends the sleep at once.
        const timespec step{0, 20 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
    ::close(fd_);
    // Marks the lock as not held, and keeps the destructor from closing a descriptor number that
    // may by then belong to another file.
    fd_ = -1;
}

// Closing the descriptor gives up the lock. The ".lock" file stays: if it were deleted, two runs
// could hold locks on different files of the same name.
FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool JournalEntry::inOutbox() const { return line == kOutboxLine; }

bool JournalEntry::failed() const {
    return result == kResultFailed || result == kResultTryFailed || result == kResultInterrupted ||
           result == kResultCancelled || result == kResultIncomplete || result == kResultMaybeSent;
}

std::string journalHeader() {
    std::string out;
    for (const char* column : kColumns) out += (out.empty() ? "" : "\t") + std::string(column);
    return out;
}

namespace {

// The line up to its hash column: what the hash covers.
std::string lineBody(const JournalEntry& e) {
    // These exact bytes go into the hash, so a change in field order or escaping gives a different
    // hash for the same entry.
    std::string out;
    escapeInto(out, e.time, false);
    for (const std::string& text : {e.direction, e.number, e.name, std::to_string(e.pages), std::to_string(e.announced),
                                    std::to_string(e.seconds), e.line, e.result, e.reason}) {
        out += '\t';
        escapeInto(out, text, false);
    }
    out += '\t';
    for (std::size_t i = 0; i < e.files.size(); ++i) {
        if (i > 0) out += ';';
        escapeInto(out, e.files[i], true);
    }
    for (const std::string& text : {e.job, e.kept, e.station, e.ended, e.report}) {
        out += '\t';
        escapeInto(out, text, false);
    }
    out += '\t';
    // Serial 0 is written as an empty field, which serialOf reads back as 0.
    if (e.serial > 0) out += std::to_string(e.serial);
    return out;
}

}  // namespace

// The tab is written even without a valid hash, so the line keeps its full number of columns and
// the serial isn't read as a hash.
std::string formatJournalLine(const JournalEntry& e) { return lineBody(e) + "\t" + (isHash(e.hash) ? e.hash : ""); }

std::optional<JournalEntry> parseJournalLine(std::string_view line) {
    // Lets a file with CRLF line ends be read; the CR would otherwise stick to the hash and make
    // isHash fail.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A header from any FAX, with fewer columns or more, is no entry.
    if (line.empty() || line.starts_with("time\tdirection\t")) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        // A raw tab is always a separator here, since escapeInto writes one inside a field as a
        // backslash and "t".
        const std::size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A line from a later FAX with more columns still reads (its hash is the
    // last); missing ones are empty.
    const std::string hash = fields.size() >= kColumnCount ? fields.back() : std::string();
    // Padding makes the indices below valid for a short line. One with 10 fields reads with no
    // files, serial 0 and an empty hash, so lastInFile passes it over. The max keeps resize from
    // cutting extra columns.
    fields.resize(std::max(fields.size(), kColumnCount));
    JournalEntry e;
    e.time = unescapeField(fields[0]);
    e.direction = unescapeField(fields[1]);
    e.number = unescapeField(fields[2]);
    e.name = unescapeField(fields[3]);
    e.pages = number(fields[4]);
    e.announced = number(fields[5]);
    e.seconds = number(fields[6]);
    e.line = unescapeField(fields[7]);
    e.result = unescapeField(fields[8]);
    e.reason = unescapeField(fields[9]);
    e.files = splitList(fields[10]);
    e.job = unescapeField(fields[11]);
    e.kept = unescapeField(fields[12]);
    e.station = unescapeField(fields[13]);
    e.ended = unescapeField(fields[14]);
    e.report = unescapeField(fields[15]);
    e.serial = serialOf(fields[16]);
    e.hash = hash;
    return e;
}

fs::path journalPath() { return stateDirectory() / "journal.tsv"; }

// Local time at fixed width with the largest unit first, so comparing two such texts as strings
// compares the times. readJournal and keptByFilter depend on this.
std::string journalTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Lists files from oldest to newest: numbered ones from .9 down to .1, then months, the current
// file and the waiting lines. chainEnd walks this list backwards and removeOldMonths forwards, so
// both rely on the order.
std::vector<fs::path> journalFiles(const fs::path& file) {
    std::vector<fs::path> files;
    std::vector<fs::path> months;
    std::vector<std::pair<int, fs::path>> numbered;
    const std::string prefix = file.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string suffix = name.substr(prefix.size());
        if (monthSuffix(suffix)) {
            months.push_back(it->path());
        } else if (suffix.size() == 1 && suffix[0] >= '1' && suffix[0] <= '9') {
            numbered.emplace_back(suffix[0] - '0', it->path());
        }
    }
    // The numbered files of older runs: .1 the newest of them.
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [n, path] : numbered) files.push_back(std::move(path));
    // As text, "2026-12" comes before "2026-12.2", and both before "2027-01".
    std::sort(months.begin(), months.end());
    files.insert(files.end(), months.begin(), months.end());
    if (fs::exists(fs::symlink_status(file, ec))) files.push_back(file);
    std::vector<fs::path> later;
    for (fs::directory_iterator it(laterDirectory(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) later.push_back(it->path());
    }
    // Waiting lines come last, so readers see them before they are part of the chain.
    std::sort(later.begin(), later.end());
    files.insert(files.end(), later.begin(), later.end());
    return files;
}

bool appendJournal(const fs::path& file, const JournalEntry& entry, std::string& error, const JournalWrite& how) {
    const std::time_t now = how.now != 0 ? how.now : std::time(nullptr);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        error = file.parent_path().string() + ": " + ec.message();
        return false;
    }
    // Held until return. Everything below, from turning the month to deleting the waiting files,
    // counts on no other run changing the journal meanwhile.
    FileLock lock(file, how.lockWaitMs);
    if (!lock.ok()) {
        fs::path where;
        std::string why;
        if (!keepForLater(file, entry, where, why)) {
            error = lock.error() + "; nor can the line be kept for later: " + why;
            return false;
        }
        if (how.notes != nullptr) {
            how.notes->push_back("the journal " + file.string() + " was not free (" + lock.error() +
                                 "); this line waits in " + where.string() +
                                 " and goes into the journal with the next line written.");
        }
        // A line kept aside counts as written: the caller gets true, and only the note tells of
        // the delay.
        return true;
    }
    // The order matters. The month turns first, so the new line starts a fresh file. Old months go
    // before chainEnd runs, which then finds the chain's place in the files left or in the
    // ".removed" record.
    if (!turnMonth(file, now, error)) return false;
    removeOldMonths(file, now, how.years, how.notes);
    const std::vector<LaterLine> later = laterLines(file);
    ChainEnd chain = chainEnd(file);
    // O_NONBLOCK: a FIFO put at the name must not hang the run.
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = errnoText(file.string());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = file.string() + ": not a regular file";
        ::close(fd);
        return false;
    }
    std::string text;
    // The file is new, empty or was just turned aside by turnMonth, so it needs its header first.
    if (st.st_size == 0) {
        text = journalHeader() + "\n";
    } else {
        // A line cut short (a full disk, a crash) is closed, so that this
        // one is not read as its end.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text = "\n";
    }
    // Carries the chain on in memory. The serial is set before lineBody runs because the hash
    // covers it. With the chain at serial 41, two waiting lines get 42 and 43 and the new entry
    // 44.
    const auto add = [&](JournalEntry e) {
        e.serial = ++chain.serial;
        e.hash.clear();
        e.hash = chainHash(chain.hash, lineBody(e));
        chain.hash = e.hash;
        text += formatJournalLine(e) + "\n";
    };
    for (const LaterLine& waiting : later) add(waiting.entry);
    add(entry);
    // Header and lines in one write: a reader never sees half of either.
    bool ok = writeAll(fd, text.data(), text.size(), error);
    // st_size was taken under the lock, so cutting the file back to it removes just what this call
    // wrote and leaves earlier lines whole.
    if (!ok) {
        error = file.string() + ": " + error;
        // Nothing half written stays behind.
        if (::ftruncate(fd, st.st_size) != 0) error += " (and the part written could not be taken back)";
    }
    if (ok && ::fdatasync(fd) != 0) {
        error = errnoText(file.string());
        ok = false;
    }
    if (ok) {
        // Sets the modification time to the `now` used above, from which turnMonth later tells the
        // file's month.
        const timespec times[2] = {{now, 0}, {now, 0}};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && ok) {
        error = errnoText(file.string());
        ok = false;
    }
    // The waiting files go only after the journal is synced and closed. If the run dies in
    // between, their lines may be added a second time, but they aren't lost.
    if (ok) {
        for (const LaterLine& waiting : later) ::unlink(waiting.from.c_str());
    }
    return ok;
}

bool forEachJournalLine(const fs::path& file, const JournalVisit& visit, std::string& error) {
    // eachLine returns true both at a file's end and when the visitor stops, so the stop is
    // remembered here to keep the next file from being opened.
    bool going = true;
    for (const fs::path& path : journalFiles(file)) {
        if (!going) break;
        if (!eachLine(
                path,
                [&](std::size_t number, std::uint64_t offset, std::string_view line) {
                    going = visit(path, number, offset, line);
                    return going;
                },
                error)) {
            return false;
        }
    }
    return true;
}

// On failure the entries read so far are still there, in order, together with false.
bool readJournal(const fs::path& file, std::vector<JournalEntry>& entries, std::string& error) {
    entries.clear();
    const bool ok = forEachJournalLine(
        file,
        [&](const fs::path&, std::size_t, std::uint64_t, std::string_view line) {
            if (auto entry = parseJournalLine(line)) entries.push_back(std::move(*entry));
            return true;
        },
        error);
    // The sort puts waiting lines where their time belongs. Being stable, it leaves entries of the
    // same second in file order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.time < b.time; });
    return ok;
}

// `since` is included and `until` is not. A bare date works as midnight, because a text sorts
// before any longer one that begins with it: "2026-03-01" is less than "2026-03-01 00:00:00".
bool keptByFilter(const JournalEntry& e, const JournalFilter& filter) {
    if (!filter.since.empty() && e.time < filter.since) return false;
    if (!filter.until.empty() && e.time >= filter.until) return false;
    return !filter.failedOnly || e.failed();
}

std::vector<JournalEntry> filterJournal(const std::vector<JournalEntry>& entries, const JournalFilter& filter) {
    std::vector<JournalEntry> kept;
    for (const JournalEntry& e : entries) {
        if (keptByFilter(e, filter)) kept.push_back(e);
    }
    return kept;
}

// Returns a day or a day with its minute, meant for comparison with the start of an entry's time.
std::optional<std::string> sinceTime(std::string_view text, std::time_t now, std::string& problem) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (from + count > text.size()) return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // Counts calendar days rather than spans of 24 hours, so a clock change doesn't shift the
    // result. mktime carries days below 1 into the month before: 3 March 2026 less 7 gives day -4,
    // which is 24 February.
    const auto daysBack = [&](long days) {
        std::tm local{};
        ::localtime_r(&now, &local);
        local.tm_mday -= static_cast<int>(days);
        local.tm_hour = 0;
        local.tm_min = 0;
        local.tm_sec = 0;
        local.tm_isdst = -1;
        return journalTime(std::mktime(&local)).substr(0, 10);
    };
    if (text == "today") return daysBack(0);
    if (text == "yesterday") return daysBack(1);
    if (text.size() >= 2 && text.size() <= 5 && text.back() == 'd' && digits(0, text.size() - 1)) {
        return daysBack(std::stol(std::string(text.substr(0, text.size() - 1))));
    }
    const auto number = [&](std::size_t from, std::size_t count) {
        return std::stoi(std::string(text.substr(from, count)));
    };
    // A day the calendar has: 2026-02-30 would match nothing, silently.
    const auto realDay = [&] {
        // mktime turns 30 February into a day in March, and the difference from `asked` shows it.
        // Noon keeps a clock change from moving the day.
        std::tm day{};
        day.tm_year = number(0, 4) - 1900;
        day.tm_mon = number(5, 2) - 1;
        day.tm_mday = number(8, 2);
        day.tm_hour = 12;
        day.tm_isdst = -1;
        const std::tm asked = day;
        std::mktime(&day);
        return asked.tm_mon >= 0 && asked.tm_mon < 12 && day.tm_mon == asked.tm_mon && day.tm_mday == asked.tm_mday;
    };
    // realDay comes last because its stoi calls would throw on anything but digits; the tests
    // before it rule that out.
    const bool date = text.size() >= 10 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
                      digits(8, 2) && realDay();
    if (date && text.size() == 10) return std::string(text);
    if (date && text.size() == 16 && (text[10] == ' ' || text[10] == 'T') && digits(11, 2) && text[13] == ':' &&
        digits(14, 2) && number(11, 2) < 24 && number(14, 2) < 60) {
        std::string out(text);
        // Entry times have a space here. A "T" left in place would sort after it and shut out
        // entries of that same day.
        out[10] = ' ';
        return out;
    }
    problem = "\"" + std::string(text) +
              "\" is not a time to start from: give YYYY-MM-DD, \"YYYY-MM-DD HH:MM\", today, yesterday or a number "
              "of days such as 7d.";
    return std::nullopt;
}

std::optional<std::string> untilTime(std::string_view text, std::time_t now, std::string& problem) {
    std::optional<std::string> from = sinceTime(text, now, problem);
    if (!from) {
        if (const std::size_t at = problem.find("is not a time to start from"); at != std::string::npos) {
            // 27 is the length of the phrase searched for, so it and the wording in sinceTime have
            // to change together.
            problem.replace(at, 27, "is not a time to end at");
        }
        return std::nullopt;
    }
    // The first moment after the day or minute named.
    std::tm local{};
    local.tm_year = std::stoi(from->substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(from->substr(5, 2)) - 1;
    local.tm_mday = std::stoi(from->substr(8, 2));
    local.tm_isdst = -1;
    const bool day = from->size() == 10;
    // keptByFilter leaves out the end itself, so moving one step on takes in the whole day or
    // minute named. mktime does the carrying: 2026-12-31 becomes 2027-01-01, and 23:59 becomes
    // 00:00 of the next day.
    if (day) {
        local.tm_mday += 1;
    } else {
        local.tm_hour = std::stoi(from->substr(11, 2));
        local.tm_min = std::stoi(from->substr(14, 2)) + 1;
    }
    const std::string next = journalTime(std::mktime(&local));
    return day ? next.substr(0, 10) : next.substr(0, 16);
}

// A journal that can't be written is only reported, and the caller learns nothing of it from this
// call.
void noteInJournal(const JournalEntry& entry) {
    std::string error;
    std::vector<std::string> notes;
    JournalWrite how;
    // The office's journal.years is all that is wanted here: no line's rows.
    how.years = journalYears(loadFaxSettings(settingsPath(), {}).settings);
    how.notes = &notes;
    const bool ok = appendJournal(journalPath(), entry, error, how);
    // Notes are said even when the write failed, since old months may already have been removed by
    // then.
    for (const std::string& note : notes) say("Note: " + printable(note));
    if (!ok) say("Note: the journal was not written: " + printable(error) + ".");
}

}  // namespace vestral::fax
