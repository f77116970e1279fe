/*
 * Switches the terminal to unbuffered, silent input for the lifetime of a KeyWatch and waits on
 * its keys together with one other descriptor. The saved settings are also lent to the end signal
 * handler, so an interruption restores them too.
 */
#include "fax/base/key_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "fax/base/end_signal.hpp"

namespace vestral::fax {

KeyWatch::KeyWatch() {
    fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return;
    termios raw{};
    if (::tcgetattr(fd_, &raw) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    catchEndSignals();
    saved_ = raw;
    // Ctrl-C still interrupts: the handler puts the terminal back.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    changed_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    // Only the first keeper lends its settings, so a nested watch must not release them later.
    if (changed_) kept_ = keepTerminalForSignal(fd_, saved_);
}

KeyWatch::~KeyWatch() {
    if (fd_ < 0) return;
    // Released before the close, so the handler cannot use a descriptor that is no longer ours.
    if (kept_) releaseTerminalForSignal();
    if (changed_) ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
}

KeyWatch::Event KeyWatch::wait(int timeoutMs, int otherFd) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {otherFd, POLLIN, 0}};
    // Without a terminal the array is entered at its second element, so poll() sees only
    // `otherFd`.
    pollfd* first = fd_ >= 0 ? fds : fds + 1;
    const nfds_t count = static_cast<nfds_t>((fd_ >= 0 ? 1 : 0) + (otherFd >= 0 ? 1 : 0));
    if (count == 0) {
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return Event::Timeout;
    }
    if (fd_ < 0) fds[1] = {otherFd, POLLIN, 0};
    const int n = ::poll(first, count, timeoutMs);
    // A signal that breaks off poll() also counts as Timeout; interrupted() tells the two apart.
    if (n <= 0) return Event::Timeout;
    if (fd_ >= 0 && (fds[0].revents & POLLIN)) {
        char buffer[64];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        lastKey_ = got > 0 ? buffer[0] : 0;
        return Event::Key;
    }
    if (fd_ >= 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
        // The terminal is gone: nobody can press a key any more.
        ::close(fd_);
        fd_ = -1;
    }
    return otherFd >= 0 ? Event::Readable : Event::Timeout;
}

}  // namespace vestral::fax
