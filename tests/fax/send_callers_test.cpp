// The ways into a send other than FAX SEND itself, on the outbox line and
// on a line that dials (efax's script a stand-in that notes each number it
// is given): a mail, send-due, the offer of the outbox after a send, a fax
// sent on from the inbox, a resend from the journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "fax/commands/fax_command.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/records/journal.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/fax_settings.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::writeFile;

constexpr const char* kEfax = "backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n";
constexpr const char* kSent = "echo 'efax: done, returning 0 (success)'\nexit 0\n";
constexpr const char* kNoDialTone =
    "echo 'efax: NO DIALTONE' > T5550102.efax.log\n"
    "echo 'There were errors (see T5550102.efax.log).'\nexit 1\n";

class SendCallersTest : public ::testing::Test, protected test::ScratchFaxDirs {
protected:
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    fs::path outbox = dir.path() / "data" / "vestral" / "outbox";

    void SetUp() override {
        fs::create_directories(dir.path() / "config" / "vestral");
        fs::create_directories(dir.path() / "bin");
        writeFile(dir.file("memo.txt"), "memo\n");
    }

    void conf(const std::string& text) { writeFile(dir.file("config/vestral/fax.conf"), text); }
    FaxSettings settings() const {
        return parseFaxSettings(readFile(dir.file("config/vestral/fax.conf")), knownLines()).settings;
    }

    // efax's script: notes the number it is to dial in calls.txt, then does `then`.
    void script(const std::string& then) {
        writeFile(dir.file("bin/fax"),
                  "#!/bin/sh\n"
                  "while : ; do case \"$1\" in [A-Z]*=*) shift ;; -l|-h) shift ;; *) break ;; esac; done\n"
                  "echo \"$2\" >>'" +
                      dir.file("calls.txt") + "'\n" + then);
        ::chmod(dir.file("bin/fax").c_str(), 0755);
    }
    std::string calls() const { return readFile(dir.file("calls.txt")); }

    std::vector<JournalEntry> journal() const {
        std::vector<JournalEntry> entries;
        std::string error;
        EXPECT_TRUE(readJournal(dir.path() / "state" / "vestral" / "journal.tsv", entries, error)) << error;
        return entries;
    }

    // `run` in a child of its own session, without a terminal to ask at
    // even when the tests run in one; what it said (standard output and
    // error, the wrapped rows joined again).
    std::string alone(const std::function<int()>& run, int& status) const {
        const std::string out = dir.file("run.out");
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const int code = run();
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(code);
        }
        int wait = 0;
        status = ::waitpid(pid, &wait, 0) == pid && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        std::string joined;
        for (char c : readFile(out)) {
            if (c == '\n') c = ' ';
            if (c != ' ' || joined.empty() || joined.back() != ' ') joined += c;
        }
        return joined;
    }

    // A fax queued without a line (no try, no time to be sent at).
    std::string waiting(const std::string& number) {
        const QueuedResult queued = queueInOutbox(outbox, {dir.file("memo.txt")}, number, number);
        EXPECT_TRUE(queued.ok);
        return queued.job.filename().string();
    }
};

TEST_F(SendCallersTest, AMailOnTheOutboxLineIsAnsweredAsQueued) {
    conf("cover = always\nmail.from = fax@office.example\nmail.senders = boss@example.org\n");
    writeFile(dir.file("bin/sendmail"), "#!/bin/sh\ncat >'" + dir.file("answer.eml") + "'\n");
    ::chmod(dir.file("bin/sendmail").c_str(), 0755);
    writeFile(dir.file("mail.eml"),
              "From: boss@example.org\nTo: fax@office.example\nSubject: 555 0102\nMessage-ID: <m1@example.org>\n"
              "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
              "--b\nContent-Type: text/plain\n\nFor the cover.\n"
              "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"memo.txt\"\n\nmemo\n"
              "--b--\n");
    int status = -1;
    const std::string said = alone(
        [&] {
            const int fd = ::open(dir.file("mail.eml").c_str(), O_RDONLY);
            ::dup2(fd, 0);
            return runFaxCommand({"mail"});
        },
        status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Answered boss@example.org: Fax to 5550102 queued in the outbox"), std::string::npos) << said;
    EXPECT_NE(readFile(dir.file("answer.eml")).find("Your mail waits in the outbox (no fax line is set up)"),
              std::string::npos);
    // As it is: the cover is made when a line sends it.
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].number, "5550102");
    EXPECT_EQ(jobs[0].pages, "1");
}

