/*
 * Starts other programs, gathers what they print and turns their wait status into a ProcessResult.
 * The free functions block until the program has ended, while Child keeps a running process group
 * between calls: start it, call readSome until it returns false, then wait. Both ways hand the pid
 * to the end-signal handler while the program runs, so a signal ends the child and the blocked
 * read or wait comes back. Both read the output to its end before reaping, because a child blocked
 * on a full pipe would never exit.
 */
#include "fax/base/children.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/child_process.hpp"
#include "console/child_signals.hpp"
#include "fax/base/end_signal.hpp"

extern char** environ;

namespace vestral::fax {

namespace {

// Reaps the child, retrying when a signal cuts the wait short. On any other error exitCode stays
// -1 and signal 0, so succeeded() is false although started is true.
ProcessResult finished(pid_t pid) {
    ProcessResult result;
    result.started = true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Spawns argv with its output on a pipe; returns the pid or -1 with `error`.
pid_t spawnPiped(const std::vector<std::string>& argv, const std::string& workDir, bool ownGroup, int& readFd,
                 std::string& error, const std::string& stdoutPath = {},
                 const std::vector<std::string>& environment = {}) {
    if (argv.empty()) {
        error = "nothing to run";
        return -1;
    }
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    child::Options options;
    options.argv = argv;
    options.environment = environment;
    options.stdinNull = true;
    options.outputFd = pipeFds[1];
    options.outputPath = stdoutPath;
    options.workDir = workDir;
    options.ownProcessGroup = ownGroup;
    pid_t pid = -1;
    const int failure = child::spawn(options, pid);
    ::close(pipeFds[1]);
    // The write end is closed by now on either path: while FAX held it, its own read could never
    // see the end of the output.
    if (failure != 0) {
        ::close(pipeFds[0]);
        error = argv[0] + ": " + std::strerror(failure);
        return -1;
    }
    readFd = pipeFds[0];
    return pid;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) == 0) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        // Without a colon left, substr takes the whole remainder, so the last entry is tried
        // before the loop breaks.
        std::string dir(rest.substr(0, colon));
        // An empty entry means the current directory: "/bin::/usr/bin" is searched as "/bin", "."
        // and "/usr/bin".
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // The regular-file test is needed because a directory with search permission passes X_OK
        // as well.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest = rest.substr(colon + 1);
    }
    return std::nullopt;
}

namespace {

ProcessResult runPiped(const std::vector<std::string>& argv, const std::string& workDir, const std::string& stdoutPath,
                       const std::vector<std::string>& environment) {
    int readFd = -1;
    std::string error;
    if (interrupted()) {
        ProcessResult result;
        result.startError = "interrupted";
        return result;
    }
    const pid_t pid = spawnPiped(argv, workDir, false, readFd, error, stdoutPath, environment);
    if (pid < 0) {
        ProcessResult result;
        result.startError = error;
        return result;
    }
    endCapturedWithSignal(pid);
    // A signal between the check above and here must still end the child.
    if (interrupted()) ::kill(pid, SIGTERM);
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        // The handler has already sent the child SIGTERM, so reading simply goes on until the
        // output closes.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readFd);
    ProcessResult result = finished(pid);
    // Cleared once the child is reaped, since its pid may then be given to another process.
    endCapturedWithSignal(-1);
    result.output = std::move(output);
    return result;
}

}  // namespace

ProcessResult runCaptured(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::vector<std::string>& environment) {
    return runPiped(argv, workDir, {}, environment);
}

ProcessResult runToFile(const std::vector<std::string>& argv, const std::string& outputPath) {
    return runPiped(argv, {}, outputPath, {});
}

ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ProcessResult result;
    if (argv.empty()) return result;
    child::Options options;
    options.argv = argv;
    options.environment = environment;
    pid_t pid = -1;
    // Declared before the spawn and destroyed at the return, so it covers the child from its start
    // until it is reaped.
    const IgnoreInterruptsWhileChildRuns guard;
    const int failure = child::spawn(options, pid);
    if (failure != 0) {
        result.startError = argv[0] + ": " + std::strerror(failure);
    } else {
        // A hang-up or TERM ends the pager too: FAX does not outlive it.
        endCapturedWithSignal(pid);
        result = finished(pid);
        endCapturedWithSignal(-1);
    }
    return result;
}

