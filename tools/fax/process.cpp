/*
 * Runs outside programs and gathers how they ended, while keeping the terminal and scratch files
 * recoverable when an end signal arrives. Piped runs go through spawnPiped, are read to end of
 * file and are then reaped by finished; runOnTerminal uses no pipe. The handler, the runs and
 * KeyWatch share the globals below: a run records its pid after the spawn and resets it after
 * reaping, and KeyWatch stores the old terminal mode before changing it. A Child can be read
 * piecemeal while KeyWatch waits on both its output and the keyboard.
 */
#include "fax/process.hpp"

#include <fcntl.h>
#include <poll.h>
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

extern char** environ;

namespace vestral::fax {

namespace {

// For the signal handler: the terminal as it was, and the children to end.
int g_ttyFd = -1;
termios g_savedTermios{};
bool g_termiosChanged = false;
volatile pid_t g_childGroup = -1;
volatile pid_t g_capturedChild = -1;
// Zero means that no end signal has come. It is never reset here, so once set it makes later piped
// runs refuse to start.
volatile sig_atomic_t g_endSignal = 0;

// The run is not cut short here: the signal is noted, the children are
// told to end, and the waits return, so that every scratch file is removed
// and the user is told what became of the fax.
void onEndSignal(int sig) {
    // The first signal wins: SIGINT followed by SIGTERM leaves SIGINT recorded.
    if (g_endSignal == 0) g_endSignal = sig;
    if (g_termiosChanged && g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
    // A negative pid addresses the whole process group, so the child's own children are reached
    // too. The check for a positive value matters, as negating the idle -1 would signal process 1.
    if (g_childGroup > 0) ::kill(-g_childGroup, SIGTERM);
    if (g_capturedChild > 0) ::kill(g_capturedChild, SIGTERM);
}

// Reaps the child and splits its status: exit code 3 gives exitCode 3, while death by SIGTERM sets
// signal and leaves exitCode at its default. An interrupted waitpid is retried, since leaving
// early would leave a zombie.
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
    // Close-on-exec keeps both pipe ends from leaking into other programs started meanwhile. A
    // stray copy of the write end would hold back end of file for the reader.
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
    // The spawn reports failure as an errno value in its return, not through errno. The parent's
    // write end is closed either way, or the read loop would never see end of file.
    const int failure = child::spawn(options, pid);
    ::close(pipeFds[1]);
    if (failure != 0) {
        ::close(pipeFds[0]);
        error = argv[0] + ": " + std::strerror(failure);
        return -1;
    }
    readFd = pipeFds[0];
    return pid;
}

}  // namespace

// Child::start and KeyWatch both call this, so the handlers go in once, at first need, and stay
// for the rest of the process.
void catchEndSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait on a key or a child must come back at once.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

int endSignal() { return g_endSignal; }

bool interrupted() { return g_endSignal != 0; }

// A name with a slash is taken as a path and not searched for. Otherwise the PATH entries are
// tried in order, and the first regular file that can be executed wins.
std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) == 0) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // Directories usually carry the execute bit as well, so access alone would accept one of
        // the same name.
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
    // From here the handler can end this child. It is signalled by pid alone, because it was
    // spawned without a group of its own.
    g_capturedChild = pid;
    // A signal between the check above and here must still end the child.
    if (interrupted()) ::kill(pid, SIGTERM);
    std::string output;
    char buffer[4096];
    // The pipe is drained before the child is waited for. The other way round, a child with more
    // output than the pipe holds would block on writing and never exit.
    for (;;) {
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readFd);
    ProcessResult result = finished(pid);
    g_capturedChild = -1;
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
    // Declared before the spawn so that it covers the child's whole run, up to the wait inside
    // finished.
    const IgnoreInterruptsWhileChildRuns guard;
    const int failure = child::spawn(options, pid);
    if (failure != 0) {
        result.startError = argv[0] + ": " + std::strerror(failure);
    } else {
        result = finished(pid);
    }
    return result;
}

Child::~Child() {
    if (pid_ > 0) {
        terminate();
        wait();
    }
    if (outFd_ >= 0) ::close(outFd_);
}

// The child leads its own process group, which lets terminate and the signal handler reach
// everything it starts. The second interrupted check covers a signal that came before g_childGroup
// was set.
bool Child::start(const std::vector<std::string>& argv, const std::string& workDir, std::string& error) {
    catchEndSignals();
    pid_ = spawnPiped(argv, workDir, true, outFd_, error);
    if (pid_ < 0) return false;
    g_childGroup = pid_;
    if (interrupted()) terminate();
    return true;
}

// Blocks until some output arrives, then appends it both to the caller's string and to output_, so
// wait can still return the full text. End of file or an error closes the descriptor, and later
// calls return false at once.
bool Child::readSome(std::string& into) {
    if (outFd_ < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(outFd_);
            outFd_ = -1;
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

void Child::terminate() {
    if (pid_ > 0) ::kill(-pid_, SIGTERM);
}

// Reads whatever output is left, then reaps. Clearing pid_ makes a second call return an empty
// result and keeps the destructor from signalling a pid that may since have been reused.
ProcessResult Child::wait() {
    if (pid_ <= 0) return {};
    std::string rest;
    while (readSome(rest)) {
    }
    ProcessResult result = finished(pid_);
    pid_ = -1;
    g_childGroup = -1;
    result.output = std::move(output_);
    return result;
}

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
    // The old mode is stored before the terminal is changed, and g_termiosChanged is set last, so
    // the handler never restores a mode that was not saved.
    g_savedTermios = raw;
    g_ttyFd = fd_;
    // Ctrl-C still interrupts: the handler puts the terminal back.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // A read returns as soon as one byte is there, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_termiosChanged = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

KeyWatch::~KeyWatch() {
    if (fd_ < 0) return;
    if (g_termiosChanged) ::tcsetattr(fd_, TCSANOW, &g_savedTermios);
    g_termiosChanged = false;
    g_ttyFd = -1;
    ::close(fd_);
}

// Waits for a key, for otherFd, or for the timeout; a negative descriptor is left out of the poll.
// With neither present it merely sleeps. If both are ready the key is reported first, and the
// output remains for the next call.
KeyWatch::Event KeyWatch::wait(int timeoutMs, int otherFd) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {otherFd, POLLIN, 0}};
    pollfd* first = fd_ >= 0 ? fds : fds + 1;
    const nfds_t count = static_cast<nfds_t>((fd_ >= 0 ? 1 : 0) + (otherFd >= 0 ? 1 : 0));
    if (count == 0) {
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return Event::Timeout;
    }
    if (fd_ < 0) fds[1] = {otherFd, POLLIN, 0};
    const int n = ::poll(first, count, timeoutMs);
    // A signal makes poll fail, which also counts as a timeout, so the caller regains control and
    // can check interrupted().
    if (n <= 0) return Event::Timeout;
    if (fd_ >= 0 && (fds[0].revents & POLLIN)) {
        char buffer[64];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // One press can send several bytes: an arrow key arriving as ESC [ A gives lastKey_ ESC
        // and all three bytes in lastKeys_.
        lastKey_ = got > 0 ? buffer[0] : 0;
        lastKeys_.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        return Event::Key;
    }
    if (fd_ >= 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
        // The terminal is gone: nobody can press a key any more.
        ::close(fd_);
        fd_ = -1;
    }
    return otherFd >= 0 ? Event::Readable : Event::Timeout;
}

ScratchDir::ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, so the path stays valid for a child started in another working
    // directory.
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/vestral-fax.XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so pattern then holds the real name. On
    // failure path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = pattern + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vestral::fax
