#include "fax/commands/fax_command.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fax/records/journal.hpp"
#include "fax/lines/outbox.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::ScratchPath;
using test::writeFile;

// FAX run in process with its settings, data and state in a scratch tree.
class FaxCommandTest : public ::testing::Test {
protected:
    ScratchPath dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    void settings(const std::string& text) {
        fs::create_directories(dir.path() / "config" / "vestral");
        writeFile(dir.file("config/vestral/fax.conf"), text);
    }
};

TEST_F(FaxCommandTest, AnUnknownLineQueuesNothingAndFails) {
    settings("backend = hylafx\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("in1.tif")));
}

TEST_F(FaxCommandTest, ReceiveRefusesAnExistingNameOnEveryLine) {
    writeFile(dir.file("notes.txt"), "my notes\n");
    fs::create_symlink(dir.file("victim"), dir.file("link.tif"));
    for (const char* line : {"backend = efax\nefax.device = /dev/null\n", "backend = hylafax\n"}) {
        settings(line);
        EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("new.tif"), dir.file("notes.txt")}), 1) << line;
        EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("link.tif")}), 1) << line;
        EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes\n");
        EXPECT_FALSE(fs::exists(dir.file("victim")));
        EXPECT_FALSE(fs::exists(dir.file("new.tif")));
    }
}

TEST_F(FaxCommandTest, AFileThatIsNoDeviceIsNeverWrittenAsAModem) {
    writeFile(dir.file("document.txt"), "my document\n");
    settings("backend = efax\nefax.device = " + dir.file("document.txt") + "\nefax.options = LOCK=\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_EQ(readFile(dir.file("document.txt")), "my document\n");
}

TEST_F(FaxCommandTest, AnOptionTheScriptWouldRunIsRefused) {
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK= X=$(touch " + dir.file("owned") + ")\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("owned")));
}

TEST_F(FaxCommandTest, HelpAndVersionSucceed) {
    EXPECT_EQ(runFaxCommand({"--help"}), 0);
    EXPECT_EQ(runFaxCommand({"--version"}), 0);
    EXPECT_EQ(runFaxCommand({"--helpme"}), kUsageStatus);
}

// The phone book beside: location 1 in area 212, local prefix 9.
void phoneBook(const ScratchPath& dir) {
    auto field = [](const std::string& text, std::size_t width) {
        std::string out = text;
        out.resize(width, ' ');
        return out;
    };
    writeFile(dir.file("VESTRAL.CFG"), "\"\",\"\",\"1\"\r\n");
    writeFile(dir.file("LOCATION.DAT"), field("HEAD OFFICE", 25) + field("212", 3) + field("9", 10) + field("91", 10));
    writeFile(dir.file("FAXNAMES.DAT"), field("Branch North", 25) + field("212", 3) + field("555-0102", 20) +
                                            field("Supplier", 25) + field("415", 3) + field("555 0199", 20));
}

// FAX run in the phone book's directory.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(old_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path old_;
};

std::vector<std::string> journalLines(const ScratchPath& dir) {
    std::vector<std::string> lines;
    std::string text = readFile(dir.file("state/vestral/journal.tsv"));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Two recipients, each its own outbox job and journal line, named from the
// phone book where it has the number.
TEST_F(FaxCommandTest, SeveralRecipientsAreEachTheirOwnJobNamedFromThePhoneBook) {
    phoneBook(dir);
    writeFile(dir.file("memo.txt"), "memo\n");
    InDirectory here(dir.path());
    EXPECT_EQ(runFaxCommand({"SEND", "memo.txt", "TO", "9555-0102", "TO", "91415555 0199", "TO", "5550000"}), 0);
    const std::vector<OutboxJob> jobs = listOutbox(dir.path() / "data" / "vestral" / "outbox");
    ASSERT_EQ(jobs.size(), 3u);
    std::vector<std::string> numbers;
    for (const OutboxJob& job : jobs) numbers.push_back(job.number);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"5550000", "914155550199", "95550102"}));
    std::vector<JournalEntry> entries;
    std::string error;
    ASSERT_TRUE(readJournal(dir.path() / "state" / "vestral" / "journal.tsv", entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].number, "95550102");
    EXPECT_EQ(entries[0].name, "Branch North");
    EXPECT_EQ(entries[1].name, "Supplier");
    EXPECT_EQ(entries[2].name, "");
    for (const JournalEntry& e : entries) {
        EXPECT_EQ(e.direction, "send");
        EXPECT_EQ(e.result, "queued");
        EXPECT_EQ(e.line, "outbox");
        EXPECT_EQ(e.files, std::vector<std::string>{"memo.txt"});
        EXPECT_FALSE(e.job.empty());
    }
    // The phone book is as it was.
    EXPECT_EQ(readFile(dir.file("FAXNAMES.DAT")).substr(0, 12), "Branch North");
}

