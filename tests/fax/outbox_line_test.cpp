/*
 * Runs the fax outbox against real files. queueInOutbox makes a job directory with copies of the
 * documents and a job.txt, listOutbox reads such directories back, noteFailedTry adds the reason
 * of a failed send to the description, and JobClaim lets one run at a time work on a job through a
 * locked `claim` file. Each test works in its own TempDir, so they share no state and can run in
 * any order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "fax/lines/outbox.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(OutboxLine, QueuesCopiesAndADescriptionAndSaysItWasNotSent) {
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    writeFile(dir.file("a/memo.txt"), "first memo\n");
    writeFile(dir.file("b/memo.txt"), "second memo\n");
    writeFile(dir.file("report.ps"), "%!PS\nshowpage\n");
    // Neither `out` nor `box` exists yet, so queueing has to create both levels.
    const fs::path outbox = dir.path() / "out" / "box";

    const QueuedResult r =
        queueInOutbox(outbox, {dir.file("a/memo.txt"), dir.file("b/memo.txt"), dir.file("report.ps")}, "912125551234",
                      "91212555-1234             ");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.job.parent_path(), outbox);
    EXPECT_EQ(r.lines.front(), "Queued, not sent: no fax line is configured.");
    EXPECT_EQ(readFile((r.job / "memo.txt").string()), "first memo\n");
    // Two sources share the name memo.txt; without the prefix the second copy would overwrite the
    // first. report.ps clashes with nothing and keeps its name.
    EXPECT_EQ(readFile((r.job / "2-memo.txt").string()), "second memo\n");
    EXPECT_EQ(readFile((r.job / "report.ps").string()), "%!PS\nshowpage\n");
    const std::string description = readFile((r.job / "job.txt").string());
    EXPECT_NE(description.find("number = 912125551234\n"), std::string::npos);
    // The newline right after the number shows that the padding blanks of the dial string passed
    // in are not written.
    EXPECT_NE(description.find("dial-string = 91212555-1234\n"), std::string::npos);
    // One search across three adjacent lines checks the order too: the documents stand as they
    // were given.
    EXPECT_NE(description.find("document = memo.txt\ndocument = 2-memo.txt\ndocument = report.ps\n"),
              std::string::npos);

    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, r.job.filename().string());
    EXPECT_EQ(jobs[0].number, "912125551234");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt", "2-memo.txt", "report.ps"}));
    // One page from each memo and one from the single showpage: 1 + 1 + 1 = 3, kept as text.
    EXPECT_EQ(jobs[0].pages, "3");
}

TEST(SpoolBackend, ADocumentThatDoesNotConvertIsNotQueued) {
    TempDir dir;
    writeFile(dir.file("memo.txt"), "memo\n");
    // The first name has a slash, so PostScript only pushes it on the stack; the second is
    // executed, has no definition and raises the error. That is why the expected message names the
    // second.
    writeFile(dir.file("broken.ps"), "%!PS\n/undefined-here\nnot-an-operator\n");
    writeFile(dir.file("million.ps"), "%!PS\n1000000 { showpage } repeat\n");
    const fs::path outbox = dir.path() / "outbox";
    struct Case {
        std::string name;
        std::string problem;
    };
    const Case cases[] = {
        {"broken.ps", "\": Ghostscript could not convert it: Error: /undefined in not-an-operator"},
        {"million.ps", "\": Ghostscript was stopped when it passed 1000 pages, more than any fax holds."},
    };
    for (const Case& c : cases) {
        // The good memo comes first, so the failure of the second document must also keep the
        // first from being queued.
        const QueuedResult r = queueInOutbox(outbox, {dir.file("memo.txt"), dir.file(c.name)}, "5551234", "555-1234");
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.lines.size(), 2u) << c.name;
        // rfind from position 0 can match only at the start, so this is a prefix test and the line
        // may go on after it. Each `problem` begins with the quote that closes the file name.
        EXPECT_EQ(r.lines[0].rfind("Cannot send \"" + dir.file(c.name) + c.problem, 0), 0u) << r.lines[0];
        EXPECT_EQ(r.lines[1], "Nothing was queued.");
        EXPECT_TRUE(listOutbox(outbox).empty()) << c.name;
    }
}

TEST(OutboxLine, TwoSendsInOneSecondAreTwoJobsInOrder) {
    TempDir dir;
    writeFile(dir.file("memo"), "x");
    const fs::path outbox = dir.path() / "outbox";
    std::vector<fs::path> made;
    // Twelve jobs take a count past nine, where names sorted as plain text would put an unpadded
    // 10 before a 2. The fax numbers, 5550000 to 5550011, tell which job is which.
    for (int i = 0; i < 12; ++i) {
        const QueuedResult r = queueInOutbox(outbox, {dir.file("memo")}, std::to_string(5550000 + i), "");
        ASSERT_TRUE(r.ok);
        made.push_back(r.job);
    }
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), made.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].number, std::to_string(5550000 + i));
}

TEST(OutboxLine, AMissingDocumentQueuesNothing) {
    TempDir dir;
    writeFile(dir.file("memo"), "x");
    const fs::path outbox = dir.path() / "outbox";
    const QueuedResult r = queueInOutbox(outbox, {dir.file("memo"), dir.file("nowhere")}, "5551234", "555-1234");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find("Cannot send \"" + dir.file("nowhere") + "\""), std::string::npos);
    EXPECT_TRUE(listOutbox(outbox).empty());
    // A directory does exist, so it is refused for its kind and not for being absent.
    const QueuedResult d = queueInOutbox(outbox, {dir.path().string()}, "5551234", "555-1234");
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.lines[0].find("not a regular file"), std::string::npos);
}

TEST(OutboxLine, AnOutboxThatIsAFileIsReported) {
    TempDir dir;
    writeFile(dir.file("memo"), "x");
    writeFile(dir.file("outbox"), "not a directory");
    const QueuedResult r = queueInOutbox(dir.path() / "outbox", {dir.file("memo")}, "5551234", "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines[0].rfind("Cannot make the outbox", 0), 0u);
    // Listing an outbox that was never made gives an empty list, not an error.
    EXPECT_TRUE(listOutbox(dir.path() / "nothing-here").empty());
}

// A job.txt that is a FIFO does not hang the listing: the job is listed
// with why it cannot be sent, the others as they are.
TEST(OutboxLine, AJobDescriptionThatIsAFifoIsListedAsUnsendable) {
    TempDir dir;
    writeFile(dir.file("memo.txt"), "memo\n");
    const fs::path outbox = dir.path() / "outbox";
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234").ok);
    fs::create_directories(outbox / "job-planted");
    // Opening a FIFO for reading normally blocks until a writer opens it, and here none ever does.
    ASSERT_EQ(::mkfifo((outbox / "job-planted" / "job.txt").c_str(), 0600), 0);
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 2u);
    // Looked up by name, so the test does not depend on where the planted job sorts.
    const auto real =
        std::find_if(jobs.begin(), jobs.end(), [](const OutboxJob& j) { return j.name != "job-planted"; });
    ASSERT_NE(real, jobs.end());
    EXPECT_EQ(real->number, "5551234");
    EXPECT_EQ(real->pages, "1");
    EXPECT_EQ(real->documents, (std::vector<std::string>{"memo.txt"}));
    EXPECT_EQ(real->problem, "");
    const auto planted =
        std::find_if(jobs.begin(), jobs.end(), [](const OutboxJob& j) { return j.name == "job-planted"; });
    ASSERT_NE(planted, jobs.end());
    EXPECT_EQ(planted->problem, "its description job.txt cannot be read (not a regular file)");
}

TEST(OutboxLine, AFailedTryIsNotedWithItsTimeAndReason) {
    TempDir dir;
    writeFile(dir.file("memo.txt"), "memo\n");
    const fs::path outbox = dir.path() / "outbox";
    // The memo alone makes one page, so the 3 listed below can come only from this failed try.
    const FailedTry failed{"efax: NO DIALTONE", 3};
    const QueuedResult r = queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234", &failed);
    ASSERT_TRUE(r.ok);
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pages, "3");
    EXPECT_EQ(jobs[0].reason, "efax: NO DIALTONE");
    EXPECT_EQ(jobs[0].tried.substr(0, 2), "20");
    // The length of a time such as 2027-01-05 09:00:00: ten characters of date, a space and eight
    // of clock.
    EXPECT_EQ(jobs[0].tried.size(), 19u);

    std::string error;
    // job.txt holds one `name = value` a line, so a newline kept in the reason would start a
    // second field. It is turned into a space.
    ASSERT_TRUE(noteFailedTry(outbox, jobs[0].name, "no answer\nreason = forged", error)) << error;
    jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].reason, "no answer reason = forged");
    EXPECT_EQ(jobs[0].number, "5551234");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt"}));
    EXPECT_FALSE(noteFailedTry(outbox, "job-none", "x", error));

    // A fax queued with no line at all has no try.
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5559999", "555-9999").ok);
    // Index 1 is the job just queued, as the listing runs from the oldest to the newest.
    EXPECT_EQ(listOutbox(outbox)[1].tried, "");
}

}  // namespace
}  // namespace vestral::fax

namespace vestral::fax {
namespace {

// A memo queued in `outbox`: its job's name (empty when it could not be).
std::string queuedMemo(const test::TempDir& dir, const fs::path& outbox) {
    test::writeFile(dir.file("memo.txt"), "memo\n");
    const QueuedResult queued = queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234");
    return queued.ok ? queued.job.filename().string() : std::string();
}

// A run that finds the claim locked before its holder wrote who it is
// names the holder once it has, never the ended run before it.
TEST(OutboxClaim, ABusyClaimNamesTheRunThatHoldsIt) {
    test::TempDir dir;
    const fs::path outbox = dir.path() / "outbox";
    const std::string name = queuedMemo(dir, outbox);
    ASSERT_FALSE(name.empty());
    const fs::path claim = outbox / name / "claim";
    // Locked, still naming a run that has ended (a child reaped at once).
    const pid_t ended = ::fork();
    // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
    // which could otherwise print test output twice.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    // Until it is reaped, an ended child still holds its pid and would look like a live process.
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    test::writeFile(claim.string(), "pid = " + std::to_string(ended) + "\nsince = 2027-01-05 09:00:00\n");
    const int held = ::open(claim.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock belongs to the open file description, so it also conflicts with a separate open in
    // this same process. That lets one process play both runs.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::thread writer([&] {
        // The delay makes the claim below meet the old text first; its wait of 5 seconds leaves
        // ample room for the 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string text = "pid = " + std::to_string(::getpid()) + "\nsince = 2027-01-05 10:00:00\n";
        // Emptied first, since a shorter new text would leave the tail of the old one behind it.
        EXPECT_EQ(::ftruncate(held, 0), 0);
        EXPECT_EQ(::pwrite(held, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    });
    JobClaim busy(outbox, name, std::chrono::seconds(5));
    // Joined before the checks and before `held` is used again; destroying a thread that is still
    // joinable would end the program.
    writer.join();
    EXPECT_EQ(busy.state(), JobClaim::State::Busy);
    EXPECT_EQ(busy.holder(), "FAX run " + std::to_string(::getpid()) + " since 2027-01-05 10:00:00");
    // One that never says who it is: named as unknown once the wait is over.
    EXPECT_EQ(::ftruncate(held, 0), 0);
    JobClaim silent(outbox, name, std::chrono::milliseconds(30));
    EXPECT_EQ(silent.state(), JobClaim::State::Busy);
    EXPECT_EQ(silent.holder(), "FAX run ?");
    ::close(held);
}

// One claim at a time; a call noted in a claim whose run is gone is found
// as such by the next; a removed job is gone for every later claim.
TEST(OutboxClaim, OneRunAtATimeAndACutOffCallIsFound) {
    test::TempDir dir;
    const fs::path outbox = dir.path() / "outbox";
    const std::string name = queuedMemo(dir, outbox);
    ASSERT_FALSE(name.empty());
    {
        JobClaim first(outbox, name);
        ASSERT_EQ(first.state(), JobClaim::State::Claimed);
        // Noted in the claim and not settled with called(), which is what makes the next claim
        // report Vanished.
        first.calling("efax ttyS0");
        JobClaim second(outbox, name);
        EXPECT_EQ(second.state(), JobClaim::State::Busy);
        EXPECT_EQ(second.holder().rfind("FAX run " + std::to_string(::getpid()) + " since ", 0), 0u) << second.holder();
        const std::vector<OutboxJob> jobs = listOutbox(outbox);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].calling.rfind("being sent by FAX run " + std::to_string(::getpid()), 0), 0u)
            << jobs[0].calling;
        // The first run ends here without settling its call, as a kill would.
    }
    {
        JobClaim next(outbox, name);
        EXPECT_EQ(next.state(), JobClaim::State::Vanished);
        EXPECT_EQ(next.callLine(), "efax ttyS0");
        // Settles the noted call, so the claim after this one is plainly Claimed and not Vanished
        // again.
        next.called();
    }
    JobClaim again(outbox, name);
    ASSERT_EQ(again.state(), JobClaim::State::Claimed);
    std::string error;
    ASSERT_TRUE(again.remove(error)) << error;
    // `again` is still alive here, yet the answer is Gone and not Busy: the job itself no longer
    // exists.
    EXPECT_EQ(JobClaim(outbox, name).state(), JobClaim::State::Gone);
    EXPECT_TRUE(listOutbox(outbox).empty());
    // Nothing of the job is left behind, under any name.
    EXPECT_TRUE(fs::is_empty(outbox));
}

}  // namespace
}  // namespace vestral::fax

namespace vestral::fax {
namespace {

// What a run killed while it made or removed a job left behind goes; a
// job being made now stays.
TEST(OutboxLine, WhatAKilledRunLeftOfAJobGoes) {
    test::TempDir dir;
    const fs::path outbox = dir.path() / "outbox";
    for (const char* left : {".gone-job-20270101-000000-1-4242", ".new-job-old", ".new-job-now"}) {
        fs::create_directories(outbox / left);
        test::writeFile((outbox / left / "memo.txt").string(), "memo\n");
    }
    // Two hours back, for both access and modification time. It is set after memo.txt is written,
    // because adding a file to a directory renews its modification time.
    const timespec times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (outbox / ".new-job-old").c_str(), times, 0), 0);
    // This call does the clearing that the checks below look for. The `.new-` directory that stays
    // is not listed as a job either.
    EXPECT_TRUE(listOutbox(outbox).empty());
    // Made just now and still removed: age decides only for the `.new-` names.
    EXPECT_FALSE(fs::exists(outbox / ".gone-job-20270101-000000-1-4242"));
    EXPECT_FALSE(fs::exists(outbox / ".new-job-old"));
    EXPECT_TRUE(fs::exists(outbox / ".new-job-now" / "memo.txt"));
}

}  // namespace
}  // namespace vestral::fax
