#include "fax/records/journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// A rotated file is read whole; its bound with room for a last long line.
constexpr std::size_t kReadLimit = 4 * kJournalBytes;

constexpr const char* kColumns[] = {"time", "direction", "number", "name",  "pages", "announced", "seconds",
                                    "line", "result",    "reason", "files", "job",   "kept"};
constexpr std::size_t kColumnCount = std::size(kColumns);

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

std::string unescape(std::string_view text) {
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

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            item += text[i];
            item += text[++i];
        } else if (text[i] == ';') {
            items.push_back(unescape(item));
            item.clear();
        } else {
            item += text[i];
        }
        any = true;
    }
    if (any) items.push_back(unescape(item));
    return items;
}

int number(const std::string& text) {
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || n > 100000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

fs::path rotated(const fs::path& file, int n) { return fs::path(file.string() + "." + std::to_string(n)); }

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool rotate(const fs::path& file, std::string& error) {
    std::error_code ec;
    fs::remove(rotated(file, kJournalFiles - 1), ec);
    for (int n = kJournalFiles - 2; n >= 1; --n) {
        if (fs::exists(rotated(file, n), ec)) fs::rename(rotated(file, n), rotated(file, n + 1), ec);
        if (ec) {
            error = rotated(file, n).string() + ": " + ec.message();
            return false;
        }
    }
    fs::rename(file, rotated(file, 1), ec);
    if (ec) {
        error = file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// Held while a line goes in and the files turn, so that no writer appends
// to a file another is moving away.
FileLock::FileLock(const fs::path& file) {
    const std::string name = file.string() + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        error_ = errnoText(name);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = errnoText(name);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool JournalEntry::failed() const {
    return result == kResultFailed || result == kResultTryFailed || result == kResultInterrupted ||
           result == kResultMaybeSent;
}

std::string journalHeader() {
    std::string out;
    for (const char* column : kColumns) out += (out.empty() ? "" : "\t") + std::string(column);
    return out;
}

std::string formatJournalLine(const JournalEntry& e) {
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
    out += '\t';
    escapeInto(out, e.job, false);
    out += '\t';
    escapeInto(out, e.kept, false);
    return out;
}

std::optional<JournalEntry> parseJournalLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == journalHeader()) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A line from a later FAX with more columns still reads; missing ones are empty.
    fields.resize(std::max(fields.size(), kColumnCount));
    JournalEntry e;
    e.time = unescape(fields[0]);
    e.direction = unescape(fields[1]);
    e.number = unescape(fields[2]);
    e.name = unescape(fields[3]);
    e.pages = number(fields[4]);
    e.announced = number(fields[5]);
    e.seconds = number(fields[6]);
    e.line = unescape(fields[7]);
    e.result = unescape(fields[8]);
    e.reason = unescape(fields[9]);
    e.files = splitList(fields[10]);
    e.job = unescape(fields[11]);
    e.kept = unescape(fields[12]);
    return e;
}

fs::path journalPath() { return stateDirectory() / "journal.tsv"; }

std::string journalTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool appendJournal(const fs::path& file, const JournalEntry& entry, std::string& error, std::size_t limit) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        error = file.parent_path().string() + ": " + ec.message();
        return false;
    }
    const std::string line = formatJournalLine(entry) + "\n";
    FileLock lock(file);
    if (!lock.ok()) {
        error = lock.error();
        return false;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) + line.size() > limit) {
        if (!rotate(file, error)) return false;
    }
    // O_NONBLOCK: a FIFO put at the name must not hang the run.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = errnoText(file.string());
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = file.string() + ": not a regular file";
        ::close(fd);
        return false;
    }
    // Header and line in one write: a reader never sees half of either.
    const std::string text = st.st_size == 0 ? journalHeader() + "\n" + line : line;
    bool ok = writeAll(fd, text.data(), text.size(), error);
    if (ok && ::fdatasync(fd) != 0) {
        error = errnoText(file.string());
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errnoText(file.string());
        ok = false;
    }
    return ok;
}

bool readJournal(const fs::path& file, std::vector<JournalEntry>& entries, std::string& error) {
    entries.clear();
    for (int n = kJournalFiles - 1; n >= 0; --n) {
        const fs::path path = n == 0 ? file : rotated(file, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) continue;
        std::string bytes;
        if (!readRegularFile(path.string(), kReadLimit, bytes, error)) {
            error = path.string() + ": " + error;
            return false;
        }
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            // A line without its newline is one still being written: left out.
            if (end == std::string::npos) break;
            if (auto entry = parseJournalLine(std::string_view(bytes).substr(start, end - start))) {
                entries.push_back(std::move(*entry));
            }
            start = end + 1;
        }
    }
    return true;
}

std::vector<JournalEntry> filterJournal(const std::vector<JournalEntry>& entries, const JournalFilter& filter) {
    std::vector<JournalEntry> kept;
    for (const JournalEntry& e : entries) {
        if (!filter.since.empty() && e.time < filter.since) continue;
        if (filter.failedOnly && !e.failed()) continue;
        kept.push_back(e);
    }
    return kept;
}

std::optional<std::string> sinceTime(std::string_view text, std::time_t now, std::string& problem) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (from + count > text.size()) return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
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
    const bool date =
        text.size() >= 10 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2);
    if (date && text.size() == 10) return std::string(text);
    if (date && text.size() == 16 && (text[10] == ' ' || text[10] == 'T') && digits(11, 2) && text[13] == ':' &&
        digits(14, 2)) {
        std::string out(text);
        out[10] = ' ';
        return out;
    }
    problem = "\"" + std::string(text) +
              "\" is not a time to start from: give YYYY-MM-DD, \"YYYY-MM-DD HH:MM\", today, yesterday or a number "
              "of days such as 7d.";
    return std::nullopt;
}

void noteInJournal(const JournalEntry& entry) {
    std::string error;
    if (!appendJournal(journalPath(), entry, error)) {
        say("Note: the journal was not written: " + printable(error) + ".");
    }
}

}  // namespace vestral::fax