TEST_F(SendCallersTest, SendDueWithoutALineLeavesTheDueFaxWhereItIs) {
    conf("");
    const QueuedResult queued =
        queueInOutbox(outbox, {dir.file("memo.txt")}, "5550102", "555-0102", nullptr, std::time(nullptr) - 60);
    ASSERT_TRUE(queued.ok);
    int status = -1;
    const std::string said = alone([] { return runFaxCommand({"send-due"}); }, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("1 fax is due, but no fax line is configured; they stay in the outbox."), std::string::npos)
        << said;
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
}

// Only a send that went to a line tells of the faxes queued before there
// was one; without a terminal nothing waits for the answer.
TEST_F(SendCallersTest, TheOutboxIsOfferedAfterASendOnALineOnly) {
    const struct {
        const char* conf;
        std::vector<std::string> words;
        bool offered;
    } cases[] = {
        {kEfax, {"SEND", dir.file("memo.txt"), "TO", "5550104"}, true},
        {"", {"SEND", dir.file("memo.txt"), "TO", "5550104"}, false},
        // Kept in the outbox for send-due: no line took it.
        {kEfax, {"SEND", dir.file("memo.txt"), "TO", "5550104", "AT", "tomorrow", "07:30"}, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(outbox);
        fs::remove(dir.file("calls.txt"));
        waiting("5550102");
        conf(c.conf);
        script(kSent);
        int status = -1;
        const std::string said = alone([&] { return runFaxCommand(c.words); }, status);
        EXPECT_EQ(status, 0) << c.conf << said;
        const std::string offer = "1 fax waits in the outbox, queued before a line was set up (the oldest to 5550102, ";
        EXPECT_EQ(said.find(offer) != std::string::npos, c.offered) << c.conf << ": " << said;
        EXPECT_EQ(said.find("Press Y"), std::string::npos) << said;
        // Offered, not sent: the waiting fax was not dialled.
        EXPECT_EQ(calls(), c.offered ? "5550104\n" : "") << c.conf;
    }
}

TEST_F(SendCallersTest, AFaxSentOnFromTheInboxGoesWithItsCoverAndNothingKept) {
    conf(std::string(kEfax) + "cover = always\n");
    script(kSent);
    int status = -1;
    const std::string said = alone(
        [&] {
            return forwardFromInbox(settings(), {{dir.file("memo.txt"), "555-0102", "fax 12 from ACME"}});
        },
        status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Sending on fax 12 from ACME to 5550102."), std::string::npos) << said;
    EXPECT_EQ(calls(), "5550102\n");
    const std::vector<JournalEntry> entries = journal();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().result, kResultSent);
    EXPECT_EQ(entries.back().announced, 2) << "the cover in front of the one page";
    EXPECT_EQ(entries.back().kept, "");
    EXPECT_TRUE(listOutbox(outbox).empty());
}

// The failed send's copy waits in the outbox; a resend on the outbox line
// queues the fax again beside it and leaves it (it is no call).
TEST_F(SendCallersTest, AResendWithoutALineLeavesTheWaitingCopy) {
    conf(kEfax);
    script(kNoDialTone);
    int status = -1;
    std::string said = alone([&] { return runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-0102"}); }, status);
    ASSERT_EQ(status, 1) << said;
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string copy = jobs[0].name;
    const JournalEntry failed = journal().back();
    ASSERT_FALSE(failed.kept.empty());

    conf("");
    said = alone([&] { return resendFromJournal(settings(), {{failed.kept, "555-0102", failed.time}}); }, status);
    EXPECT_EQ(status, 0) << said;
    jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 2u) << said;
    EXPECT_TRUE(jobs[0].name == copy || jobs[1].name == copy);
    EXPECT_EQ(calls(), "5550102\n");
    EXPECT_EQ(journal().back().line, kOutboxLine);
}

}  // namespace
}  // namespace vestral::fax
