#include "fax/base/group_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

namespace vestral::fax {

namespace {

// In the forked guard: async-signal-safe calls only.
// Reads exactly `size` bytes; false at the end of the pipe.
bool readAll(int fd, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void guardGroup(int fd, int graceMs) {
    // Its own session: Ctrl-C and a hang-up for FAX's group pass it by.
    ::setsid();
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fd != 3) {
        ::dup2(fd, 3);
        fd = 3;
    }
    ::syscall(SYS_close_range, 4U, ~0U, 0U);
    // Nothing else open: no terminal, no pipe of FAX's kept alive.
    for (int std = 0; std < 3; ++std) ::close(std);
    // First the group, then the word that it has ended.
    pid_t group = 0;
    if (!readAll(fd, &group, sizeof group) || group <= 0) ::_exit(0);
    char word = 0;
    if (readAll(fd, &word, 1) && word == 'd') ::_exit(0);
    // FAX ended without its word: the call must not go on alone.
    if (::kill(-group, SIGTERM) != 0) ::_exit(0);
    ::kill(-group, SIGCONT);
    for (int waited = 0; waited < graceMs; waited += 50) {
        const timespec step{0, 50 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
        if (::kill(-group, 0) != 0) ::_exit(0);
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
}

}  // namespace

GroupGuard::~GroupGuard() { release(); }

bool GroupGuard::prepare(int graceMs) {
    release();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[1]);
        guardGroup(fds[0], graceMs);
    }
    ::close(fds[0]);
    guard_ = pid;
    // Far above the descriptors FAX opens and closes: a stray close of a
    // reused low number must not end the call.
    fd_ = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 256);
    if (fd_ >= 0) {
        ::close(fds[1]);
    } else {
        fd_ = fds[1];
    }
    return true;
}

bool GroupGuard::watch(pid_t group) {
    if (group <= 0 || (fd_ < 0 && !prepare())) return false;
    const char* bytes = reinterpret_cast<const char*>(&group);
    std::size_t done = 0;
    while (done < sizeof group) {
        const ssize_t n = ::write(fd_, bytes + done, sizeof group - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            release();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    watching_ = true;
    return true;
}

void GroupGuard::release() {
    if (fd_ >= 0) {
        // Without a group the guard ends at the close alone.
        const char word = 'd';
        while (watching_ && ::write(fd_, &word, 1) < 0 && errno == EINTR) {
        }
        ::close(fd_);
        fd_ = -1;
        watching_ = false;
    }
    if (guard_ > 0) {
        while (::waitpid(guard_, nullptr, 0) < 0 && errno == EINTR) {
        }
        guard_ = -1;
    }
}

}  // namespace vestral::fax
