/*
 * Checks the journal of faxes from the text of a single line up to files written by several
 * processes at once. Lines go in through appendJournal, which locks the journal, starts a file for
 * each month, and gives each line a serial and a hash over the line before it. readJournal brings
 * the lines back across those files, and verifyJournal follows the hashes and names the first line
 * that does not fit. Where another process, a signal or a failing write is needed, the tests fork,
 * and the child reports back through its exit code. The last tests cover choosing lines by time
 * and result.
 */
#include "fax/records/journal.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>

#include "fax/base/end_signal.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;

// A complete entry as a caller hands it in. ended, report, serial and hash are left alone; the
// last two are set by appendJournal. Its job, 12, turns up again in later expectations.
JournalEntry sample() {
    JournalEntry e;
    e.time = "2026-12-24 14:52:10";
    e.direction = "send";
    e.number = "5550102";
    e.name = "Branch North";
    e.pages = 3;
    e.announced = 3;
    e.seconds = 125;
    e.line = "hylafax localhost:4559";
    e.result = "sent";
    e.files = {"memo.txt", "report.pdf"};
    e.job = "12";
    e.kept = "20261224-145210-1";
    e.station = "+1 212 555 1234";
    return e;
}

TEST(JournalFormat, HeaderNamesEveryColumnInOrder) {
    // Fields are known by their position, so the order is part of the format. A later column can
    // go only at the end: older, shorter lines then still read, with the new fields empty. The
    // hash comes last because it covers what stands before it.
    EXPECT_EQ(journalHeader(),
              "time\tdirection\tnumber\tname\tpages\tannounced\tseconds\tline\tresult\treason\tfiles\tjob\tkept\t"
              "station\tended\treport\tserial\thash");
}

TEST(JournalFormat, OneEntryIsOneLineOfEighteenColumns) {
    JournalEntry e = sample();
    e.ended = "2026-12-24 14:54:15";
    e.report = "20261224-145210-1.pdf";
    e.serial = 7;
    e.hash = std::string(64, 'a');
    // The empty reason still takes its place, which shows as two tabs after "sent". The two file
    // names share one column, separated by a semicolon.
    EXPECT_EQ(formatJournalLine(e),
              "2026-12-24 14:52:10\tsend\t5550102\tBranch North\t3\t3\t125\thylafax localhost:4559\tsent\t\t"
              "memo.txt;report.pdf\t12\t20261224-145210-1\t+1 212 555 1234\t2026-12-24 14:54:15\t"
              "20261224-145210-1.pdf\t7\t" +
                  std::string(64, 'a'));
    // Formatting and parsing must undo each other for serial and hash as well, as the chain is
    // checked on lines read back from the file.
    const std::optional<JournalEntry> back = parseJournalLine(formatJournalLine(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ended, e.ended);
    EXPECT_EQ(back->report, e.report);
    EXPECT_EQ(back->serial, 7);
    EXPECT_EQ(back->hash, e.hash);
}

// A journal from before the station column: its header is no entry and its
// lines read with the station unknown.
TEST(JournalFormat, AnOlderJournalStillReads) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    test::writeFile(file.string(),
                    "time\tdirection\tnumber\tname\tpages\tannounced\tseconds\tline\tresult\treason\tfiles\tjob\tkept\n"
                    "2026-12-24 14:52:10\tsend\t5550102\tBranch North\t3\t3\t125\tefax ttyS0\tsent\t\tmemo.txt\t\t"
                    "20261224-145210-1\n");
    std::vector<JournalEntry> entries;
    std::string error;
    // The old line has 13 columns and ends with kept. Its job is empty but present, so kept is
    // still found in its place, and station, the 14th, is simply not there.
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kept, "20261224-145210-1");
    EXPECT_EQ(entries[0].station, "");
    // A line appended now goes after it and both read.
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    // The same vector is used again and ends with two entries, not three: readJournal replaces
    // what was in it.
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].station, "+1 212 555 1234");
}

