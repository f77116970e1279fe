// The outbox under overlapping runs and a run killed during its call: a
// fax is dialled by one run only, and one whose run vanished mid-call is
// not dialled again until the user says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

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
using test::TempDir;
using test::writeFile;

constexpr const char* kEfaxConf = "backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n";

class SendDueTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    fs::path outbox = dir.path() / "data" / "vestral" / "outbox";

    void SetUp() override {
        fs::create_directories(dir.path() / "config" / "vestral");
        writeFile(dir.file("config/vestral/fax.conf"), kEfaxConf);
        writeFile(dir.file("memo.txt"), "memo\n");
    }

    // A stand-in for efax's fax script that notes each call it is given
    // in calls.txt, then does `then`.
    void script(const std::string& then) {
        fs::create_directories(dir.path() / "bin");
        writeFile(dir.file("bin/fax"),
                  "#!/bin/sh\n"
                  "while : ; do case \"$1\" in [A-Z]*=*) shift ;; -l|-h) shift ;; *) break ;; esac; done\n"
                  "echo \"call $2\" >>'" +
                      dir.file("calls.txt") + "'\n" + then);
        ::chmod(dir.file("bin/fax").c_str(), 0755);
    }

    // A fax to 5551234 due a minute ago; its job's name.
    std::string dueJob() {
        const QueuedResult queued =
            queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234", nullptr, std::time(nullptr) - 60);
        EXPECT_TRUE(queued.ok);
        return queued.job.filename().string();
    }

    int calls() const {
        const std::string text = readFile(dir.file("calls.txt"));
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    std::vector<JournalEntry> journal() const {
        std::vector<JournalEntry> entries;
        std::string error;
        EXPECT_TRUE(readJournal(dir.path() / "state" / "vestral" / "journal.tsv", entries, error)) << error;
        return entries;
    }

    // `run` in a child process with its output into `out`; its pid.
    static pid_t inChild(const std::string& out, const std::function<int()>& run) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const int status = run();
            std::fflush(stdout);
            ::_exit(status);
        }
        return pid;
    }

    static int exitOf(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Until `done`, for at most `seconds`.
    static bool waitUntil(const std::function<bool()>& done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // What `run` said, its wrapped rows joined again.
    static std::string said(const std::function<int()>& run, int& status) {
        testing::internal::CaptureStdout();
        status = run();
        return unwrapped(testing::internal::GetCapturedStdout());
    }

    // Rows and blanks as one: messages are wrapped at blanks.
    static std::string unwrapped(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') c = ' ';
            if (c != ' ' || out.empty() || out.back() != ' ') out += c;
        }
        return out;
    }
};

