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

struct Outcome {
    ProgramResult result;
    std::string lastScreen;  // at the last key wait
    bool sawSetup = false;   // the setup screen was up at some wait
};

// The program to its end; a script that runs out counts as a failed run
// here, since some callers are child processes.
Outcome run(FakeTerminal& t) {
    WaitRecorder recorder(t);
    Outcome out;
    try {
        out.result = runProgram(t);
    } catch (const ScriptExhausted&) {
        out.result.exitStatus = -1;
    }
    out.lastScreen = recorder.lastText();
    for (const Screen& s : recorder.waits) out.sawSetup |= screenText(s).find(kSetupTitle) != std::string::npos;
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

// Child exit codes: 0 passed, 2 wrong outcome, 3 could not set up.
constexpr int kSetUpFailed = 3;

void writeFullSet(const TempDir& dir) {
    std::string book;
    for (int n = 1; n <= 200; ++n) book += faxRecord("Firm " + std::to_string(n), "212", "555-0100");
    dir.write("FAXNAMES.DAT", book);
    dir.write("LOCATION.DAT", std::string(30 * 48, ' '));
    dir.write("VESTRAL.CFG", "\"C:\\DOCS\",\"EDIT\",\"1\"\r\n");
}

}  // namespace

// Disk full while each missing file is created: "Disk full" at once (no
// "Unrecoverable" line, the trap itself was writing), and the files made
// before it are whole. A record file cut short counts as existing: the next
// start loads it as it is and creates only what is still missing.
TEST(FaultInjectionTest, DiskFullWhileCreatingEachFile) {
    constexpr std::size_t kAbsent = std::string::npos;
    struct Case {
        const char* creating;
        rlim_t limit;
        std::vector<const char*> present;
        std::size_t leftBehind;  // bytes of the file being created, after the failure
    };
    const Case cases[] = {
        {"VESTRAL.CFG", 4, {}, kAbsent},  // replaced whole or not at all
        {"FAXNAMES.DAT", 1000, {"VESTRAL.CFG"}, 1000},
        {"FAXNAMES.DAT", 1000, {}, 1000},  // created straight after the settings
        {"LOCATION.DAT", 700, {"VESTRAL.CFG", "FAXNAMES.DAT"}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.creating << " after " << c.present.size() << " present");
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
                            has(o.lastScreen, "Disk full in module VESTRAL") && !has(o.lastScreen, "Unrecoverable");
            if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
            return ok ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
        for (const char* name : c.present)
            EXPECT_EQ(dir.read(name).size(), std::string(name) == "VESTRAL.CFG" ? 10u : 9600u);
        if (c.leftBehind == kAbsent) {
            EXPECT_FALSE(dir.exists(c.creating));
        } else {
            ASSERT_TRUE(dir.exists(c.creating));
            EXPECT_EQ(dir.read(c.creating).size(), c.leftBehind);
        }
        const std::string left = dir.exists(c.creating) ? dir.read(c.creating) : std::string();
        if (std::string(c.creating) != "LOCATION.DAT") {
            EXPECT_FALSE(dir.exists("LOCATION.DAT"));
        }

        FakeTerminal t;
        t.type("\rq");
        EXPECT_EQ(runScenario(t).exitStatus, 0);
        const std::pair<const char*, std::string> whole[] = {
            {"VESTRAL.CFG", "\"\",\"\",\"\"\r\n"},
            {"FAXNAMES.DAT", blankRecords(200)},
            {"LOCATION.DAT", blankRecords(30)},
        };
        for (const auto& [name, bytes] : whole) {
            const bool cutShort = std::string(name) == c.creating && c.leftBehind != kAbsent;
            EXPECT_EQ(dir.read(name), cutShort ? left : bytes) << name;
        }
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
    EXPECT_EQ(code, 0);
    const std::string book = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(book.size(), shortBook.size());
    EXPECT_EQ(book.substr(0, 48), faxRecord("First", "", ""));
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
            const bool ok = o.sawSetup && o.result.exitStatus == 1 && has(o.lastScreen, "Disk full");
            if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
            return ok ? 0 : 2;
        });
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

// A read-only VESTRAL.CFG when setup is left, changed or not: error 75
// through the trap, the file unchanged.
TEST(FaultInjectionTest, ReadOnlySettingsFileWhenSetupIsLeft) {
    for (const char* keysInSetup : {"", "c\b7\r"}) {
        SCOPED_TRACE(testing::Message() << "keys in setup [" << keysInSetup << "]");
        TempDir dir;
        writeFullSet(dir);
        const std::string cfg = dir.read("VESTRAL.CFG");
        ASSERT_EQ(::chmod((dir.path() / "VESTRAL.CFG").c_str(), 0444), 0);
        FakeTerminal t;
        t.type("\r");
        t.extended(key::kF2).type(keysInSetup).extended(key::kF2);
        t.type(" ");  // the report's key
        Outcome o = run(t);
        EXPECT_TRUE(o.sawSetup);
        EXPECT_EQ(o.result.exitStatus, 1);
        EXPECT_TRUE(has(o.lastScreen, "Path/File access error")) << o.lastScreen;
        EXPECT_TRUE(has(o.result.errorReport, "Unrecoverable Run Time Error - 75")) << o.result.errorReport;
        EXPECT_TRUE(has(o.result.errorReport, "Path/File access error")) << o.result.errorReport;
        EXPECT_EQ(dir.read("VESTRAL.CFG"), cfg);
        EXPECT_TRUE(t.keys.empty());
    }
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
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            std::fprintf(stderr, "cannot drop to an unprivileged user\n");
            return kSetUpFailed;
        }
        if (::access(".", W_OK) == 0) {
            std::fprintf(stderr, "the directory is still writable\n");
            return kSetUpFailed;
        }
        FakeTerminal t;
        t.type("\r ");
        Outcome o = run(t);
        const bool ok = o.result.exitStatus == 1 && has(o.lastScreen, "Creating file VESTRAL.CFG") &&
                        (has(o.lastScreen, "Permission denied") || has(o.lastScreen, "Path/File access error"));
        if (!ok) std::fprintf(stderr, "%s\n", o.lastScreen.c_str());
        return ok ? 0 : 2;
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(dir.exists("VESTRAL.CFG"));
}

// Data that tries to reach the terminal: ESC [ 2 J, BEL and CR in a name
// stay in their cells (ESC as its glyph, BEL and CR blank).
TEST(FaultInjectionTest, ControlBytesInANameStayInTheirCells) {
    TempDir dir;
    writeFullSet(dir);
    std::string book = dir.read("FAXNAMES.DAT");
    book.replace(0, 25, faxRecord("AB\x1b[2J\x07\rCD", "", "").substr(0, 25));
    dir.write("FAXNAMES.DAT", book);
    FakeTerminal t;
    t.type("\rq");
    WaitRecorder recorder(t);
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    ASSERT_EQ(recorder.waits.size(), 2u);
    const Screen& main = recorder.waits[1];
    EXPECT_EQ(textAt(main, 5, 15, 11), "AB←[2J  CD ");
    EXPECT_EQ(main.cell(5, 21).code, 7);
    EXPECT_EQ(main.cell(5, 22).code, 13);
    EXPECT_EQ(textAt(main, 1, 1, 3), "╔══");
    EXPECT_EQ(t.bells, 0);
}
