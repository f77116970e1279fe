/*
 * Starts the program on a scripted terminal in a fresh directory, then checks the screens it
 * waited at and the bytes it left on disk when its three data files are absent, partly there or
 * there in lower case. Each test makes its TempDir first, because that changes the current
 * directory the program then works in. Keys, recorder and write faults are set up before the run;
 * recorded screens and files are compared after it. One test leaves the program out and calls the
 * handler for a file not found directly, on a console of its own.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/error_trap.hpp"
#include "app/notice.hpp"
#include "io_faults.hpp"
#include "storage/file_names.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// The notice as the screen shows it while it waits for the key.
void expectNotice(const Screen& s) {
    EXPECT_EQ(textAt(s, 2, 10, 59), "VESTRAL is an Interface for IBM's Fax Utility supplied with");
    EXPECT_EQ(textAt(s, 3, 10, 54), "the IBM PS/2 Internal Data Fax Modem for Model L40 SX.");
    // Besides text and place, the loop bounds each line: the last cell used is column + size - 1,
    // so a line of the full 72 characters can start no further right than column 9 (9 + 72 - 1 =
    // 80).
    for (const NoticeLine& line : kNoticeLines) {
        EXPECT_EQ(textAt(s, line.row, line.column, static_cast<int>(line.text.size())), std::string(line.text));
        EXPECT_LE(line.text.size(), 72u);
        EXPECT_LE(line.column + static_cast<int>(line.text.size()) - 1, 80);
    }
    EXPECT_EQ(textAt(s, 24, 25, 23), "Press Enter to Continue");
    EXPECT_EQ(textAt(s, 24, 53, 26), std::string(kCreditLine));
    for (int row : {1, 4, 10, 11, 14, 16, 17, 18, 22, 23, 25}) EXPECT_EQ(rowText(s, row), std::string(80, ' ')) << row;
    EXPECT_EQ(s.cursorRow(), 24);
    // The credit line fills 26 cells from column 53, so it ends at column 78 and the cursor rests
    // one cell after it.
    EXPECT_EQ(s.cursorColumn(), 79);
}

}  // namespace

// The names created in a directory, in the order the kernel saw them.
class CreationLog {
public:
    // Non-blocking, so that names() comes to an end once the queue is drained instead of waiting
    // for another event.
    explicit CreationLog(const std::filesystem::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // A file written under another name and renamed into place raises IN_MOVED_TO for its
        // final name, not IN_CREATE, so both are watched.
        if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~CreationLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    CreationLog(const CreationLog&) = delete;
    CreationLog& operator=(const CreationLog&) = delete;
    bool ready() const { return fd_ >= 0; }

    // Names that end up in the directory, temporary ones left out.
    std::vector<std::string> names() const {
        // Reading takes the events out of the queue, so a second call would return just the names
        // that arrived since the first.
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            // One read can return several events of different lengths, packed one after another.
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
                // `len` counts the zero bytes that pad the name; building the string from the
                // pointer stops at the first of them.
                const std::string name = event->len > 0 ? event->name : "";
                if (name == "VESTRAL.CFG" || name == "FAXNAMES.DAT" || name == "LOCATION.DAT") out.push_back(name);
                // The step uses the padded length, not the length of the name, or the next header
                // would be read from the wrong place.
                i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return out;
    }

private:
    int fd_;
};

TEST(StartTest, FirstStartCreatesTheThreeFilesInOrder) {
    TempDir dir;
    // The watch has to exist before the program runs, as inotify does not report what happened
    // earlier.
    CreationLog log(dir.path());
    ASSERT_TRUE(log.ready());
    FakeTerminal t;
    WaitRecorder recorder(t);
    t.extended(key::kF2);  // any key ends the notice and is consumed
    t.type("q");
    ProgramResult result = runScenario(t);
    EXPECT_EQ(result.exitStatus, 0);
    // One wait for the key that ends the notice and one for the q that quits. ASSERT, because
    // waits[0] is read next.
    ASSERT_EQ(recorder.waits.size(), 2u);
    expectNotice(recorder.waits[0]);
    EXPECT_EQ(log.names(), (std::vector<std::string>{"VESTRAL.CFG", "FAXNAMES.DAT", "LOCATION.DAT"}));
    // Three empty quoted fields, two commas and CR LF: 10 bytes, a number the write fault test
    // below counts on.
    EXPECT_EQ(dir.read("VESTRAL.CFG"), std::string("\"\",\"\",\"\"\r\n"));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), blankRecords(200));
    EXPECT_EQ(dir.read("LOCATION.DAT"), blankRecords(30));
    // Quitting leaves a cleared screen.
    EXPECT_EQ(screenText(t.shown), screenText(Screen{}));
}

TEST(StartTest, CreationLinesAppearAtTheBottomOfTheTextWindow) {
    // The trap prints where the cursor stood after the credit line: the fit
    // rule and each line end scroll the window, so the lines land on rows
    // 21-23.
    TempDir dir;
    FakeTerminal t;
    Console console(t);
    ProgramState state;
    console.placeCursor(24, 53);
    console.printText(kCreditLine);
    for (const char* name : {kSettingsFileName, kPhoneBookFileName, kLocationFileName}) {
        // The error passed below holds a code and the word "probe", so the name of the file to
        // create reaches the trap through the state.
        state.probeFileName = name;
        EXPECT_TRUE(trapMissingFile(console, state, RunTimeError(err::kFileNotFound, "probe"))) << name;
    }
    const Screen& s = console.screen();
    // The credit line moved from row 24 to row 20 by four scrolls: one because the first message
    // does not fit after column 78, and one for each of the three line ends.
    EXPECT_EQ(textAt(s, 20, 53, 26), std::string(kCreditLine));
    EXPECT_EQ(textAt(s, 21, 1, 26), "Creating file VESTRAL.CFG ");
    EXPECT_EQ(textAt(s, 22, 1, 26), "Creating file FAXNAMES.DAT");
    EXPECT_EQ(textAt(s, 23, 1, 26), "Creating file LOCATION.DAT");
    EXPECT_EQ(rowText(s, 24), std::string(80, ' '));
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(dir.read("VESTRAL.CFG"), std::string("\"\",\"\",\"\"\r\n"));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), blankRecords(200));
    EXPECT_EQ(dir.read("LOCATION.DAT"), blankRecords(30));
}

TEST(StartTest, OnlyMissingFilesAreCreatedAndExistingOnesKept) {
    TempDir dir;
    const std::string cfg = "\"C:\\DOCS\",\"EDIT\",\"3\"\r\n";
    std::string book = blankRecords(200);
    // Four blanks give way to four letters, so the book keeps its 9,600 bytes and its record
    // boundaries.
    book.replace(0, 4, "ACME");
    dir.write("VESTRAL.CFG", cfg);
    dir.write("FAXNAMES.DAT", book);
    FakeTerminal t;
    // The blank ends the notice and q quits.
    t.type(" q");
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    EXPECT_EQ(dir.read("VESTRAL.CFG"), cfg);
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), book);
    EXPECT_EQ(dir.read("LOCATION.DAT"), blankRecords(30));
}

TEST(StartTest, LowerCaseFilesFromADosDirectoryAreUsed) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(0, 4, "ACME");
    dir.write("faxnames.dat", book);
    dir.write("location.dat", blankRecords(30));
    dir.write("vestral.cfg", "\"\",\"\",\"1\"\r\n");
    FakeTerminal t;
    WaitRecorder recorder(t);
    t.type(" q");
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    ASSERT_EQ(recorder.waits.size(), 2u);
    const Screen& main = recorder.waits[1];
    // Holds when there is no upper-case file, and also when there is one with the same bytes. It
    // fails if a second, different book was made beside the lower-case one.
    EXPECT_FALSE(dir.exists("FAXNAMES.DAT") && dir.read("FAXNAMES.DAT") != book);
    EXPECT_EQ(textAt(main, 5, 15, 4), "ACME");
}

TEST(StartTest, FirstStartShowsTheCreationLinesInOrderUnderTheScrolledNotice) {
    // The disk fails once VESTRAL.CFG (10 bytes) and FAXNAMES.DAT (9,600)
    // are written, so the report shows the screen as creation left it.
    TempDir dir;
    RecordingCalls calls;
    // The first two files use up exactly these 9,610 bytes, so the next write finds the allowance
    // at 0 and fails with EIO. RecordingCalls lifts the limit after that one failure.
    calls.acceptBytes = 10 + 9600;
    const ScopedCalls failing(calls);
    FakeTerminal t;
    WaitRecorder recorder(t);
    // Enter ends the notice; the blank answers the key prompt of the error report.
    t.type("\r ");
    const ProgramResult result = runScenario(t);
    EXPECT_EQ(result.exitStatus, 1);
    ASSERT_EQ(recorder.waits.size(), 2u);
    const Screen& atReport = recorder.waits[1];
    // The notice's last rows scrolled up by the three lines and the report:
    // blank line, message, blank line, key prompt.
    EXPECT_EQ(textAt(atReport, 17, 25, 23), "Press Enter to Continue");
    // Seven rows above its place in the notice: three creation lines and four rows of report.
    EXPECT_EQ(textAt(atReport, 17, 53, 26), std::string(kCreditLine));
    EXPECT_EQ(textAt(atReport, 18, 1, 27), "Creating file VESTRAL.CFG  ");
    EXPECT_EQ(textAt(atReport, 19, 1, 27), "Creating file FAXNAMES.DAT ");
    EXPECT_EQ(textAt(atReport, 20, 1, 27), "Creating file LOCATION.DAT ");
    EXPECT_EQ(rowText(atReport, 21), std::string(80, ' '));
    // rfind with start position 0 can match only at the beginning of the row, so this tests a
    // prefix and leaves the rest of the row open.
    EXPECT_EQ(rowText(atReport, 22).rfind("Device I/O error in module VESTRAL", 0), 0u) << rowText(atReport, 22);
    EXPECT_EQ(rowText(atReport, 23), std::string(80, ' '));
    EXPECT_EQ(textAt(atReport, 24, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(screenText(atReport).find("Unrecoverable"), std::string::npos);
    EXPECT_EQ(dir.read("VESTRAL.CFG"), std::string("\"\",\"\",\"\"\r\n"));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), blankRecords(200));
}
