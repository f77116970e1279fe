/*
 * Checks how child processes are started and waited for, with real /bin/sh processes, and how
 * extra variables are merged into an inherited environment. The process tests share one path: fill
 * Options, spawn, which returns 0 or an error number, then waitFor with the pid, whose result
 * tells how the child ended.
 */
#include "console/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

using namespace vestral;

namespace {

std::vector<std::string> merged(std::vector<const char*> inherited, const std::vector<std::string>& extra) {
    // The environment list ends at a null pointer, as `environ` does, so one is added to the copy.
    inherited.push_back(nullptr);
    return child::mergeEnvironment(inherited.data(), extra);
}

int hangUpNow() { return SIGHUP; }

}  // namespace

TEST(ChildProcessTest, EnvironmentMerge) {
    struct Case {
        const char* what;
        std::vector<const char*> inherited;
        std::vector<std::string> extra;
        std::vector<std::string> expected;
    };
    // Order counts in the comparison. A replaced variable leaves its old place and the new value
    // goes to the end: A=1, B=2 with A=9 gives B=2, A=9.
    const Case cases[] = {
        {"added", {"A=1", "B=2"}, {"C=3"}, {"A=1", "B=2", "C=3"}},
        {"replaced", {"A=1", "B=2"}, {"A=9"}, {"B=2", "A=9"}},
        {"a longer name with the same start stays", {"AB=1", "A=2"}, {"A=3"}, {"AB=1", "A=3"}},
        {"an entry without = erases nothing and is not passed", {"A=1", "B=2"}, {"NOEQUALS"}, {"A=1", "B=2"}},
        {"an empty name erases nothing", {"A=1"}, {"=x"}, {"A=1"}},
        {"empty values are assignments", {"A=1"}, {"A="}, {"A="}},
        {"a value with = in it", {}, {"F=() { a=b; }"}, {"F=() { a=b; }"}},
    };
    for (const Case& c : cases) EXPECT_EQ(merged(c.inherited, c.extra), c.expected) << c.what;
}

TEST(ChildProcessTest, RunsWithTheExtraEnvironmentAndReportsTheExitCode) {
    child::Options options;
    // Exit code 7 needs the variable to have arrived; without it the shell exits with 1.
    options.argv = {"/bin/sh", "-c", "test \"$VESTRAL_CHILD_TEST\" = yes && exit 7; exit 1"};
    options.environment = {"VESTRAL_CHILD_TEST=yes"};
    pid_t pid = -1;
    ASSERT_EQ(child::spawn(options, pid), 0);
    const child::Ended ended = child::waitFor(pid);
    EXPECT_EQ(ended.exitCode, 7);
    EXPECT_EQ(ended.forwardedSignal, 0);
}

TEST(ChildProcessTest, AMissingProgramIsAStartError) {
    child::Options options;
    options.argv = {"/nonexistent/vestral-no-such-program"};
    pid_t pid = -1;
    EXPECT_EQ(child::spawn(options, pid), ENOENT);
}

TEST(ChildProcessTest, IgnoredSignalsAreDefaultAgainInTheChild) {
    struct sigaction ignore {
    }, old{};
    // An ignored signal stays ignored across exec. Were it not set back in the child, the shell
    // would survive its own kill and exit with 3.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &old);
    child::Options options;
    options.argv = {"/bin/sh", "-c", "kill -INT $$; exit 3"};
    pid_t pid = -1;
    ASSERT_EQ(child::spawn(options, pid), 0);
    const child::Ended ended = child::waitFor(pid);
    ::sigaction(SIGINT, &old, nullptr);
    EXPECT_EQ(ended.signal, SIGINT);
}

TEST(ChildProcessTest, AHangUpWhileWaitingIsPassedOnAndTheWaitEndsPromptly) {
    struct Case {
        const char* what;
        const char* script;
        int signal;
    };
    // The ignored hang-up carries over to sleep through exec, so the second child has to be ended
    // by SIGKILL.
    const Case cases[] = {
        {"a child that takes the hang-up", "exec sleep 30", SIGHUP},
        {"a child that ignores it is killed after the grace", "trap '' HUP; exec sleep 30", SIGKILL},
    };
    for (const Case& c : cases) {
        child::Options options;
        options.argv = {"/bin/sh", "-c", c.script};
        pid_t pid = -1;
        ASSERT_EQ(child::spawn(options, pid), 0);
        ::usleep(100000);  // the trap set, sleep running
        const auto start = std::chrono::steady_clock::now();
        const child::Ended ended = child::waitFor(pid, hangUpNow, -1, 300);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ended.forwardedSignal, SIGHUP) << c.what;
        EXPECT_EQ(ended.signal, c.signal) << c.what;
        // Far below the 30 seconds of sleep, so waiting for the child's own end would fail here.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    }
}
