/*
 * Keeps the list of received faxes as tab-separated text in inbox.tsv, with each fax's TIFF beside
 * it under faxes/. A change enters through add() or change() (setState() builds on the latter),
 * and both run a callback inside locked(). That takes the lock, reads the file afresh, lets the
 * callback edit the entries in memory and rewrites the file when the callback asks for it. read()
 * works without the lock because the list is replaced by a rename. Lines that do not parse as a
 * fax travel along as raw text, so a rewrite does not lose them.
 */
#include "fax/records/inbox.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "fax/base/safe_files.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInboxLimit = 32 * 1024 * 1024;
// The order here is the file format: parseLine() reads cells by these positions and
// formatInboxLine() writes them in the same order, so a new column must be added in all three
// places.
constexpr const char* kColumns[] = {"id",        "received",   "source",   "remote",   "pages", "station",
                                    "name",      "file",       "state",    "by",       "at",    "mailed",
                                    "mailed_to", "mail_error", "reminded", "cut_short"};
constexpr std::size_t kColumnCount = std::size(kColumns);

// A field never holds the file's separators, nor other control characters.
std::string field(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
        // negative, count as below 0x20 and turn into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    // A line with fewer cells is filled up with empty ones, so that parseLine() can index up to
    // c[15] without a check.
    cells.resize(std::max(cells.size(), kColumnCount));
    return cells;
}

InboxEntry parseLine(const std::string& line) {
    const std::vector<std::string> c = splitTabs(line);
    InboxEntry e;
    e.id = c[0];
    e.received = c[1];
    e.source = c[2];
    e.remote = c[3];
    e.pages = std::atoi(c[4].c_str());
    e.station = c[5];
    e.name = c[6];
    e.file = c[7];
    // An empty state reads as new, so a line that stops after its file name is still a usable
    // entry.
    e.state = c[8].empty() ? kInboxNew : c[8];
    e.by = c[9];
    e.at = c[10];
    e.mailed = c[11];
    e.mailedTo = c[12];
    e.mailError = c[13];
    e.reminded = c[14];
    e.cutShort = c[15];
    return e;
}

std::string digitsOf(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A line FAX never wrote as a fax (an edit by hand, a cut write of some
// other program) has no number, no time or no file: it is no fax to mail
// or list, but kept as it stands for whoever wrote it.
bool isEntry(const InboxEntry& e) { return allDigits(e.id) && !e.received.empty() && !e.file.empty(); }

// The list in memory, split so that callers see faxes alone while writeAll() can still put back
// the rest. stray and strayLine run in parallel.
struct InboxFile {
    std::vector<InboxEntry> entries;
    std::vector<std::string> stray;      // the lines that are no entry, as read
    std::vector<std::size_t> strayLine;  // and their line numbers
};

void parseAll(const std::string& bytes, InboxFile& file) {
    std::size_t start = 0;
    std::size_t number = 0;
    bool header = true;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        // When the last line has no newline, end is the size of the text, so this steps past it
        // and ends the loop.
        start = end + 1;
        // Counted before the header and empty lines are skipped, so the numbers match what an
        // editor shows: header, fax, empty line, stray gives the stray number 4.
        ++number;
        if (header) {
            header = false;
            // The header is recognised on the first line alone. A first line that does not begin
            // with "id" and a tab is parsed like the others, so a file without a header loses no
            // fax.
            if (line.rfind("id\t", 0) == 0) continue;
        }
        if (line.empty()) continue;
        InboxEntry entry = parseLine(line);
        if (isEntry(entry)) {
            file.entries.push_back(std::move(entry));
        } else {
            file.stray.push_back(line);
            file.strayLine.push_back(number);
        }
    }
}

// Syncing the directory makes the rename itself last through a power failure; syncing the file
// covers just its contents. EINVAL passes, as some file systems cannot sync a directory.
bool syncDirectory(const fs::path& dir, std::string& error) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok) error = dir.string() + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