Child::~Child() {
    if (pid_ > 0) {
        // Comes before wait(), which reads until the output closes and would otherwise last as
        // long as the child cared to run.
        terminate();
        wait();
    }
    if (outFd_ >= 0) ::close(outFd_);
}

bool Child::start(const std::vector<std::string>& argv, const std::string& workDir, std::string& error) {
    catchEndSignals();
    // The guard is prepared before the spawn, then either released on failure or told which group
    // to watch.
    guard_.prepare();
    pid_ = spawnPiped(argv, workDir, true, outFd_, error);
    if (pid_ < 0) {
        guard_.release();
        return false;
    }
    guard_.watch(pid_);
    endWithSignal(pid_);
    // A signal noted before the group was registered reached no child, so it is passed on here.
    // The start still counts as a success, and the caller reads and waits as usual.
    if (interrupted()) terminate();
    return true;
}

bool Child::startLineByLine(const std::vector<std::string>& argv, std::string& error) {
    catchEndSignals();
    // O_NOCTTY, here and on the slave side, keeps the new terminal from becoming FAX's controlling
    // terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = std::strerror(errno);
        if (master >= 0) ::close(master);
        return false;
    }
    const char* name = ::ptsname(master);
    const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        error = std::strerror(errno);
        ::close(master);
        return false;
    }
    // Raw mode turns off output processing, which would otherwise deliver each "\n" as "\r\n". If
    // the attributes can't be read, the child runs with the terminal as it is.
    termios raw{};
    if (::tcgetattr(slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    child::Options options;
    options.argv = argv;
    options.stdinNull = true;
    options.outputFd = slave;
    options.ownProcessGroup = true;
    guard_.prepare();
    const int failure = child::spawn(options, pid_);
    ::close(slave);
    if (failure != 0) {
        guard_.release();
        ::close(master);
        // The spawn was handed pid_ itself; -1 makes terminate(), wait() and the destructor treat
        // this as no child.
        pid_ = -1;
        error = argv.empty() ? "nothing to run" : argv[0] + ": " + std::strerror(failure);
        return false;
    }
    outFd_ = master;
    guard_.watch(pid_);
    endWithSignal(pid_);
    if (interrupted()) terminate();
    return true;
}

// Does at most one successful read of up to 4096 bytes and blocks while there is nothing to read.
// The bytes are appended to `into`, which is not cleared first.
bool Child::readSome(std::string& into) {
    if (outFd_ < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        // An end signal comes back to the caller, to be said at once.
        if (n < 0 && errno == EINTR && interrupted()) return true;
        if (n < 0 && errno == EINTR) continue;
        // An error counts as the end too: on Linux a pseudo-terminal whose slave side is closed
        // everywhere reports EIO rather than 0.
        if (n <= 0) {
            ::close(outFd_);
            outFd_ = -1;
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        // This second copy is what wait() returns, so a caller may drop its own.
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

void Child::terminate() {
    // The negative pid addresses the group. The check matters: with pid_ at -1 the call would
    // signal process 1.
    if (pid_ > 0) ::kill(-pid_, SIGTERM);
}

ProcessResult Child::wait() {
    // With no child, or on a second call, the result is the default one, with started false.
    if (pid_ <= 0) return {};
    // Only a place for readSome to write; the full text gathers in output_.
    std::string rest;
    while (readSome(rest)) {
    }
    // Released once the child has ended but before it is reaped: until
    // then its group cannot be another's.
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so finished() can still collect its status.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    guard_.release();
    ProcessResult result = finished(pid_);
    pid_ = -1;
    endWithSignal(-1);
    result.output = std::move(output_);
    return result;
}

}  // namespace vestral::fax
