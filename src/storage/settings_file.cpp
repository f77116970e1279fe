#include "storage/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <limits>

#include "common/error.hpp"
#include "common/file_io.hpp"
#include "storage/file_checks.hpp"
#include "storage/file_names.hpp"

namespace vestral {

namespace {

constexpr char kEndOfFile = 0x1A;

// The file's bytes as the reader sees them: zero bytes skipped, 0x1A the
// end. Filled a buffer at a time, so a file of any size costs one buffer;
// a small one, on the stack, as the file is a line of three values.
class SettingsInput {
public:
    // Puts up to `capacity` bytes at `buffer`; 0 at the end.
    using Refill = std::function<std::size_t(char* buffer, std::size_t capacity)>;
    explicit SettingsInput(Refill refill) : refill_(std::move(refill)) {}

    // The next byte, or -1 at the end.
    int peek() {
        // Loops because a whole buffer may hold nothing but zero bytes and need another refill.
        while (!ended_) {
            if (pos_ == len_) {
                len_ = refill_(buffer_.data(), buffer_.size());
                pos_ = 0;
                // An empty refill is taken as the end for good, so a callback must not return 0
                // while bytes remain.
                if (len_ == 0) ended_ = true;
                continue;
            }
            const char c = buffer_[pos_];
            if (c == '\0') {
                ++pos_;
                continue;
            }
            if (c == kEndOfFile) ended_ = true;
            break;
        }
        // The cast keeps byte 0xFF at 255, apart from the -1 that means the end.
        return ended_ ? -1 : static_cast<unsigned char>(buffer_[pos_]);
    }
    // Call only after peek() has returned a byte: it settles pos_ on that byte, past zero bytes
    // and refills.
    void advance() { ++pos_; }
    bool atEnd() { return peek() < 0; }

private:
    Refill refill_;
    std::array<char, 4096> buffer_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

class ValueReader {
public:
    explicit ValueReader(SettingsInput& in) : in_(in) {}
    bool atEnd() { return in_.atEnd(); }

    std::string next() {
        while (in_.peek() == ' ') in_.advance();
        // A value must begin with something: "A,B," fails here on the third, since nothing follows
        // the last comma.
        if (atEnd()) throw RunTimeError(err::kInputPastEnd, "readSettings");
        if (in_.peek() != '"') return unquoted();
        in_.advance();
        return quoted();
    }

private:
    // Bytes past the limit are dropped, but the callers still consume them, so the next value
    // starts in the right place.
    static void keep(std::string& value, int c) {
        if (value.size() < kLongestValue) value.push_back(static_cast<char>(c));
    }

    bool take(int c) {
        if (in_.peek() != c) return false;
        in_.advance();
        return true;
    }

    std::string quoted() {
        std::string value;
        // Commas and line ends inside the quotes belong to the value.
        for (int c = in_.peek(); c >= 0 && c != '"'; c = in_.peek()) {
            keep(value, c);
            in_.advance();
        }
        if (!take('"')) return value;  // the file ended first
        while (take(' ')) {
        }
        // One separator at most is eaten: a comma, or a CR with the LF that may follow it.
        if (!take(',') && take('\r')) take('\n');
        return value;
    }

    std::string unquoted() {
        std::string value;
        for (int c = in_.peek(); c >= 0; c = in_.peek()) {
            in_.advance();
            if (c == ',') break;
            if (c == '\r') {
                take('\n');
                break;
            }
            // A bare LF does not end the value: it is dropped with a CR right after it, so "ab",
            // LF, "cd" reads as "abcd".
            if (c == '\n') {
                take('\r');
                continue;
            }
            if (value.empty() && (c == ' ' || c == '\t')) continue;  // leading blanks dropped
            keep(value, c);
        }
        // Trailing spaces go, trailing tabs stay.
        const auto last = value.find_last_not_of(' ');
        value.resize(last == std::string::npos ? 0 : last + 1);
        return value;
    }