// Whether `pid` still runs (a zombie has ended).
bool running(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

long pidIn(const std::string& file) { return std::strtol(readFile(file).c_str(), nullptr, 10); }

// A second run while the first is in its call, by send-due or from the
// outbox page: the fax is dialled once, sent once, and leaves the outbox.
TEST_F(SendDueTest, TwoRunsAtOnceDialAFaxOnce) {
    const struct {
        const char* second;
        std::function<int(const std::string& job)> run;
    } cases[] = {
        {"send-due", [](const std::string&) { return runFaxCommand({"send-due"}); }},
        {"the outbox page",
         [](const std::string& job) {
             return sendFromOutbox(parseFaxSettings(kEfaxConf, knownLines()).settings, {job});
         }},
    };
    for (const auto& c : cases) {
        fs::remove(dir.file("calls.txt"));
        fs::remove(dir.file("go"));
        fs::remove_all(dir.path() / "state");
        // In its call until told to end it.
        script("while [ ! -e '" + dir.file("go") +
               "' ]; do sleep 0.02; done\necho 'efax: done, returning 0 (success)'\nexit 0\n");
        const std::string job = dueJob();
        const pid_t first = inChild(dir.file("first.out"), [] { return runFaxCommand({"send-due"}); });
        ASSERT_TRUE(waitUntil([&] { return calls() == 1; }, 30)) << readFile(dir.file("first.out"));
        const pid_t second = inChild(dir.file("second.out"), [&] { return c.run(job); });
        EXPECT_EQ(exitOf(second), 0) << c.second;
        writeFile(dir.file("go"), "");
        EXPECT_EQ(exitOf(first), 0) << readFile(dir.file("first.out"));

        EXPECT_EQ(calls(), 1) << c.second;
        const std::string second_said = unwrapped(readFile(dir.file("second.out")));
        EXPECT_NE(second_said.find("is being sent by FAX run " + std::to_string(first) + " since "), std::string::npos)
            << c.second << ": " << second_said;
        EXPECT_NE(readFile(dir.file("first.out")).find("Sent 1 page to 5551234."), std::string::npos);
        int sent = 0;
        for (const JournalEntry& e : journal()) sent += e.result == "sent" ? 1 : 0;
        EXPECT_EQ(sent, 1) << c.second;
        EXPECT_TRUE(listOutbox(outbox).empty()) << c.second;
    }
}

// kill -9 of send-due during its call: the call ends with it, and the next
// run dials nothing, says what the call said, and the journal has it as
// it stands; the user's send from the outbox page then sends it.
TEST_F(SendDueTest, ACallWhoseRunWasKilledIsNotDialledAgainByItself) {
    script(
        "echo \"efax: dialing T$2\"\necho 'efax: 53:10 sent -> page 1'\n"
        "echo $$ >'" +
        dir.file("script.pid") + "'\nsleep 60 &\necho $! >'" + dir.file("sleep.pid") + "'\nwait\n");
    const std::string job = dueJob();
    const pid_t run = inChild(dir.file("run.out"), [] { return runFaxCommand({"send-due"}); });
    // In the call, and what it said read by FAX.
    ASSERT_TRUE(waitUntil(
        [&] {
            return pidIn(dir.file("sleep.pid")) > 0 &&
                   readFile(dir.file("run.out")).find("sent -> page 1") != std::string::npos;
        },
        30))
        << readFile(dir.file("run.out"));
    const pid_t scriptPid = static_cast<pid_t>(pidIn(dir.file("script.pid")));
    const pid_t sleepPid = static_cast<pid_t>(pidIn(dir.file("sleep.pid")));
    ASSERT_EQ(::kill(run, SIGKILL), 0);
    EXPECT_EQ(exitOf(run), 128 + SIGKILL);
    // The call does not go on without its owner.
    EXPECT_TRUE(waitUntil([&] { return !running(scriptPid) && !running(sleepPid); }, 15));

    int status = -1;
    std::string out = said([] { return runFaxCommand({"send-due"}); }, status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(calls(), 1) << out;
    EXPECT_NE(out.find("The fax to 5551234 queued "), std::string::npos) << out;
    EXPECT_NE(out.find(" was in the call begun "), std::string::npos) << out;
    EXPECT_NE(
        out.find(" on efax /dev/null when its FAX run (pid " + std::to_string(run) + ") ended: it may have been sent."),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("What that call said last: Sending to 5551234 with efax on /dev/null... efax: dialing "
                       "T5551234 efax: 53:10 sent -> page 1 It stays in the outbox"),
              std::string::npos)
        << out;
    const std::vector<JournalEntry> entries = journal();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().result, "interrupted, may have been sent");
    EXPECT_EQ(entries.back().number, "5551234");
    EXPECT_EQ(
        entries.back().reason.rfind("its FAX run (pid " + std::to_string(run) + ") ended during the call begun ", 0),
        0u)
        << entries.back().reason;
    EXPECT_TRUE(entries.back().failed());

    // It stays, marked, and no later send-due dials it.
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].interrupted);
    EXPECT_EQ(jobs[0].calling, "");
    out = said([] { return runFaxCommand({"send-due"}); }, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No fax in the outbox is due; 1 waits to be sent from the outbox page of FAX options (O)."),
              std::string::npos)
        << out;
    EXPECT_EQ(calls(), 1);

    // The user's choice: sent from the outbox page.
    script("echo 'efax: done, returning 0 (success)'\nexit 0\n");
    EXPECT_EQ(sendFromOutbox(parseFaxSettings(kEfaxConf, knownLines()).settings, {job}), 0);
    EXPECT_EQ(calls(), 2);
    EXPECT_TRUE(listOutbox(outbox).empty());
}

// send-due ended by TERM during its call (a shutdown, a timer stopped):
// the call is ended and the job waits for the user's word as well.
TEST_F(SendDueTest, ACallEndedByTermIsNotDialledAgainByItself) {
    script("echo \"efax: dialing T$2\"\nsleep 60 &\necho $! >'" + dir.file("sleep.pid") + "'\nwait\n");
    dueJob();
    const pid_t run = inChild(dir.file("run.out"), [] { return runFaxCommand({"send-due"}); });
    ASSERT_TRUE(waitUntil([&] { return pidIn(dir.file("sleep.pid")) > 0; }, 30)) << readFile(dir.file("run.out"));
    ASSERT_EQ(::kill(run, SIGTERM), 0);
    exitOf(run);
    const pid_t sleepPid = static_cast<pid_t>(pidIn(dir.file("sleep.pid")));
    EXPECT_TRUE(waitUntil([&] { return !running(sleepPid); }, 15));
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u) << readFile(dir.file("run.out"));
    EXPECT_TRUE(jobs[0].interrupted) << readFile(dir.file("run.out"));
    int status = -1;
    const std::string out = said([] { return runFaxCommand({"send-due"}); }, status);
    EXPECT_NE(out.find("No fax in the outbox is due; 1 waits to be sent from the outbox page of FAX options (O)."),
              std::string::npos)
        << out;
    EXPECT_EQ(calls(), 1);
}