// What a field may hold and how it is written: the line stays one line of
// eighteen columns whatever the names hold, and reads back as it was.
TEST(JournalFormat, AwkwardTextIsEscapedAndReadsBack) {
    // Each case gives the values and the exact text of their two columns. In the expected text a
    // doubled backslash in the source is one in the file, so a tab becomes a backslash followed by
    // the letter t.
    struct Case {
        const char* what;
        std::string reason;
        std::vector<std::string> files;
        const char* reasonColumn;
        const char* filesColumn;
    } cases[] = {
        {"a tab", "busy\tagain", {"a\tb.txt"}, "busy\\tagain", "a\\tb.txt"},
        {"a newline", "no\nanswer", {"x"}, "no\\nanswer", "x"},
        {"a carriage return", "x\ry", {}, "x\\ry", ""},
        {"a backslash", "C:\\fax", {"c:\\memo"}, "C:\\\\fax", "c:\\\\memo"},
        {"a ';' in a name", "a;b", {"one;two.txt", "three"}, "a;b", "one\\;two.txt;three"},
        {"an empty name among names", "", {"", "b"}, "", ";b"},
    };
    for (const Case& c : cases) {
        JournalEntry e = sample();
        e.reason = c.reason;
        e.files = c.files;
        // In file names a semicolon gets a backslash, as it would otherwise split the name; in a
        // reason it means nothing and stays as it is. A backslash is doubled, so that C:\fax does
        // not read back with a control character in it.
        const std::string line = formatJournalLine(e);
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
        // Seventeen tabs separate eighteen columns. One more would mean that a tab from a field
        // got through unescaped.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 17) << c.what;
        // Splits at the bare tabs without using the parser, so that the written form is checked by
        // itself and an error made alike in both directions cannot hide.
        const auto columns = [&] {
            std::vector<std::string> out(1);
            for (char ch : line) {
                if (ch == '\t')
                    out.emplace_back();
                else
                    out.back().push_back(ch);
            }
            return out;
        }();
        // Counted from 0, column 9 is the reason and column 10 the files.
        EXPECT_EQ(columns[9], c.reasonColumn) << c.what;
        EXPECT_EQ(columns[10], c.filesColumn) << c.what;
        const std::optional<JournalEntry> back = parseJournalLine(line);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->reason, c.reason) << c.what;
        // An empty list comes back as no names, while an empty name in front of another is kept:
        // ";b" reads as two names, the first of them empty.
        EXPECT_EQ(back->files, c.files) << c.what;
        EXPECT_EQ(back->name, "Branch North") << c.what;
        EXPECT_EQ(back->pages, 3) << c.what;
        EXPECT_EQ(back->seconds, 125) << c.what;
    }
}

// Names can come from outside, and a listing sends them to a terminal, where the escape sequence
// in this one would clear the screen. The escape byte becomes a question mark for good; unlike a
// tab it is not meant to read back.
TEST(JournalFormat, ControlBytesThatWouldActOnATerminalAreNotWritten) {
    JournalEntry e = sample();
    e.name = "Evil\x1b[2JCo";
    EXPECT_NE(formatJournalLine(e).find("Evil?[2JCo"), std::string::npos);
}

TEST(JournalFormat, TheHeaderAndBlankLinesAreNoEntries) {
    // Each month's file begins with the header, so reading across files meets it more than once
    // and has to pass over it without taking it for a fax.
    EXPECT_FALSE(parseJournalLine(journalHeader()));
    EXPECT_FALSE(parseJournalLine(""));
}

TEST(JournalFormat, AShortLineReadsWithEmptyColumns) {
    // Three columns are enough for an entry. What is missing reads as empty, so a line from an
    // older or damaged journal is still shown.
    const std::optional<JournalEntry> e = parseJournalLine("2026-12-24 10:00:00\treceive\t+1 800 555 0001");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->direction, "receive");
    EXPECT_EQ(e->number, "+1 800 555 0001");
    EXPECT_EQ(e->result, "");
    EXPECT_TRUE(e->files.empty());
}

