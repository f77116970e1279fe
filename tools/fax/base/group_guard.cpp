#include "fax/base/group_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace vestral::fax {

namespace {

// In the forked guard: async-signal-safe calls only.
[[noreturn]] void guardGroup(int fd, pid_t group, int graceMs) {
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
    char word = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd, &word, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1 && word == 'd') ::_exit(0);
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

bool GroupGuard::watch(pid_t group, int graceMs) {
    release();
    if (group <= 0) return false;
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
        guardGroup(fds[0], group, graceMs);
    }
    ::close(fds[0]);
    guard_ = pid;
    fd_ = fds[1];
    return true;
}

void GroupGuard::release() {
    if (fd_ >= 0) {
        const char word = 'd';
        while (::write(fd_, &word, 1) < 0 && errno == EINTR) {
        }
        ::close(fd_);
        fd_ = -1;
    }
    if (guard_ > 0) {
        while (::waitpid(guard_, nullptr, 0) < 0 && errno == EINTR) {
        }
        guard_ = -1;
    }
}

}  // namespace vestral::fax