// A fax the line did not send waits in the outbox, whether a send or a
// send-due tried it; sent again from the journal page it leaves the
// outbox (one that fails again stays, once).
TEST_F(SendDueTest, AFaxResentFromTheJournalLeavesTheOutbox) {
    const char* noDialTone =
        "echo 'efax: NO DIALTONE' > T5551234.efax.log\n"
        "echo 'There were errors (see T5551234.efax.log).'\nexit 1\n";
    const struct {
        const char* tried;
        std::function<int()> fail;
    } cases[] = {
        {"by a send",
         [&] {
             return runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"});
         }},
        {"by send-due",
         [&] {
             dueJob();
             return runFaxCommand({"send-due"});
         }},
    };
    const FaxSettings settings = parseFaxSettings(kEfaxConf, knownLines()).settings;
    for (const auto& c : cases) {
        fs::remove_all(outbox);
        fs::remove(dir.file("calls.txt"));
        script(noDialTone);
        int status = -1;
        std::string out = said(c.fail, status);
        EXPECT_EQ(status, 1) << c.tried << ": " << out;
        ASSERT_EQ(listOutbox(outbox).size(), 1u) << c.tried;
        const JournalEntry failed = journal().back();
        ASSERT_EQ(failed.result, "failed") << c.tried;
        ASSERT_FALSE(failed.kept.empty()) << c.tried;
        const Resend resend{failed.kept, "555-1234", failed.time.substr(0, 16)};

        EXPECT_EQ(resendFromJournal(settings, {resend}), 1) << c.tried;
        EXPECT_EQ(calls(), 2) << c.tried;
        ASSERT_EQ(listOutbox(outbox).size(), 1u) << c.tried;

        script("echo 'efax: done, returning 0 (success)'\nexit 0\n");
        out = said([&] { return resendFromJournal(settings, {resend}); }, status);
        EXPECT_EQ(status, 0) << c.tried << ": " << out;
        EXPECT_EQ(calls(), 3) << c.tried;
        EXPECT_TRUE(listOutbox(outbox).empty()) << c.tried << ": " << out;
        // Nothing is offered from the outbox after the next send.
        out = said([&] { return runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-9999"}); }, status);
        EXPECT_EQ(out.find("in the outbox"), std::string::npos) << c.tried << ": " << out;
        EXPECT_EQ(calls(), 4) << c.tried;
    }
}

// A job that cannot go as it is: send-due and the outbox listing say why,
// nothing is dialled, nothing behind a link is read, and it stays.
TEST_F(SendDueTest, AJobThatCannotGoIsSaidAndNotDialled) {
    writeFile(dir.file("secret.txt"), "the secret\n");
    const struct {
        const char* what;
        std::function<void(const fs::path& job)> spoil;
        std::string problem;
    } cases[] = {
        {"a link",
         [&](const fs::path& job) {
             fs::remove(job / "memo.txt");
             fs::create_symlink(dir.file("secret.txt"), job / "memo.txt");
         },
         "its document \"memo.txt\" is a link, not a copy"},
        {"gone", [](const fs::path& job) { fs::remove(job / "memo.txt"); }, "its document \"memo.txt\" is gone"},
        {"no description", [](const fs::path& job) { fs::remove(job / "job.txt"); },
         "its description job.txt cannot be read (No such file or directory)"},
    };
    script("cat \"$@\" >>'" + dir.file("faxed.txt") + "' 2>/dev/null\necho 'efax: done, returning 0 (success)'\n");
    for (const auto& c : cases) {
        fs::remove_all(outbox);
        const std::string job = dueJob();
        c.spoil(outbox / job);
        std::vector<OutboxJob> jobs = listOutbox(outbox);
        ASSERT_EQ(jobs.size(), 1u) << c.what;
        EXPECT_EQ(jobs[0].problem, c.problem) << c.what;
        int status = -1;
        std::string out = said([] { return runFaxCommand({"send-due"}); }, status);
        EXPECT_EQ(status, 1) << c.what << ": " << out;
        EXPECT_NE(out.find("(" + job + ") cannot be sent: " + c.problem + "."), std::string::npos)
            << c.what << ": " << out;
        // The outbox page's send of it is refused the same way.
        out = said([&] { return sendFromOutbox(parseFaxSettings(kEfaxConf, knownLines()).settings, {job}); }, status);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(calls(), 0) << c.what << ": " << out;
        EXPECT_EQ(listOutbox(outbox).size(), 1u) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.file("faxed.txt")));
}

// The outbox and its jobs are private: no other user lists or reads them.
TEST_F(SendDueTest, TheOutboxAndItsJobsArePrivate) {
    const mode_t old = ::umask(022);
    const std::string job = dueJob();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(outbox.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((outbox / job).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One an older FAX left open is made private when listed.
    ::chmod((outbox / job).c_str(), 0755);
    ASSERT_EQ(listOutbox(outbox).size(), 1u);
    ASSERT_EQ(::stat((outbox / job).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vestral::fax
