/*
 * Prints lines for the user on stdout or stderr, wrapped to the report width, and copies them to a
 * record while one is set. say and sayError both go through sayOn, which reads the shared copyFd
 * that copySaidTo sets. The record gets cleaned text but the terminal gets the line as passed, so
 * callers run printable over outside text first. pressEnterToReturn talks to the terminal device
 * itself and puts its settings back before it returns.
 */
#include "fax/base/messages.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/cp437.hpp"
#include "fax/base/end_signal.hpp"

namespace vestral::fax {

bool printableCodePoint(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F))
        return false;
    // Refusing the decoder's replacement character is what turns malformed UTF-8 into '?' in
    // printable().
    return cp != 0xFEFF && cp != kReplacementCharacter;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(text, pos);
        if (printableCodePoint(cp)) {
            out.append(text.substr(at, pos - at));
        } else {
            out += '?';
        }
    }
    return out;
}

// With width 10, "send the fax now" breaks at the blank at 8 and gives "send the" and "  fax now".
// `width` must be above 2: the indent takes two from the second row on, and with no room left
// `rest` would never get shorter.
std::vector<std::string> wrapWords(std::string_view line, std::size_t width) {
    std::vector<std::string> rows;
    std::string rest(line);
    std::string indent;
    while (rest.size() + indent.size() > width) {
        const std::size_t room = width - indent.size();
        // A blank exactly at `room` counts too, so a word that just fills the row stays whole.
        std::size_t cut = rest.rfind(' ', room);
        // A word longer than the row is cut where the row ends.
        if (cut == std::string::npos || cut == 0 || rest.find_first_not_of(' ') >= cut) cut = room;
        rows.push_back(indent + rest.substr(0, cut));
        const std::size_t next = rest.find_first_not_of(' ', cut);
        rest = next == std::string::npos ? std::string() : rest.substr(next);
        indent = "  ";
        if (rest.empty()) return rows;
    }
    rows.push_back(indent + rest);
    return rows;
}

namespace {

int copyFd = -1;

void sayOn(std::FILE* stream, std::string_view line) {
    // What stdout holds goes first: on one terminal the lines keep their order.
    std::fflush(stdout);
    for (const std::string& row : wrapWords(line, kReportWidth)) {
        std::fwrite(row.data(), 1, row.size(), stream);
        std::fputc('\n', stream);
    }
    std::fflush(stream);
    if (copyFd >= 0) {
        // The record keeps the line unwrapped, and a newline inside it becomes '?', so one call
        // makes one line there.
        const std::string copy = printable(line) + "\n";
        // A record only: a failed write must not stop the call.
        std::size_t done = 0;
        while (done < copy.size()) {
            const ssize_t n = ::write(copyFd, copy.data() + done, copy.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
}

}  // namespace

void say(std::string_view line) { sayOn(stdout, line); }

void copySaidTo(int fd) { copyFd = fd; }

void sayError(std::string_view line) { sayOn(stderr, line); }

void pressEnterToReturn(const char* where) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    // Ctrl-C here must still find the terminal put back.
    catchEndSignals();
    std::fflush(stdout);
    // Key by key without echo: only Enter ends the wait, and other keys
    // leave no trace on the result above.
    termios saved{};
    const bool haveSaved = ::tcgetattr(fd, &saved) == 0;
    if (haveSaved) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // ISIG keeps Ctrl-C a signal, and ICRNL lets Enter arrive as a newline.
        quiet.c_lflag |= ISIG;
        quiet.c_iflag |= ICRNL;
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &quiet);
    }
    const std::string prompt = std::string("\nPress Enter to return") + (where != nullptr ? where : "") + " ";
    [[maybe_unused]] ssize_t written = ::write(fd, prompt.data(), prompt.size());
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        // After an end signal the failed read is not retried: n is below 0, so the next line
        // leaves the loop and the settings are put back.
        if (n < 0 && errno == EINTR && !interrupted()) continue;
        if (n <= 0 || c == '\n' || c == '\r') break;
    }
    if (haveSaved) ::tcsetattr(fd, TCSANOW, &saved);
    ::close(fd);
}

std::string timestamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // The formatted time must fit in 63 characters plus the final NUL.
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

}  // namespace vestral::fax