TEST_F(FaxCommandTest, OneRecipientThatCannotBeDialledStopsAll) {
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "TO", "555;rm"}), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "vestral" / "outbox"));
}

// Later on a line without a schedule of its own: kept in the outbox with
// its time, sent by send-due when it has come, not before.
TEST_F(FaxCommandTest, LaterFaxesWaitInTheOutboxForSendDue) {
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "AT", "tomorrow", "07:30"}), 0);
    const fs::path outbox = dir.path() / "data" / "vestral" / "outbox";
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].sendAt.substr(11), "07:30");
    EXPECT_TRUE(dueJobs(jobs, std::time(nullptr)).empty());
    EXPECT_EQ(dueJobs(jobs, std::time(nullptr) + 2 * 24 * 3600).size(), 1u);
    // Nothing due yet: send-due has nothing to do.
    EXPECT_EQ(runFaxCommand({"send-due"}), 0);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
    // A time that has come, with no line to send it on: it stays, and says so.
    std::string text = readFile((outbox / jobs[0].name / "job.txt").string());
    text.replace(text.find("send-at = ") + 10, 16, "2020-01-01 00:00");
    writeFile((outbox / jobs[0].name / "job.txt").string(), text);
    EXPECT_EQ(runFaxCommand({"SEND-DUE"}), 1);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "AT", "soon"}), 1);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
}

// FAX journal prints the header and the lines asked for.
TEST_F(FaxCommandTest, TheJournalCommandPrintsWhatIsAskedFor) {
    const fs::path journal = dir.path() / "state" / "vestral" / "journal.tsv";
    std::string error;
    for (const auto& [time, result] : std::vector<std::pair<std::string, std::string>>{
             {"2026-12-20 10:00:00", "sent"}, {"2026-12-23 11:00:00", "failed"}, {"2026-12-24 12:00:00", "sent"}}) {
        JournalEntry e;
        e.time = time;
        e.direction = "send";
        e.number = "5550102";
        e.result = result;
        ASSERT_TRUE(appendJournal(journal, e, error)) << error;
    }
    const auto run = [](const std::vector<std::string>& words, int& status) {
        testing::internal::CaptureStdout();
        status = runFaxCommand(words);
        return testing::internal::GetCapturedStdout();
    };
    int status = -1;
    std::string out = run({"journal"}, status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines = journalLines(dir);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_EQ(out, all);
    out = run({"journal", "--since", "2026-12-21"}, status);
    EXPECT_EQ(out, lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    out = run({"journal", "--failed"}, status);
    EXPECT_EQ(out, lines[0] + "\n" + lines[2] + "\n");
    out = run({"journal", "--since", "2026-12-24", "--failed"}, status);
    EXPECT_EQ(out, lines[0] + "\n");
    out = run({"journal", "--since", "last week"}, status);
    EXPECT_EQ(status, kUsageStatus);
    EXPECT_EQ(out.find("time\t"), std::string::npos);
}

TEST_F(FaxCommandTest, AnEmptyJournalIsItsHeader) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runFaxCommand({"journal"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), journalHeader() + "\n");
}

}  // namespace
}  // namespace vestral::fax