TEST(JournalFile, TheFirstLineMakesTheFileWithItsHeaderAndEachLineIsChained) {
    TempDir dir;
    // The directory state does not exist yet, so the first append has to make it as well as the
    // file.
    const auto file = dir.path() / "state" / "journal.tsv";
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    JournalEntry second = sample();
    second.result = "failed";
    second.reason = "Busy signal detected";
    ASSERT_TRUE(appendJournal(file, second, error)) << error;
    const std::string text = readFile(file.string());
    // The text must begin with the header, and the two appends must have left it there once: what
    // follows it is split into exactly two lines.
    ASSERT_EQ(text.rfind(journalHeader() + "\n", 0), 0u);
    std::vector<std::string> lines;
    for (std::size_t start = journalHeader().size() + 1; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u);
    // Serial 1 chains from the start; 2 from 1. The hash covers the line up
    // to its own column.
    std::string previous = kChainStart;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<JournalEntry> e = parseJournalLine(lines[i]);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->serial, static_cast<long>(i + 1));
        // Cuts the line before its last tab. What remains includes the serial, so a changed number
        // would break the hash too.
        const std::string body = lines[i].substr(0, lines[i].rfind('\t'));
        // The hash is taken over the hash before, a newline and the line's own text. A change to a
        // line shows in its own hash, and a missing line shows because the next one was built on a
        // hash that is no longer there.
        EXPECT_EQ(e->hash, sha256Hex(previous + "\n" + body));
        previous = e->hash;
    }
    EXPECT_EQ(parseJournalLine(lines[1])->reason, "Busy signal detected");
    // A known digest, so that the hash is SHA-256 and not something like it.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(JournalFile, AFifoAtTheNameIsRefusedWithoutHanging) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    // Opening a FIFO for writing normally blocks until somebody reads from it. appendJournal must
    // notice that this is no regular file and give an error, or the test would stand still here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(appendJournal(file, sample(), error));
    EXPECT_FALSE(error.empty());
}

// Makes a moment from local date and time, as months are turned by the local calendar. Noon as the
// default stays clear of the edges of the day, and tm_isdst at -1 leaves it to mktime to find out
// about summer time.
std::time_t localTime(int year, int month, int day, int hour = 12) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Keeps the order of journalFiles, oldest month first and the current file last. The chain has to
// be followed in that order.
std::vector<std::string> fileNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    for (const auto& path : journalFiles(file)) names.push_back(path.filename().string());
    return names;
}

// A month's lines stay together in a file of their own; only months older
// than journal.years go, each said, and the chain goes on across the gap.
TEST(JournalFile, MonthsTurnIntoFilesAndOnlyThoseOlderThanTheYearsGo) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    // The steps build on each other in one directory. December 2019 is a separate month from its
    // first hour on, and a further line in it turns nothing. On 30 November 2026 the file of
    // 2019-11 is still there, because its seven years are not over until that month ends.
    struct Step {
        std::time_t now;
        // Zero removes nothing: in January 2027 the file of 2019-12 would be old enough to go
        // under seven years, but the last step keeps it.
        int years;
        std::vector<std::string> files;  // after the line went in
        const char* said;                // a note that must come, or nullptr
    } steps[] = {
        {localTime(2019, 11, 30, 23), 7, {"journal.tsv"}, nullptr},
        {localTime(2019, 12, 1, 0), 7, {"journal.tsv.2019-11", "journal.tsv"}, nullptr},
        {localTime(2019, 12, 31), 7, {"journal.tsv.2019-11", "journal.tsv"}, nullptr},
        {localTime(2026, 11, 30), 7, {"journal.tsv.2019-11", "journal.tsv.2019-12", "journal.tsv"}, nullptr},
        // November 2019 ended seven years before December 2026 began.
        {localTime(2026, 12, 1),
         7,
         {"journal.tsv.2019-12", "journal.tsv.2026-11", "journal.tsv"},
         "removed the journal of 2019-11"},
        {localTime(2027, 1, 2),
         0,
         {"journal.tsv.2019-12", "journal.tsv.2026-11", "journal.tsv.2026-12", "journal.tsv"},
         nullptr},
    };
    int n = 0;
    for (const Step& step : steps) {
        JournalEntry e = sample();
        e.time = journalTime(step.now);
        // The jobs count from 1, so they match the serials and show at the end which lines are
        // left.
        e.job = std::to_string(++n);
        std::vector<std::string> notes;
        JournalWrite how;
        // The clock is handed in, which lets the test walk through seven years. Both the turning
        // of files and the age of months go by it.
        how.now = step.now;
        how.years = step.years;
        how.notes = &notes;
        std::string error;
        ASSERT_TRUE(appendJournal(file, e, error, how)) << error;
        EXPECT_EQ(fileNames(file), step.files) << e.time;
        std::string all;
        for (const std::string& note : notes) all += note + "\n";
        if (step.said != nullptr) {
            EXPECT_NE(all.find(step.said), std::string::npos) << all;
            EXPECT_NE(all.find("journal.years (7)"), std::string::npos) << all;
        } else {
            // Turning a file is ordinary and goes without a note; only a removal is said.
            EXPECT_EQ(all, "") << e.time;
        }
    }
    std::vector<JournalEntry> entries;
    std::string error;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    std::vector<std::string> jobs;
    for (const JournalEntry& e : entries) jobs.push_back(e.job);
    EXPECT_EQ(jobs, (std::vector<std::string>{"2", "3", "4", "5", "6"})) << "the line of 2019-11 went with it";
    // The first line left has serial 2, yet the chain counts as intact, because the month before
    // it was removed by the journal itself. A first line taken out by hand is reported, as a later
    // test shows.
    const ChainCheck check = verifyJournal(file);
    EXPECT_TRUE(check.intact) << check.problem;
    EXPECT_EQ(check.lastSerial, 6);
}