// The whole file anew beside the old one, synced, then renamed over it.
bool writeAll(const fs::path& dir, const InboxFile& file, std::string& error) {
    std::string bytes = inboxHeader() + "\n";
    for (const InboxEntry& e : file.entries) bytes += formatInboxLine(e) + "\n";
    // Stray lines go after the entries, so a rewrite can change their line numbers; their text
    // stays as it was read.
    for (const std::string& line : file.stray) bytes += line + "\n";
    // The temporary file has to be in the same directory, since rename() replaces a file in one
    // step only within one file system.
    std::string temp = (dir / "inbox.tsv.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    // Shared by the office: the directory's users as their umask lets them.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp() creates the file for its owner alone, so the mode is widened before the rename: a
    // umask of 022 gives 0644, one of 002 gives 0664. The qualified name selects the function that
    // writes bytes to a descriptor, not this one.
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && fax::writeAll(fd, bytes.data(), bytes.size(), error);
    if (ok && ::fdatasync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // close() can report a write error that came late, so it counts as a failure too, but an
    // earlier error keeps its message.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), (dir / "inbox.tsv").c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = (dir / "inbox.tsv").string() + ": " + error;
        return false;
    }
    return syncDirectory(dir, error);
}

bool readFile(const fs::path& path, InboxFile& file, std::string& error) {
    file = {};
    struct stat st {};
    // Just a path that does not exist counts as an empty inbox. Other failures must be errors, or
    // the next change would write a new list over one that could not be read. lstat() sees a
    // dangling link as present, so that is not taken for an empty inbox either.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    std::string bytes;
    if (!readRegularFile(path.string(), kInboxLimit, bytes, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    parseAll(bytes, file);
    return true;
}

}  // namespace

std::string callerOf(const InboxEntry& e) {
    // Three digits or more make the identity a number, shown as it is: "+1 555 123 4567" has
    // eleven. "Head Office" has none and is put in quotes, unless a name was found, which goes
    // first unquoted.
    const bool number = digitsOf(e.station).size() >= 3;
    if (!e.name.empty()) return e.name + (e.station.empty() ? "" : ", " + e.station);
    if (!e.station.empty()) return number ? e.station : "\"" + e.station + "\"";
    return "unknown caller";
}

std::string inboxHeader() {
    std::string out;
    for (const char* c : kColumns) out += (out.empty() ? "" : "\t") + std::string(c);
    return out;
}

std::string formatInboxLine(const InboxEntry& e) {
    const std::string cells[] = {e.id,      e.received, e.source,   e.remote,    std::to_string(e.pages),
                                 e.station, e.name,     e.file,     e.state,     e.by,
                                 e.at,      e.mailed,   e.mailedTo, e.mailError, e.reminded,
                                 e.cutShort};
    std::string out;
    // Each cell passes through field(), so a tab or newline in a caller's name cannot shift the
    // columns or split the entry.
    for (std::size_t i = 0; i < std::size(cells); ++i) out += (i == 0 ? "" : "\t") + field(cells[i]);
    return out;
}

Inbox::Inbox(fs::path dir, std::chrono::milliseconds patience) : dir_(std::move(dir)), patience_(patience) {}

// Just the last part of the stored name is used: "a/b.tif" in the file column leads to
// faxes/b.tif.
fs::path Inbox::faxPath(const InboxEntry& entry) const { return dir_ / "faxes" / fs::path(entry.file).filename(); }

bool Inbox::read(std::vector<InboxEntry>& entries, std::string& error, std::vector<std::size_t>* strayLines) const {
    // The file is only ever replaced whole: a read needs no lock.
    InboxFile file;
    const bool ok = readFile(dir_ / "inbox.tsv", file, error);
    // After a failed read this leaves the caller's list empty, so the return value has to tell a
    // failure from an empty inbox.
    entries = std::move(file.entries);
    if (strayLines != nullptr) *strayLines = std::move(file.strayLine);
    return ok;
}

bool Inbox::holds(const std::vector<InboxEntry>& entries, const std::string& source, const std::string& remote) const {
    for (const InboxEntry& e : entries) {
        if (e.source == source && e.remote == remote) return true;
    }
    return false;
}

std::string Inbox::scratchName(const std::string& hint, std::string& error) const {
    std::error_code ec;
    fs::create_directories(dir_ / "faxes", ec);
    if (ec) {
        error = (dir_ / "faxes").string() + ": " + ec.message();
        return {};
    }
    std::string leaf;
    // Each byte other than a letter or digit becomes "_", so "recvq/fax1.tif" gives
    // "recvq_fax1_tif" and no slash reaches the path. The process number keeps two programs
    // fetching the same fax apart; one process gets the same name again for the same hint.
    for (const char c : hint) leaf += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return (dir_ / "faxes" / (".incoming-" + std::to_string(::getpid()) + "-" + leaf.substr(0, 40))).string();
}

// Runs `work` on a fresh copy of the list under the exclusive lock. The file is written when
// `work` returns true and has set its second argument; returning true without setting it is a
// success that changes nothing.
bool Inbox::locked(const std::function<bool(std::vector<InboxEntry>&, bool&, std::string&)>& work, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir_ / "faxes", ec);
    if (ec) {
        error = (dir_ / "faxes").string() + ": " + ec.message();
        return false;
    }
    // The lock is on a file of its own because inbox.tsv is replaced by each write: a lock on it
    // would stay with the old file, and another program could lock the new one meanwhile.
    const fs::path lockFile = dir_ / "inbox.lock";
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = lockFile.string() + ": " + std::strerror(errno);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + patience_;
    // Tried without blocking so that the wait can end. The first try comes before the clock is
    // looked at, so even a patience of zero takes a free lock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = lockFile.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            error = "another program has held " + lockFile.string() + " locked for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience_).count()) + " seconds";
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    InboxFile file;
    bool write = false;
    bool ok = readFile(dir_ / "inbox.tsv", file, error) && work(file.entries, write, error);
    if (ok && write) ok = writeAll(dir_, file, error);
    ::close(fd);  // and with it the lock
    return ok;
}

Inbox::Added Inbox::add(InboxEntry entry, const std::string& pagesFile, InboxEntry& stored, std::string& error) {
    Added added = Added::Failed;
    const bool ok = locked(
        [&](std::vector<InboxEntry>& entries, bool& write, std::string& err) {
            // Looked up under the lock, so two programs fetching the same fax cannot both add it.
            // `stored` is not filled in this case.
            if (holds(entries, entry.source, entry.remote)) {
                ::unlink(pagesFile.c_str());
                added = Added::AlreadyIn;
                return true;
            }
            long last = 0;
            for (const InboxEntry& e : entries) last = std::max(last, std::atol(e.id.c_str()));
            // One more than the highest number, whatever the order of the lines: 3, 17 and 5 give
            // 18 and the file fax-18.tif.
            entry.id = std::to_string(last + 1);
            entry.file = "fax-" + entry.id + ".tif";
            const fs::path target = dir_ / "faxes" / entry.file;
            // A file left by an inbox edited by hand is never replaced.
            if (::link(pagesFile.c_str(), target.c_str()) != 0) {
                err = target.string() + ": " + std::strerror(errno);
                return false;
            }
            ::unlink(pagesFile.c_str());
            entries.push_back(entry);
            write = true;
            added = Added::Added;
            stored = entry;
            return true;
        },
        error);
    if (!ok) {
        if (added == Added::Added) {
            // The list was not written: the fax's file goes with it.
            ::unlink((dir_ / "faxes" / stored.file).c_str());
        }
        return Added::Failed;
    }
    return added;
}

Inbox::Changed Inbox::change(const std::string& id, const std::function<bool(const InboxEntry&)>& asSeen,
                             const std::function<void(InboxEntry&)>& apply, InboxEntry& now, std::string& error) {
    Changed changed = Changed::Failed;
    const bool ok = locked(
        [&](std::vector<InboxEntry>& entries, bool& write, std::string&) {
            for (InboxEntry& e : entries) {
                if (e.id != id) continue;
                // The comparison uses the entry just read under the lock, not the caller's copy,
                // so nobody can change it between this check and the write.
                if (!asSeen(e)) {
                    now = e;
                    changed = Changed::Meanwhile;
                    return true;
                }
                apply(e);
                // Restores the number in case `apply` touched it, since later changes find the
                // entry by it.
                e.id = id;
                now = e;
                write = true;
                changed = Changed::Changed;
                return true;
            }
            changed = Changed::Gone;
            return true;
        },
        error);
    // `changed` was set before the file was written, so a failed write has to override it.
    return ok ? changed : Changed::Failed;
}

Inbox::Changed Inbox::setState(const InboxEntry& seen, const std::string& state, InboxEntry& now, std::string& error) {
    const std::string by = userName();
    const std::string at = inboxTime(std::time(nullptr));
    // State, user and time are compared, but not the mail fields: a mailing noted meanwhile does
    // not block the change, and it is kept because `apply` edits the fresh entry.
    return change(
        seen.id, [&](const InboxEntry& e) { return e.state == seen.state && e.by == seen.by && e.at == seen.at; },
        [&](InboxEntry& e) {
            e.state = state;
            e.by = by;
            e.at = at;
        },
        now, error);
}

std::string strayLinesNote(const Inbox& inbox, const std::vector<std::size_t>& strayLines) {
    if (strayLines.empty()) return {};
    std::string numbers;
    for (std::size_t i = 0; i < strayLines.size(); ++i) {
        // The last number is joined by "and", those before by commas: 4, 7 and 9.
        if (i > 0) numbers += i + 1 == strayLines.size() ? " and " : ", ";
        numbers += std::to_string(strayLines[i]);
    }
    const bool one = strayLines.size() == 1;
    return std::string(one ? "Line " : "Lines ") + numbers + " of " + (inbox.dir() / "inbox.tsv").string() +
           (one ? " is no fax; it is" : " are no faxes; they are") + " kept as " + (one ? "it stands." : "they stand.");
}

std::string userName() {
    // An empty USER counts as unset. The numeric fallback means there is a name to record even for
    // a user without a passwd entry.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    return "uid " + std::to_string(::getuid());
}

std::string inboxTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace vestral::fax
