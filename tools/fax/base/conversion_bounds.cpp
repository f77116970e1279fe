#include "fax/base/conversion_bounds.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "console/child_process.hpp"
#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Enough of the converter's words to say why it failed.
constexpr std::size_t kKeptOutput = 16 * 1024;
constexpr int kPollMs = 50;
constexpr int kScratchCheckMs = 250;
constexpr int kGraceMs = 2000;

// Must match the converter's own naming, since runBounded looks for one exact page by this path:
// page 7 with prefix "p" and suffix ".tif" gives dir/p00007.tif.
std::string pageFile(const WatchedOutput& watch, int page) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", page);
    return watch.dir + "/" + watch.prefix + number + watch.suffix;
}

// Files are matched by prefix alone. One whose size cannot be read still counts as a page but adds
// no bytes, and a directory that cannot be opened gives zero for both.
std::size_t pageBytes(const WatchedOutput& watch, int& files) {
    std::size_t total = 0;
    files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(watch.dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (leaf.rfind(watch.prefix, 0) != 0) continue;
        ++files;
        std::error_code sizeError;
        const auto size = fs::file_size(it->path(), sizeError);
        if (!sizeError) total += static_cast<std::size_t>(size);
    }
    return total;
}

// Rounds down, and uses GB only for whole ones: 1024 MB reads "1 GB", 1536 MB stays "1536 MB".
std::string megabytes(std::size_t bytes) {
    const std::size_t mb = bytes / (1024 * 1024);
    if (mb >= 1024 && mb % 1024 == 0) return std::to_string(mb / 1024) + " GB";
    return std::to_string(mb) + " MB";
}

// A child that does not end on SIGTERM gets SIGKILL after the grace time.
void endGroup(pid_t pid, int& status) {
    ::kill(-pid, SIGTERM);
    // `pid` must lead its own group, because the signals go to -pid. The child is looked at about
    // every 20 ms, so one that ends promptly does not cost the full two seconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGraceMs);
    while (Clock::now() < deadline) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            ::kill(-pid, SIGKILL);  // anything the converter left behind
            return;
        }
        ::poll(nullptr, 0, 20);
    }
    ::kill(-pid, SIGKILL);
    // SIGKILL cannot be caught, so a blocking wait is enough here. It is retried on EINTR because
    // the end signal handler is installed without SA_RESTART.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// "5 minutes", "90 seconds", "1 second".
std::string seconds(int count) {
    const int minutes = count / 60;
    if (count % 60 == 0 && minutes > 0) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

bool mentions(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The kernel's own limits as well: they hold even if FAX itself is killed
// and cannot watch any more. The clock here comes first; the CPU limit is
// the backstop, its SIGKILL a little after its SIGXCPU.
std::vector<std::string> withKernelLimits(const std::vector<std::string>& argv, const ConversionLimits& limits) {
    std::vector<std::string> command;
    if (findProgram("prlimit")) {
        command = {"prlimit", "--cpu=" + std::to_string(limits.seconds + 5) + ":" + std::to_string(limits.seconds + 10),
                   "--as=" + std::to_string(limits.memoryBytes), "--fsize=" + std::to_string(limits.scratchBytes),
                   "--core=0"};
    }
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// In its own process group, standard input from /dev/null, standard output
// and error into `readFd`; false with the reason in `run.startError`.
bool spawnConverter(const std::vector<std::string>& command, BoundedRun& run, pid_t& pid, int& readFd) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.startError = std::strerror(errno);
        return false;
    }
    child::Options options;
    options.argv = command;
    options.stdinNull = true;
    options.outputFd = pipeFds[1];
    options.ownProcessGroup = true;
    const int failure = child::spawn(options, pid);
    ::close(pipeFds[1]);
    if (failure != 0) {
        ::close(pipeFds[0]);
        run.startError = command[0] + ": " + std::strerror(failure);
        return false;
    }
    run.started = true;
    readFd = pipeFds[0];
    return true;
}

// The last part of the output kept for the reason of a failure, and the
// page lines counted as they come.
class OutputTail {
public:
    OutputTail(const WatchedOutput& watch, BoundedRun& run) : watch_(watch), run_(run) {}

    void keep(const char* data, std::size_t size) {
        run_.output.append(data, size);
        if (run_.output.size() > 2 * kKeptOutput) run_.output.erase(0, run_.output.size() - kKeptOutput);
        if (watch_.pageLine.empty()) return;
        partialLine_.append(data, size);
        std::size_t start = 0;
        for (std::size_t end; (end = partialLine_.find('\n', start)) != std::string::npos; start = end + 1) {
            if (end - start >= watch_.pageLine.size() &&
                partialLine_.compare(start, watch_.pageLine.size(), watch_.pageLine) == 0) {
                ++run_.pages;
            }
        }
        partialLine_.erase(0, start);
        if (partialLine_.size() > kKeptOutput) partialLine_.clear();
    }

private:
    const WatchedOutput& watch_;
    BoundedRun& run_;
    std::string partialLine_;
};

// The bounds, checked between wake-ups: the clock, the pages, the scratch
// space and the time since the last new page.
class BoundCheck {
public:
    BoundCheck(const WatchedOutput& watch, const ConversionLimits& limits)
        : watch_(watch), limits_(limits), started_(Clock::now()), lastScratchCheck_(started_), lastPage_(started_) {}

    Bound met(const BoundedRun& run) {
        const auto now = Clock::now();
        if (!watch_.pageLine.empty() && run.pages > pagesSeen_) {
            pagesSeen_ = run.pages;
            lastPage_ = now;
        }
        Bound bound = Bound::None;
        if (interrupted()) {
            bound = Bound::Interrupted;
        } else if (now - started_ > std::chrono::seconds(limits_.seconds)) {
            bound = Bound::Time;
        } else if (!watch_.pageLine.empty() && run.pages > limits_.pages) {
            bound = Bound::Pages;
        } else if (!watch_.dir.empty()) {
            bound = pageFilesBound(now);
        }
        if (bound == Bound::None && now - lastPage_ > std::chrono::milliseconds(limits_.idleSeconds * 1000L)) {
            bound = Bound::Stalled;
        }
        return bound;
    }

private:
    const WatchedOutput& watch_;
    const ConversionLimits& limits_;
    const Clock::time_point started_;
    Clock::time_point lastScratchCheck_;
    Clock::time_point lastPage_;
    int pagesSeen_ = 0;

    // A page past the bound is seen at once; the space the pages take, and
    // whether a new one came, a few times a second.
    Bound pageFilesBound(Clock::time_point now) {
        struct stat st {};
        if (::stat(pageFile(watch_, limits_.pages + 1).c_str(), &st) == 0) return Bound::Pages;
        if (now - lastScratchCheck_ <= std::chrono::milliseconds(kScratchCheckMs)) return Bound::None;
        lastScratchCheck_ = now;
        int files = 0;
        const Bound bound = pageBytes(watch_, files) > limits_.scratchBytes ? Bound::Scratch : Bound::None;
        if (files > pagesSeen_) {
            pagesSeen_ = files;
            lastPage_ = now;
        }
        return bound;
    }
};

// Reads the output until the child has ended and said all, or ends its
// group when a bound is met (in `run.bound`); the child's wait status.
int watchUntilEnd(pid_t pid, int readFd, const WatchedOutput& watch, const ConversionLimits& limits, BoundedRun& run) {
    // The child's end wakes the poll at once; without pidfds (kernels
    // before 5.3) it is looked for at each check.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    OutputTail tail(watch, run);
    BoundCheck bounds(watch, limits);
    bool outputOpen = true;
    bool exited = false;
    int status = 0;
    const auto reap = [&] {
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    };
    while (!exited || outputOpen) {
        pollfd fds[2];
        nfds_t count = 0;
        if (outputOpen) fds[count++] = {readFd, POLLIN, 0};
        if (!exited && pidFd >= 0) fds[count++] = {pidFd, POLLIN, 0};
        // The bounds are checked between wake-ups, as often as before.
        const int ready = ::poll(count > 0 ? fds : nullptr, count, kPollMs);
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == readFd) {
                char buffer[8192];
                const ssize_t n = ::read(readFd, buffer, sizeof buffer);
                if (n > 0) {
                    tail.keep(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    outputOpen = false;
                }
            } else {
                reap();
            }
        }
        if (pidFd < 0) reap();
        if (exited) continue;  // the rest of the output, if any
        run.bound = bounds.met(run);
        if (run.bound != Bound::None) {
            endGroup(pid, status);
            break;
        }
    }
    if (pidFd >= 0) ::close(pidFd);
    return status;
}