// Several FAX runs at once, with the files turning under them: every line
// arrives whole, once, and the chain holds.
TEST(JournalFile, ConcurrentRunsNeverInterleaveALine) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    // Six writers with 40 lines each make 240 lines, which is the number expected in the journal
    // and in the chain.
    constexpr int kWriters = 6;
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                JournalEntry e = sample();
                e.job = std::to_string(w) + "-" + std::to_string(i);
                // Long enough that a torn write would show.
                e.reason = std::string(static_cast<std::size_t>(200 + w * 50), static_cast<char>('a' + w));
                JournalWrite how;
                // i / 20 is 0 for the first twenty lines and 1 for the rest, so each writer moves
                // from November to December halfway, and the file is turned while others are
                // writing.
                how.now = localTime(2026, 11 + i / 20, 20);
                // A generous wait. With a short one a busy machine could have lines put aside for
                // later, and the count of chained lines at the end would fall short.
                how.lockWaitMs = 60000;
                std::string error;
                if (!appendJournal(file, e, error, how)) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<JournalEntry> entries;
    std::string error;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kWriters * kEach));
    std::map<std::string, int> seen;
    for (const JournalEntry& e : entries) {
        // The job "3-17" begins with its writer, 3. Taking one character is enough as long as
        // there are no more than ten writers.
        const int w = e.job[0] - '0';
        // Each writer repeats its own letter at its own length: writer 0 has 200 times a, writer 5
        // has 450 times f. A mixed or shortened line cannot match either of them.
        EXPECT_EQ(e.reason, std::string(static_cast<std::size_t>(200 + w * 50), static_cast<char>('a' + w)));
        ++seen[e.job];
    }
    // There are 240 entries and 240 different jobs, so none is missing and none came twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kEach));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".2026-11")) << "the test should have turned the files";
    const ChainCheck check = verifyJournal(file);
    EXPECT_TRUE(check.intact) << check.problem;
    EXPECT_EQ(check.lines, static_cast<std::size_t>(kWriters * kEach));
}