    SettingsInput& in_;
};

void parseInput(SettingsInput& in, Settings& settings) {
    ValueReader reader(in);
    // Empty input is no error and leaves the settings as they are.
    if (reader.atEnd()) return;
    // All three are read before the first is stored, so a throw partway changes nothing.
    std::string directory = reader.next();
    std::string editor = reader.next();
    std::string location = reader.next();
    settings.documentDirectory = std::move(directory);
    settings.editorName = std::move(editor);
    settings.currentLocationText = std::move(location);
    settings.currentLocation = locationFromText(settings.currentLocationText);
}

std::string withoutQuotes(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c != '"') out.push_back(c);
    }
    return out;
}

}  // namespace

void parseSettings(std::string_view bytes, Settings& settings) {
    // The lambda's own copy of the view shrinks with each refill; once it is empty, the 0 returned
    // marks the end.
    SettingsInput in([bytes](char* buffer, std::size_t capacity) mutable {
        const std::size_t n = std::min(capacity, bytes.size());
        std::copy_n(bytes.data(), n, buffer);
        bytes.remove_prefix(n);
        return n;
    });
    parseInput(in, settings);
}

void readSettings(Settings& settings) {
    const std::string name = resolveFileName(kSettingsFileName);
    const std::string place = "readSettings";
    // Never blocks: a FIFO at the name opens at once and is then refused.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throwOpenFailure(errno, name, place);
    try {
        requireRegularFile(fd, place);
        off_t pos = 0;
        SettingsInput in([&](char* buffer, std::size_t capacity) -> std::size_t {
            for (;;) {
                // Holes read as zero bytes, which the reader skips anyway.
                off_t data = ::lseek(fd, pos, SEEK_DATA);
                // ENXIO: no data from pos on, only a hole or the end of the file.
                if (data < 0 && errno == ENXIO) return 0;
                // Where SEEK_DATA is not supported, reading simply goes on from pos.
                if (data < 0) data = pos;
                const ssize_t n = ::pread(fd, buffer, capacity, data);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throwErrno(errno, place);
                // Moved only after a successful read, so an interrupted one is repeated from the
                // same place.
                pos = data + n;
                return static_cast<std::size_t>(n);
            }
        });
        parseInput(in, settings);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// Quotes inside a value are removed because the reader ends it at the next quote and knows no
// escape: A"B is written as "AB". The location is written from its text, not from the number.
std::string formatSettings(const Settings& s) {
    return "\"" + withoutQuotes(s.documentDirectory) + "\",\"" + withoutQuotes(s.editorName) + "\",\"" +
           withoutQuotes(s.currentLocationText) + "\"\r\n";
}

void writeSettings(const Settings& settings) {
    const std::string name = resolveFileName(kSettingsFileName);
    const std::string place = "writeSettings";
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        // A FIFO or a device is refused with what it is, never opened to write.
        if (!S_ISREG(st.st_mode)) probeFile(name, place);
        // Read-only by its mode bits, also for root, as DOS's read-only attribute.
        if ((st.st_mode & 0222) == 0 || ::access(name.c_str(), W_OK) != 0)
            throw RunTimeError(err::kPathFileAccess, place);
    }
    fileio::asRunTimeError(place, [&] { fileio::replaceFile(name, formatSettings(settings), 0666); });
}

void createSettingsFile() {
    // Made only where nothing is: a file another copy made meanwhile stays.
    fileio::asRunTimeError("createSettingsFile",
                           [] { fileio::createFile(kSettingsFileName, formatSettings(Settings{}), 0666); });
}

// Leading spaces are skipped and reading stops at the first character that does not fit, so
// "12abc" gives 12; text without a leading number, "-3" included, gives 0. Values above 32767
// become 32767.
std::int16_t locationFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (!isDigit(i) && !(i < text.size() && text[i] == '.' && isDigit(i + 1))) return 0;
    long whole = 0;
    for (; isDigit(i); ++i) whole = std::min(whole * 10 + (text[i] - '0'), 100000L);  // saturates: 16 bits hold less
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Round half to even from the fraction's digits, exactly.
        if (isDigit(i)) {
            const char first = text[i++];
            bool restNonZero = false;
            for (; isDigit(i); ++i) restNonZero |= text[i] != '0';
            // "2.5" stays 2 and "3.5" becomes 4, while "2.51" becomes 3 because a later digit is
            // not zero.
            if (first > '5' || (first == '5' && (restNonZero || whole % 2 == 1))) ++whole;
        }
    }
    return static_cast<std::int16_t>(std::min<long>(whole, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace vestral