// How it ended: the exit status or signal, and the bound that was met
// without FAX stopping it (the kernel's limits, a converter that gave up
// for want of memory).
void classifyEnd(int status, BoundedRun& run) {
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (run.bound == Bound::None && run.exitCode != 0) {
        if (run.signal == SIGXCPU) {
            run.bound = Bound::Time;
        } else if (run.signal == SIGXFSZ) {
            run.bound = Bound::Scratch;
        } else if (mentions(run.output, "VMerror") || mentions(run.output, "out of memory") ||
                   mentions(run.output, "Cannot allocate memory") || mentions(run.output, "std::bad_alloc")) {
            run.bound = Bound::Memory;
        }
    }
}

}  // namespace

const ConversionLimits& defaultLimits() {
    static const ConversionLimits limits;
    return limits;
}

BoundedRun runBounded(const std::vector<std::string>& argv, const WatchedOutput& watch,
                      const ConversionLimits& limits) {
    BoundedRun run;
    if (argv.empty()) {
        run.startError = "nothing to run";
        return run;
    }
    if (interrupted()) {
        run.startError = "interrupted";
        run.bound = Bound::Interrupted;
        return run;
    }
    pid_t pid = -1;
    int readFd = -1;
    if (!spawnConverter(withKernelLimits(argv, limits), run, pid, readFd)) return run;
    const int status = watchUntilEnd(pid, readFd, watch, limits, run);
    ::close(readFd);
    classifyEnd(status, run);
    if (!watch.dir.empty()) {
        int files = 0;
        pageBytes(watch, files);
        run.pages = files;
    }
    return run;
}

std::string boundReason(const std::string& tool, Bound bound, const ConversionLimits& limits) {
    switch (bound) {
    case Bound::Time:
        return tool + " was stopped after " + seconds(limits.seconds) + ", longer than any fax takes to convert";
    case Bound::Memory:
        return tool + " was stopped when it needed more than " + megabytes(limits.memoryBytes) +
               " of memory, more than any fax page takes";
    case Bound::Pages:
        return tool + " was stopped when it passed " + std::to_string(limits.pages) + " pages, more than any fax holds";
    case Bound::Scratch:
        return tool + " was stopped when its pages passed " + megabytes(limits.scratchBytes) +
               " of scratch space, more than any fax takes";
    case Bound::Stalled:
        return tool + " was stopped when it made no page for " + seconds(limits.idleSeconds) +
               ", longer than any fax page takes";
    case Bound::Interrupted:
        return tool + " was stopped: interrupted";
    case Bound::None:
        break;
    }
    return {};
}

}  // namespace vestral::fax