// A last line cut short (a full disk, a crash) is closed before the next
// goes in: the next fax's line reads whole, not as the cut line's end.
TEST(JournalFile, ACutLastLineIsClosedBeforeAppending) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    JournalEntry cut = sample();
    cut.number = "5550177";
    // Half the text and no newline, as a crash in the middle of writing would leave it. The number
    // is among the first columns and survives the cut.
    std::string half = formatJournalLine(cut);
    half.resize(half.size() / 2);
    {
        // Written past appendJournal, with no lock and no hash. The braces close the stream, so
        // the bytes are in the file before the next append looks at its end.
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << half;
    }
    JournalEntry next = sample();
    next.number = "5550188";
    next.reason = "after the cut";
    ASSERT_TRUE(appendJournal(file, next, error)) << error;
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    // The cut line counts as an entry of its own, with its later columns empty. Without the
    // newline put after it, the next fax would have become the end of this one and two entries
    // would be left.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].number, "5550188");
    EXPECT_EQ(entries[2].reason, "after the cut");
    // The cut line has no serial, so the new one goes on from serial 1.
    EXPECT_EQ(entries[2].serial, 2) << "chained to the last whole line";
    EXPECT_EQ(entries[1].number, "5550177");
    // The cut line is named by --verify, not taken for a whole one.
    const ChainCheck check = verifyJournal(file);
    EXPECT_FALSE(check.intact);
    EXPECT_NE(check.problem.find("Line 3 of journal.tsv is not chained"), std::string::npos) << check.problem;
}

// A write that fails part way (a full disk; here a file size limit) takes
// back what it wrote: no half line is left for the next to run into.
TEST(JournalFile, AFailedWriteLeavesNoHalfLine) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    const std::string before = readFile(file.string());
    // The size limit holds for the whole process and its hard part cannot simply be raised again,
    // so it is set in a child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Leaves room for 40 more bytes, while the line has a reason of 500 characters: the write
        // begins and then fails. With SIGXFSZ ignored this comes back as an error from the write;
        // by default the signal would end the child.
        const rlimit limit{static_cast<rlim_t>(before.size() + 40), static_cast<rlim_t>(before.size() + 40)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        JournalEntry e = sample();
        e.reason = std::string(500, 'x');
        std::string why;
        ::_exit(appendJournal(file, e, why) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child's code is turned round: 0 means that appendJournal failed, as it should here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should have failed";
    // Compared byte for byte with the text from before, so not even part of the 40 bytes may stay
    // behind.
    EXPECT_EQ(readFile(file.string()), before);
}

// Holds the journal's lock from another process until told to let go.
class LockHolder {
public:
    // Returns once the child has the lock: the child writes a byte to the ready pipe after
    // locking, and the parent waits for it. If a pipe cannot be made, no child is started and
    // nothing is held.
    explicit LockHolder(const std::filesystem::path& file) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Held while the child waits on the other pipe. _exit runs no destructors, so it is
            // the end of the process that gives the lock up.
            const FileLock lock(file);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            ::read(release_[0], &c, 1);
            ::_exit(0);
        }
        // The parent closes its copy of the write end before it reads. If the child dies without
        // writing, the read then meets the end of the pipe and does not wait for ever.
        char c = 0;
        ::close(ready[1]);
        ::read(ready[0], &c, 1);
        ::close(ready[0]);
    }
    ~LockHolder() { letGo(); }
    // Wakes the child and waits until it is gone, so the journal is free when this returns. pid_
    // is then set back, which lets the destructor call it again without effect.
    void letGo() {
        if (pid_ <= 0) return;
        char c = 1;
        ::write(release_[1], &c, 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Below or equal to zero means there is no child to release, as after a failed pipe or fork or
    // an earlier letGo.
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// A journal another run keeps holding is waited for a bounded time; the
// line is kept aside, said, and goes in with the next line written.
TEST(JournalFile, AHeldJournalKeepsTheLineForLater) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    LockHolder holder(file);
    JournalEntry waiting = sample();
    waiting.job = "waited";
    std::vector<std::string> notes;
    JournalWrite how;
    // Much shorter than the time the other process holds the lock, so this append is certain to
    // run out of waiting.
    how.lockWaitMs = 30;
    how.notes = &notes;
    // True although the line is not in the journal yet: it is kept, and that is what the caller
    // needs to know. The note tells where.
    ASSERT_TRUE(appendJournal(file, waiting, error, how)) << error;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("was not free"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(".later/"), std::string::npos) << notes[0];
    // Listed already, though not yet chained.
    std::vector<JournalEntry> entries;
    // Reading takes in the lines put aside as well, so a listing does not hide a fax just because
    // the journal was busy.
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].job, "waited");
    holder.letGo();
    JournalEntry next = sample();
    next.job = "next";
    // This append finds the journal free and first brings in what was waiting. So the earlier fax
    // gets serial 2 and this one 3, in the order they came.
    ASSERT_TRUE(appendJournal(file, next, error)) << error;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    std::vector<std::string> jobs;
    for (const JournalEntry& e : entries) jobs.push_back(e.job + "/" + std::to_string(e.serial));
    EXPECT_EQ(jobs, (std::vector<std::string>{"12/1", "waited/2", "next/3"}));
    // The waiting line was taken out of the directory once it was in the journal, or it would go
    // in again with the next append. The directory itself stays.
    EXPECT_TRUE(std::filesystem::is_empty(file.string() + ".later"));
    EXPECT_TRUE(verifyJournal(file).intact);
}

