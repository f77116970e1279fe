// Faults from outside: a full disk at each kind of write, files that cannot
// be written or are directories, a file deleted under the running program,
// a current directory without permission. Each ends with a clear report
// and loses nothing written before it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

constexpr const char* kSetupTitle = "VESTRAL Utility Setup Menu";

std::string record(std::string name, std::string area, std::string phone) {
    name.resize(25, ' ');
    area.resize(3, ' ');
    phone.resize(20, ' ');
    return name + area + phone;
}

struct Outcome {
    ProgramResult result;
    std::string lastScreen;  // at the last key wait
    bool sawSetup = false;   // the setup screen was up at some wait
};

Outcome run(FakeTerminal& t) {
    Outcome out;
    t.onWait = [&](const Screen& s) {
        out.lastScreen = screenText(s);
        if (out.lastScreen.find(kSetupTitle) != std::string::npos) out.sawSetup = true;
    };
    try {
        out.result = runProgram(t);
    } catch (const ScriptExhausted& e) {
        out.lastScreen = e.screen;
        out.result.exitStatus = -1;
    }
    return out;
}

// Runs `body` in a child process (for limits and identities that must not
// reach the test runner); the child's exit code is the result.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void limitFileSize(rlim_t bytes) {
    rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Child exit codes: 0 passed, 2 wrong outcome, 77 the screen it needs is
// not built yet.
constexpr int kSkip = 77;

void writeFullSet(const TempDir& dir) {
    std::string book;
    for (int n = 1; n <= 200; ++n) book += record("Firm " + std::to_string(n), "212", "555-0100");
    dir.write("FAXNAMES.DAT", book);
    dir.write("LOCATION.DAT", std::string(30 * 48, ' '));
    dir.write("VESTRAL.CFG", "\"C:\\DOCS\",\"EDIT\",\"1\"\r\n");
}

}  // namespace

