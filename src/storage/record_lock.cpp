#include "storage/record_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vestral {

namespace {

constexpr auto kTick = std::chrono::milliseconds(20);

void onTick(int) {}

timespec asTimespec(std::chrono::nanoseconds d) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

// Interrupts a blocking lock wait every tick, so the wait can look at the
// clock and the screen can say what it waits for; the kernel still ends
// the wait itself the moment the lock is let go. A tick that comes before
// the wait blocks is made good by the next one.
class Ticks {
public:
    explicit Ticks(std::chrono::milliseconds first) {
        struct sigaction action {};
        action.sa_handler = onTick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must return
        if (::sigaction(SIGALRM, &action, &before_) != 0) return;
        installed_ = true;
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
        armed_ = true;
        itimerspec when{};
        when.it_value = asTimespec(first > std::chrono::milliseconds(0) ? first : std::chrono::milliseconds(1));
        when.it_interval = asTimespec(kTick);
        ::timer_settime(timer_, 0, &when, nullptr);
    }
    Ticks(const Ticks&) = delete;
    Ticks& operator=(const Ticks&) = delete;
    ~Ticks() {
        if (armed_) ::timer_delete(timer_);
        if (installed_) ::sigaction(SIGALRM, &before_, nullptr);
    }
    // Without ticks a blocking wait could not be given up.
    bool working() const { return armed_; }

private:
    struct sigaction before_ {};
    timer_t timer_{};
    bool installed_ = false;
    bool armed_ = false;
};

// Runs the caller's report with the tick held off, so that drawing and
// writing to the terminal are never cut short by it.
void reportWaiting(const LockPatience& patience, std::chrono::milliseconds waited) {
    if (!patience.waiting) return;
    sigset_t tick, before;
    sigemptyset(&tick);
    sigaddset(&tick, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &tick, &before);
    try {
        patience.waiting(waited);
    } catch (...) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

std::chrono::milliseconds longestWait = kLongestLockWait;

}  // namespace

std::chrono::milliseconds longestLockWait() { return longestWait; }
void setLongestLockWait(std::chrono::milliseconds wait) { longestWait = wait; }

RecordLock::RecordLock(int fd, off_t offset, off_t length, short type, const LockPatience& patience,
                       const std::string& place)
    : fd_(fd), offset_(offset), length_(length) {
    for (;;) {
        if (set(type)) {
            locked_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (noLocksHere(errno)) return;  // a file system without locks still takes the write
        if (errno != EAGAIN && errno != EACCES) throwErrno(errno, place);
        break;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    };
    const auto givenUp = [&] {
        return RecordLocked(err::kPermissionDenied, place + " (record locked by another program)");
    };
    if (patience.limit <= std::chrono::milliseconds(0)) throw givenUp();
    const Ticks ticks(std::min(patience.limit, kTick));
    if (!ticks.working()) throwErrno(errno, place);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset_;
    lock.l_len = length_;
    for (;;) {
        if (::fcntl(fd_, F_SETLKW, &lock) == 0) {
            locked_ = true;
            return;
        }
        const int error = errno;
        if (noLocksHere(error)) return;
        // A deadlock with another holder's waits: wait for a tick, then again.
        if (error == EDEADLK)
            ::pause();
        else if (error != EINTR)
            throwErrno(error, place);
        if (waited() >= patience.limit) throw givenUp();
        reportWaiting(patience, waited());
    }
}

void RecordLock::release() {
    if (locked_) set(F_UNLCK);
    locked_ = false;
}

bool RecordLock::set(short type) const {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset_;
    lock.l_len = length_;
    return ::fcntl(fd_, F_SETLK, &lock) == 0;
}

}  // namespace vestral