// Ctrl-C or TERM while another run holds the journal: FAX stops waiting at
// once (not after the bound) and the line is still kept.
TEST(JournalFile, AnEndSignalEndsTheWaitForAHeldJournal) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    // One holder serves both rounds, so neither child can get the lock and both lines have to be
    // put aside.
    LockHolder holder(file);
    for (const int sig : {SIGINT, SIGTERM}) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Has to come before the append: without it the default action of SIGINT and SIGTERM
            // would end the child at once, before the line was kept.
            catchEndSignals();
            JournalWrite how;
            // Two minutes, far above the 20 seconds allowed below. A child that sat out its bound
            // would thus be noticed, while a slow machine has plenty of time.
            how.lockWaitMs = 120000;
            std::string error;
            const bool ok = appendJournal(file, sample(), error, how);
            ::_exit(ok ? 0 : 1);
        }
        ::close(done[1]);
        ::usleep(100 * 1000);
        // The child had a tenth of a second to get into its wait. The time is taken just before
        // the signal on a clock that does not jump when the system time is set.
        const auto sent = std::chrono::steady_clock::now();
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const auto waited = std::chrono::steady_clock::now() - sent;
        ::close(done[0]);
        // The child must end by itself with 0, which means that appendJournal returned true after
        // the signal. Being killed by the signal would fail WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig;
        EXPECT_LT(waited, std::chrono::seconds(20)) << "waited for the bound after signal " << sig;
    }
    holder.letGo();
    std::vector<JournalEntry> entries;
    std::string error;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    // Nothing was appended after the lock was given up, so both entries are read from the place
    // where they wait.
    EXPECT_EQ(entries.size(), 2u) << "both lines kept for later";
}

