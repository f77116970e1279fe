// FAX VIEW on documents that never end, in a child of its own: off a
// terminal, after TERM or HUP, and after Ctrl-C on a terminal of its own.
// Whatever the way out, no converter and no scratch file may be left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fax/base/end_signal.hpp"
#include "fax/commands/fax_command.hpp"
#include "fax/documents/viewer.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Way { Pipe, Term, Hangup, CtrlC };

const char* wayName(Way way) {
    switch (way) {
    case Way::Pipe:
        return "off a terminal";
    case Way::Term:
        return "TERM";
    case Way::Hangup:
        return "HUP";
    case Way::CtrlC:
        break;
    }
    return "Ctrl-C on a terminal";
}

// A file of /proc, or what of it could be read: a process that ends while
// it is read makes the read fail (ESRCH), which is no error here.
std::string procFile(const fs::path& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// The processes whose parent is this one: with this process the subreaper,
// whatever the viewer's child left behind comes here when it ends.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = procFile(entry.path() / "stat");
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state != 'Z') {
            found.push_back(static_cast<pid_t>(std::stoi(leaf)));
        }
    }
    return found;
}

// A converter at work: some process holds the scratch directory open.
bool converterRunning(const std::string& scratch) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string line = procFile(entry.path() / "cmdline");
        if (line.rfind("gs", 0) == 0 && line.find(scratch) != std::string::npos) return true;
    }
    return false;
}

struct Outcome {
    std::string said;
    int status = -1;
    bool ended = false;
};

// Runs viewFile in a child with TMPDIR at `scratch`, its output on a pipe
// or on a terminal of its own, the signal of `way` once its converter runs.
Outcome viewInChild(const std::string& document, const std::string& scratch, const std::string& home, Way way,
                    const ConversionLimits& limits) {
    int fds[2] = {-1, -1};
    int master = -1;
    std::string slaveName;
    if (way == Way::CtrlC) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slaveName = ::ptsname(master);
    } else {
        EXPECT_EQ(::pipe(fds), 0);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", scratch.c_str(), 1);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            ::setenv(name, home.c_str(), 1);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        if (way == Way::CtrlC) {
            // A session of its own, the terminal its controlling one.
            ::setsid();
            const int slave = ::open(slaveName.c_str(), O_RDWR);
            if (slave < 0) ::_exit(90);
            for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
            ::close(slave);
            ::close(master);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            // No terminal to read keys from, as in a script.
            ::setsid();
        }
        // With the signal the command as FAX runs it, at its own bounds.
        int status = 0;
        if (way == Way::Pipe) {
            catchEndSignals();
            status = viewFile(document, limits) ? 0 : 1;
        } else {
            status = runFaxCommand({"VIEW", document});
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    const int readFd = way == Way::CtrlC ? master : fds[0];
    if (fds[1] >= 0) ::close(fds[1]);
    Outcome outcome;
    bool signalled = way == Way::Pipe;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd fd{readFd, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n > 0) outcome.said.append(buffer, static_cast<std::size_t>(n));
        }
        if (!signalled && converterRunning(scratch)) {
            signalled = true;
            if (way == Way::Term) ::kill(pid, SIGTERM);
            if (way == Way::Hangup) ::kill(pid, SIGHUP);
            // What the terminal's driver makes of the key.
            if (way == Way::CtrlC) {
                EXPECT_EQ(::write(master, "\003", 1), 1);
            }
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            outcome.ended = true;
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
    }
    if (!outcome.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (char buffer[4096];;) {
        pollfd fd{readFd, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) break;
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        if (n <= 0) break;
        outcome.said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readFd);
    // Lines as wrapped for the terminal joined again.
    std::string joined;
    for (char c : outcome.said) {
        if (c == '\r') continue;
        if (c == '\n') c = ' ';
        if (c == ' ' && !joined.empty() && joined.back() == ' ') continue;
        joined += c;
    }
    outcome.said = joined;
    return outcome;
}

TEST(ViewBounds, HostileDocumentsLeaveNoProcessAndNoScratch) {
    TempDir dir;
    writeFile(dir.file("loop.ps"), "%!\n{} loop\n");
    writeFile(dir.file("print.ps"), "%!\n/s (a line that is printed for ever) def { s print } loop\n");
    writeFile(dir.file("million.ps"), "%!PS\n1000000 { showpage } repeat\n");
    // Small bounds, so that each case ends in a second or two; with a
    // signal, FAX's own (the signal comes long before them).
    ConversionLimits quick;
    quick.idleSeconds = 1;
    quick.pages = 20;
    struct Case {
        std::string document;
        Way way;
        std::string said;
    };
    const Case cases[] = {
        {"loop.ps", Way::Pipe, "Ghostscript was stopped when it made no page for 1 second"},
        {"print.ps", Way::Pipe, "Ghostscript was stopped when it made no page for 1 second"},
        {"million.ps", Way::Pipe, "Ghostscript was stopped when it passed 20 pages"},
        {"loop.ps", Way::Term, "Interrupted"},
        {"print.ps", Way::Term, "Interrupted"},
        {"million.ps", Way::Term, "Interrupted"},
        {"loop.ps", Way::Hangup, "Interrupted"},
        {"print.ps", Way::Hangup, "Interrupted"},
        {"million.ps", Way::Hangup, "Interrupted"},
        {"loop.ps", Way::CtrlC, "Interrupted"},
        {"print.ps", Way::CtrlC, "Interrupted"},
        {"million.ps", Way::CtrlC, "Interrupted"},
    };
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        TempDir scratch;
        const std::string where = c.document + ", " + wayName(c.way);
        const Outcome outcome =
            viewInChild(dir.file(c.document), scratch.path().string(), dir.path().string(), c.way, quick);
        EXPECT_TRUE(outcome.ended) << where;
        EXPECT_EQ(outcome.status, 1) << where;
        EXPECT_NE(outcome.said.find(c.said), std::string::npos) << where << ": " << outcome.said;
        // Anything left of the converter came here when the viewer ended.
        const std::vector<pid_t> left = children();
        EXPECT_EQ(left, std::vector<pid_t>{}) << where;
        for (pid_t stray : left) ::kill(stray, SIGKILL);
        while (::waitpid(-1, nullptr, left.empty() ? WNOHANG : 0) > 0) {
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
            files.push_back(entry.path().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{}) << where;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace vestral::fax