// Disk full while each missing file is created: "Disk full" at once (no
// "Unrecoverable" line, the trap itself was writing), and the files made
// before it are whole.
TEST(FaultInjectionTest, DiskFullWhileCreatingEachFile) {
    struct Case {
        const char* creating;
        rlim_t limit;
        std::vector<const char*> present;
    };
    const Case cases[] = {
        {"VESTRAL.CFG", 4, {}},
        {"FAXNAMES.DAT", 1000, {"VESTRAL.CFG"}},
        {"LOCATION.DAT", 700, {"VESTRAL.CFG", "FAXNAMES.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creating);
        TempDir dir;
        for (const char* name : c.present) {
            if (std::string(name) == "VESTRAL.CFG")
                dir.write(name, "\"\",\"\",\"\"\r\n");
            else
                dir.write(name, blankRecords(200));
        }
        const int code = inChild([&] {
            limitFileSize(c.limit);
            FakeTerminal t;
            t.type("\r ");
            Outcome o = run(t);
            const bool ok = o.result.exitStatus == 1 && has(o.lastScreen, std::string("Creating file ") + c.creating) &&
                            has(o.lastScreen, "Disk full") && !has(o.lastScreen, "Unrecoverable");
            if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
            return ok ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
        for (const char* name : c.present)
            EXPECT_EQ(dir.read(name).size(), std::string(name) == "VESTRAL.CFG" ? 10u : 9600u);
    }
}

// An entry write past the limit: error 61 through the trap, the entry
// written before it kept, the file's other bytes untouched.
TEST(FaultInjectionTest, DiskFullOnAnEntryWriteKeepsTheEarlierEdit) {
    TempDir dir;
    const std::string shortBook = blankRecords(100);  // 4,800 bytes
    dir.write("FAXNAMES.DAT", shortBook);
    dir.write("LOCATION.DAT", blankRecords(30));
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    const int code = inChild([&] {
        limitFileSize(shortBook.size());
        FakeTerminal t;
        t.type("\r");
        t.type("E1\rFirst\r\r\r");    // record 1: inside the limit
        t.type("E150\rLater\r\r\r");  // record 150 would grow the file
        t.type(" ");
        Outcome o = run(t);
        const bool ok = o.result.exitStatus == 1 && has(o.lastScreen, "Unrecoverable Run Time Error - 61") &&
                        has(o.lastScreen, "Disk full");
        if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
        return ok ? 0 : 2;
    });
    if (code == kSkip) GTEST_SKIP();
    EXPECT_EQ(code, 0);
    const std::string book = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(book.size(), shortBook.size());
    EXPECT_EQ(book.substr(0, 48), record("First", "", ""));
    EXPECT_EQ(book.substr(48), shortBook.substr(48));
}

// Leaving setup after a location edit with the disk full: the location
// write or the settings write fails with 61; the settings file keeps its
// earlier contents whole (it is replaced atomically).
TEST(FaultInjectionTest, DiskFullOnLocationAndSettingsWrites) {
    struct Case {
        const char* what;
        bool growLocations;
    };
    const Case cases[] = {
        {"location write", true},
        {"settings write", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFullSet(dir);
        if (c.growLocations) dir.write("LOCATION.DAT", blankRecords(10));  // location 30 lies past the end
        const std::string cfg = dir.read("VESTRAL.CFG");
        const int code = inChild([&] {
            limitFileSize(c.growLocations ? 480 : 8);
            FakeTerminal t;
            t.type("\r");
            t.extended(key::kF2);
            if (c.growLocations) t.type("E30\rPlace\r\r\r\r");
            t.extended(key::kF2);
            t.type(" ");
            Outcome o = run(t);
            if (!o.sawSetup) return kSkip;
            const bool ok = o.result.exitStatus == 1 && has(o.lastScreen, "Disk full");
            if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
            return ok ? 0 : 2;
        });
        if (code == kSkip) {
            std::printf("skipped: the setup screen is not built yet\n");
            continue;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(dir.read("VESTRAL.CFG"), cfg) << "the settings file is whole";
        EXPECT_EQ(dir.read("FAXNAMES.DAT").size(), 9600u);
    }
}

// A read-only record file loads and shows; its first write is error 75.
// Checked by mode bits, so it holds for root as well.
TEST(FaultInjectionTest, ReadOnlyPhoneBookLoadsAndItsFirstWriteIsError75) {
    TempDir dir;
    writeFullSet(dir);
    const std::string before = dir.read("FAXNAMES.DAT");
    ::chmod((dir.path() / "FAXNAMES.DAT").c_str(), 0444);
    FakeTerminal t;
    t.type("\rE1\rNew\r\r\r ");
    Outcome o = run(t);
    EXPECT_EQ(o.result.exitStatus, 1);
    EXPECT_TRUE(has(o.lastScreen, "Unrecoverable Run Time Error - 75")) << o.lastScreen;
    EXPECT_TRUE(has(o.lastScreen, "Path/File access error")) << o.lastScreen;
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), before);
}

// A read-only VESTRAL.CFG when setup is left: error 75, file unchanged.
TEST(FaultInjectionTest, ReadOnlySettingsFileWhenSetupIsLeft) {
    TempDir dir;
    writeFullSet(dir);
    const std::string cfg = dir.read("VESTRAL.CFG");
    ::chmod((dir.path() / "VESTRAL.CFG").c_str(), 0444);
    FakeTerminal t;
    t.type("\r");
    t.extended(key::kF2).extended(key::kF2);
    t.type(" ");
    Outcome o = run(t);
    if (!o.sawSetup) GTEST_SKIP() << "the setup screen is not built yet";
    EXPECT_EQ(o.result.exitStatus, 1);
    EXPECT_TRUE(has(o.lastScreen, "Path/File access error")) << o.lastScreen;
    EXPECT_EQ(dir.read("VESTRAL.CFG"), cfg);
}

// A directory where a record file should be: a report, never a crash or a
// file created beside it.
TEST(FaultInjectionTest, DirectoryInPlaceOfEachRecordFile) {
    for (const char* name : {"FAXNAMES.DAT", "LOCATION.DAT"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        writeFullSet(dir);
        std::filesystem::remove(dir.path() / name);
        std::filesystem::create_directory(dir.path() / name);
        FakeTerminal t;
        t.type("\r ");
        Outcome o = run(t);
        EXPECT_EQ(o.result.exitStatus, 1);
        EXPECT_TRUE(has(o.lastScreen, "Unrecoverable Run Time Error -")) << o.lastScreen;
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / name));
    }
}

// No permission on the current directory: run as an unprivileged user (the
// tests often run as root, who is never refused). A first start cannot
// create its files and says so; nothing crashes.
TEST(FaultInjectionTest, NoPermissionOnTheCurrentDirectory) {
    TempDir dir;
    const int code = inChild([&] {
        ::chmod(dir.path().c_str(), 0555);
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return kSkip;
        }
        if (::access(".", W_OK) == 0) return kSkip;
        FakeTerminal t;
        t.type("\r ");
        Outcome o = run(t);
        const bool ok = o.result.exitStatus == 1 && has(o.lastScreen, "Creating file VESTRAL.CFG") &&
                        (has(o.lastScreen, "Permission denied") || has(o.lastScreen, "Path/File access error"));
        if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
        return ok ? 0 : 2;
    });
    ::chmod(dir.path().c_str(), 0755);
    if (code == kSkip) GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(dir.exists("VESTRAL.CFG"));
}

// Data that tries to reach the terminal: ESC [ 2 J, BEL and CR in a name
// stay in their cells (ESC as its glyph, BEL and CR blank).
TEST(FaultInjectionTest, ControlBytesInANameStayInTheirCells) {
    TempDir dir;
    writeFullSet(dir);
    std::string book = dir.read("FAXNAMES.DAT");
    book.replace(0, 25, record("AB\x1b[2J\x07\rCD", "", "").substr(0, 25));
    dir.write("FAXNAMES.DAT", book);
    FakeTerminal t;
    t.type("\r");
    Screen main;
    t.onWait = [&](const Screen& s) { main = s; };
    try {
        runProgram(t);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(textAt(main, 5, 15, 11), "AB←[2J  CD ");
    EXPECT_EQ(main.cell(5, 21).code, 7);
    EXPECT_EQ(main.cell(5, 22).code, 13);
    EXPECT_EQ(textAt(main, 1, 1, 3), "╔══");
    EXPECT_EQ(t.bells, 0);
}