// --verify: intact, or the first line changed, removed or put in, named.
TEST(JournalChain, VerifyNamesTheFirstLineNotAsWritten) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    std::string error;
    for (int i = 1; i <= 5; ++i) {
        JournalEntry e = sample();
        e.job = std::to_string(i);
        ASSERT_TRUE(appendJournal(file, e, error)) << error;
    }
    const std::string original = readFile(file.string());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < original.size();) {
        const std::size_t end = original.find('\n', start);
        // Each piece keeps its newline, so joining the pieces gives back the file exactly.
        lines.push_back(original.substr(start, end - start + 1));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u);  // the header and five
    const auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts) out += p;
        return out;
    };
    std::vector<std::string> changed = lines;
    // The serial and the stored hash are left as they were, so the line no longer fits its own
    // hash.
    changed[3].replace(changed[3].find("Branch North"), 12, "Branch South");
    std::vector<std::string> removed = lines;
    removed.erase(removed.begin() + 3);
    std::vector<std::string> twoRemoved = lines;
    twoRemoved.erase(twoRemoved.begin() + 2, twoRemoved.begin() + 4);
    std::vector<std::string> inserted = lines;
    // A true line with a valid hash, but in a place where serial 3 is due. The hash alone would
    // not show it; its place in the chain does.
    inserted.insert(inserted.begin() + 3, lines[2]);
    std::vector<std::string> forged = lines;
    JournalEntry fake = sample();
    // Has the serial that is due at this place but a made-up hash. The genuine serial 3 still
    // follows it, so it is reported as put in and not as a change.
    fake.serial = 3;
    fake.hash = std::string(64, 'f');
    forged.insert(forged.begin() + 3, formatJournalLine(fake) + "\n");
    std::vector<std::string> firstGone = lines;
    firstGone.erase(firstGone.begin() + 1);
    std::vector<std::string> lastChanged = lines;
    // Nothing comes after the last line that could expose it, so it has to be caught by its own
    // hash.
    lastChanged[5].replace(lastChanged[5].find("\tsent\t"), 6, "\tfailed\t");
    struct Case {
        const char* what;
        std::string text;
        const char* problem;  // nullptr: intact
    } cases[] = {
        {"as written", original, nullptr},
        {"a line changed", join(changed), "Line 4 of journal.tsv (serial 3) was changed."},
        {"the last line changed", join(lastChanged), "Line 6 of journal.tsv (serial 5) was changed."},
        {"a line removed", join(removed), "A line (serial 3) was removed before line 4 of journal.tsv (serial 4)."},
        {"two lines removed", join(twoRemoved),
         "2 lines (serials 2 to 3) were removed before line 3 of journal.tsv (serial 4)."},
        {"a line copied in", join(inserted), "Line 4 of journal.tsv (serial 2) was put in"},
        {"a line made up", join(forged), "Line 4 of journal.tsv (serial 3) was put in"},
        {"the first line removed", join(firstGone), "The lines before line 2 of journal.tsv (serial 2) were removed"},
    };
    for (const Case& c : cases) {
        // Replaces the whole journal for each case, so the damage of one does not carry over into
        // the next.
        test::writeFile(file.string(), c.text);
        const ChainCheck check = verifyJournal(file);
        if (c.problem == nullptr) {
            EXPECT_TRUE(check.intact) << c.what << ": " << check.problem;
            EXPECT_EQ(check.lines, 5u);
            EXPECT_EQ(check.lastSerial, 5);
        } else {
            EXPECT_FALSE(check.intact) << c.what;
            // Compares the beginning only, as the message may go on after the part given in the
            // table.
            EXPECT_EQ(check.problem.rfind(c.problem, 0), 0u) << c.what << ": " << check.problem;
        }
    }
}

// Lines from before the chain are counted, not taken for tampering; the
// chain begins with the first line written after them.
TEST(JournalChain, LinesFromBeforeTheChainAreCountedApart) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    // The old lines have neither serial nor hash. An append after them starts the chain, and they
    // themselves are left as they are.
    test::writeFile(file.string(),
                    "time\tdirection\tnumber\tname\tpages\tannounced\tseconds\tline\tresult\treason\tfiles\tjob\tkept\n"
                    "2026-12-24 14:52:10\tsend\t5550102\t\t1\t1\t60\tefax ttyS0\tsent\t\tmemo.txt\t\t\n"
                    "2026-12-24 15:52:10\tsend\t5550102\t\t1\t1\t60\tefax ttyS0\tsent\t\tmemo.txt\t\t\n");
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    const ChainCheck check = verifyJournal(file);
    EXPECT_TRUE(check.intact) << check.problem;
    // The two counts are kept apart: lines holds the chained ones, here 1, so a reader can see how
    // much of the journal the word intact speaks for.
    EXPECT_EQ(check.unchained, 2u);
    EXPECT_EQ(check.lines, 1u);
}

TEST(JournalFile, AMissingJournalIsEmpty) {
    TempDir dir;
    std::vector<JournalEntry> entries;
    std::string error;
    // Before the first fax there is no file, and that is no error: the call succeeds with an empty
    // list.
    EXPECT_TRUE(readJournal(dir.path() / "journal.tsv", entries, error));
    EXPECT_TRUE(entries.empty());
}

