/*
 * Cleans text for the terminal, writes lines to standard output and holds a result on screen until
 * Enter. The closing prompt talks to /dev/tty itself, so it works with standard input or output
 * redirected.
 */
#include "fax/report.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fax/process.hpp"

namespace vestral::fax {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 32 && u < 127) ? c : '?';
    }
    return out;
}

void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void pressEnterToReturn() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    // The prompt goes out with write(), past stdio's buffer, so buffered lines must leave first to
    // stay above it.
    std::fflush(stdout);
    // A program before us may have left the terminal without echo or
    // line mode; Enter must still end the wait.
    termios saved{};
    const bool haveSaved = ::tcgetattr(fd, &saved) == 0;
    if (haveSaved) {
        termios cooked = saved;
        cooked.c_lflag |= static_cast<tcflag_t>(ICANON | ECHO);
        // Line mode hands input over at a newline; ICRNL turns the carriage return of Enter into
        // one.
        cooked.c_iflag |= ICRNL;
        ::tcsetattr(fd, TCSANOW, &cooked);
    }
    static const char prompt[] = "\nPress Enter to return ";
    [[maybe_unused]] ssize_t written = ::write(fd, prompt, sizeof prompt - 1);
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        // A signal restarts the read unless interrupted() is true; then n is below 0 and the next
        // line ends the wait.
        if (n < 0 && errno == EINTR && !interrupted()) continue;
        if (n <= 0 || c == '\n' || c == '\r') break;
    }
    if (haveSaved) ::tcsetattr(fd, TCSANOW, &saved);
    ::close(fd);
}

}  // namespace vestral::fax
