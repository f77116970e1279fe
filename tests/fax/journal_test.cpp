#include "fax/records/journal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;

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
    return e;
}

TEST(JournalFormat, HeaderNamesEveryColumnInOrder) {
    EXPECT_EQ(journalHeader(),
              "time\tdirection\tnumber\tname\tpages\tannounced\tseconds\tline\tresult\treason\tfiles\tjob\tkept");
}

TEST(JournalFormat, OneEntryIsOneLineOfThirteenColumns) {
    EXPECT_EQ(formatJournalLine(sample()),
              "2026-12-24 14:52:10\tsend\t5550102\tBranch North\t3\t3\t125\thylafax localhost:4559\tsent\t\t"
              "memo.txt;report.pdf\t12\t20261224-145210-1");
}

// What a field may hold and how it is written: the line stays one line of
// thirteen columns whatever the names hold, and reads back as it was.
TEST(JournalFormat, AwkwardTextIsEscapedAndReadsBack) {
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
        const std::string line = formatJournalLine(e);
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 12) << c.what;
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
        EXPECT_EQ(columns[9], c.reasonColumn) << c.what;
        EXPECT_EQ(columns[10], c.filesColumn) << c.what;
        const std::optional<JournalEntry> back = parseJournalLine(line);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->reason, c.reason) << c.what;
        EXPECT_EQ(back->files, c.files) << c.what;
        EXPECT_EQ(back->name, "Branch North") << c.what;
        EXPECT_EQ(back->pages, 3) << c.what;
        EXPECT_EQ(back->seconds, 125) << c.what;
    }
}

TEST(JournalFormat, ControlBytesThatWouldActOnATerminalAreNotWritten) {
    JournalEntry e = sample();
    e.name = "Evil\x1b[2JCo";
    EXPECT_NE(formatJournalLine(e).find("Evil?[2JCo"), std::string::npos);
}

TEST(JournalFormat, TheHeaderAndBlankLinesAreNoEntries) {
    EXPECT_FALSE(parseJournalLine(journalHeader()));
    EXPECT_FALSE(parseJournalLine(""));
}

TEST(JournalFormat, AShortLineReadsWithEmptyColumns) {
    const std::optional<JournalEntry> e = parseJournalLine("2026-12-24 10:00:00\treceive\t+1 800 555 0001");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->direction, "receive");
    EXPECT_EQ(e->number, "+1 800 555 0001");
    EXPECT_EQ(e->result, "");
    EXPECT_TRUE(e->files.empty());
}

TEST(JournalFile, TheFirstLineMakesTheFileWithItsHeader) {
    TempDir dir;
    const auto file = dir.path() / "state" / "journal.tsv";
    std::string error;
    ASSERT_TRUE(appendJournal(file, sample(), error)) << error;
    JournalEntry second = sample();
    second.result = "failed";
    second.reason = "Busy signal detected";
    ASSERT_TRUE(appendJournal(file, second, error)) << error;
    EXPECT_EQ(readFile(file.string()),
              journalHeader() + "\n" + formatJournalLine(sample()) + "\n" + formatJournalLine(second) + "\n");
}

TEST(JournalFile, AFifoAtTheNameIsRefusedWithoutHanging) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(appendJournal(file, sample(), error));
    EXPECT_FALSE(error.empty());
}

TEST(JournalFile, AFullFileIsRotatedAndTheOldestDropped) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    const std::size_t lineSize = formatJournalLine(sample()).size() + 1;
    // Room for the header and two lines a file.
    const std::size_t limit = journalHeader().size() + 1 + 2 * lineSize;
    std::string error;
    constexpr int kLines = 2 * kJournalFiles + 3;
    for (int i = 0; i < kLines; ++i) {
        JournalEntry e = sample();
        e.job = std::to_string(i);
        ASSERT_TRUE(appendJournal(file, e, error, limit)) << error;
    }
    // Every file within the bound, each starting with the header.
    for (int n = 0; n < kJournalFiles; ++n) {
        const std::string name = file.string() + (n == 0 ? "" : "." + std::to_string(n));
        const std::string text = readFile(name);
        EXPECT_LE(text.size(), limit) << name;
        EXPECT_EQ(text.rfind(journalHeader() + "\n", 0), 0u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + "." + std::to_string(kJournalFiles)));
    // The newest entries are kept, oldest first.
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(readJournal(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(2 * kJournalFiles - 1));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].job, std::to_string(kLines - static_cast<int>(entries.size()) + static_cast<int>(i)));
    }
}

// Several FAX runs at once, with the files turning under them: every line
// arrives whole, once.
TEST(JournalFile, ConcurrentRunsNeverInterleaveALine) {
    TempDir dir;
    const auto file = dir.path() / "journal.tsv";
    constexpr int kWriters = 6;
    constexpr int kEach = 40;
    // Large enough that nothing rotated is dropped.
    const std::size_t limit = 40 * 1024;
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
                std::string error;
                if (!appendJournal(file, e, error, limit)) ::_exit(1);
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
        const int w = e.job[0] - '0';
        EXPECT_EQ(e.reason, std::string(static_cast<std::size_t>(200 + w * 50), static_cast<char>('a' + w)));
        ++seen[e.job];
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kEach));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".1")) << "the test should have turned the files";
}

TEST(JournalFile, AMissingJournalIsEmpty) {
    TempDir dir;
    std::vector<JournalEntry> entries;
    std::string error;
    EXPECT_TRUE(readJournal(dir.path() / "journal.tsv", entries, error));
    EXPECT_TRUE(entries.empty());
}

TEST(JournalFilterTest, SinceAndFailedKeepWhatTheySay) {
    std::vector<JournalEntry> entries;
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
        for (const JournalEntry& e : list) out.push_back(e.time.substr(11, 5));
        return out;
    };
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24", false})),
              (std::vector<std::string>{"00:00", "14:00", "15:30", "16:00"}));
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24 14:00", false})),
              (std::vector<std::string>{"14:00", "15:30", "16:00"}));
    EXPECT_EQ(times(filterJournal(entries, {"", true})), (std::vector<std::string>{"23:59", "14:00", "15:30"}));
    EXPECT_EQ(times(filterJournal(entries, {"2026-12-24", true})), (std::vector<std::string>{"14:00", "15:30"}));
}

TEST(JournalFilterTest, SinceTakesDatesTimesAndDaysBack) {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 24;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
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
        const std::optional<std::string> since = sinceTime(c.text, now, problem);
        ASSERT_TRUE(since) << c.text << ": " << problem;
        EXPECT_EQ(*since, c.since) << c.text;
    }
    for (const char* bad : {"", "monday", "2026-1-5", "12/24/2026", "d", "2026-12-24 8:30", "-3d"}) {
        std::string problem;
        EXPECT_FALSE(sinceTime(bad, now, problem)) << bad;
        EXPECT_NE(problem.find("is not a time to start from"), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace vestral::fax