TEST(JournalFilterTest, SinceAndFailedKeepWhatTheySay) {
    std::vector<JournalEntry> entries;
    // The times lie on the edges: one second before midnight, midnight itself, and 14:00 sharp,
    // which is used as a beginning and as an end.
    for (const auto& [time, result] :
         std::vector<std::pair<std::string, std::string>>{{"2026-12-22 09:00:00", "sent"},
                                                          {"2026-12-23 23:59:59", "failed"},
                                                          {"2026-12-24 00:00:00", "received"},
                                                          {"2026-12-24 14:00:00", "try-failed"},
                                                          {"2026-12-24 15:30:00", "interrupted"},
                                                          {"2026-12-24 16:00:00", "queued"}}) {
        JournalEntry e = sample();
        e.time = time;
        e.result = result;
        entries.push_back(e);
    }
    const auto times = [](const std::vector<JournalEntry>& list) {
        std::vector<std::string> out;
        // Cuts hour and minute out of the time, which is enough to tell the six entries apart.
        for (const JournalEntry& e : list) out.push_back(e.time.substr(11, 5));
        return out;
    };
    // A filter is made of the beginning, the wish for failures alone, and the end; an empty text
    // sets no limit on that side. The beginning is included, so a date lets in the line written at
    // midnight of that day.
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24", false, ""})),
              (std::vector<std::string>{"00:00", "14:00", "15:30", "16:00"}));
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24 14:00", false, ""})),
              (std::vector<std::string>{"14:00", "15:30", "16:00"}));
    // Failures are failed, try-failed and interrupted. A queued fax has no outcome yet and is not
    // among them.
    EXPECT_EQ(times(filterJournal(entries, {"", true, ""})), (std::vector<std::string>{"23:59", "14:00", "15:30"}));
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24", true, ""})), (std::vector<std::string>{"14:00", "15:30"}));
    // The end is left out: the line of 14:00:00 does not come, the one of midnight does.
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-23", false, "2026-12-24 14:00"})),
              (std::vector<std::string>{"23:59", "00:00"}));
}

TEST(JournalFilterTest, SinceTakesDatesTimesAndDaysBack) {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 24;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    // A fixed present, so that today and 7d have known answers. Noon keeps the count of days back
    // away from midnight.
    const std::time_t now = std::mktime(&noon);
    struct Case {
        const char* text;
        const char* since;
    } good[] = {
        {"2026-12-01", "2026-12-01"},
        {"2026-12-01 08:30", "2026-12-01 08:30"},
        {"2026-12-01T08:30", "2026-12-01 08:30"},
        {"today", "2026-12-24"},
        {"yesterday", "2026-12-23"},
        {"7d", "2026-12-17"},
        {"30d", "2026-11-24"},
    };
    for (const Case& c : good) {
        std::string problem;
        // The answer has the form of the journal's own times, so a T becomes a blank and words
        // become dates. 30d from 24 December gives 24 November.
        const std::optional<std::string> since = sinceTime(c.text, now, problem);
        ASSERT_TRUE(since) << c.text << ": " << problem;
        EXPECT_EQ(*since, c.since) << c.text;
    }
    // Besides free text these are dates that look right and do not exist, such as 30 February,
    // month 13 or 24:00. mktime would quietly turn them into other days, so they must be refused
    // and not carried over.
    for (const char* bad : {"", "monday", "2026-1-5", "12/24/2026", "d", "2026-12-24 8:30", "-3d", "2027-13-45",
                            "2026-02-30", "2026-00-10", "2026-12-01 24:00", "2026-12-01 08:60"}) {
        std::string problem;
        EXPECT_FALSE(sinceTime(bad, now, problem)) << bad;
        // An empty text is refused as well, and each refusal comes with a message that can be
        // shown to the user.
        EXPECT_NE(problem.find("is not a time to start from"), std::string::npos) << bad;
    }
    // --until names the first moment left out.
    for (const auto& [text, until] : std::vector<std::pair<const char*, const char*>>{
             {"2026-12-31", "2027-01-01"}, {"2026-12-24 14:59", "2026-12-24 15:00"}, {"today", "2026-12-25"}}) {
        std::string problem;
        // What the user names is still meant to be included, so the result is the moment after it:
        // the next day for a date, the next minute for a time. 31 December carries over into the
        // new year. That suits a filter which leaves its end out.
        const std::optional<std::string> end = untilTime(text, now, problem);
        ASSERT_TRUE(end) << text << ": " << problem;
        EXPECT_EQ(*end, until) << text;
    }
    std::string problem;
    EXPECT_FALSE(untilTime("soon", now, problem));
    // The message speaks of the end, so a user who gave both options can tell which of them was
    // wrong.
    EXPECT_NE(problem.find("is not a time to end at"), std::string::npos) << problem;
}

}  // namespace
}  // namespace vestral::fax
