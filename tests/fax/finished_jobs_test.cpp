/*
 * Drives the step that compares jobs noted as pending with a server's listing and turns the ended
 * ones into messages and journal entries. Two tests hand entries straight to finishedJobs, which
 * returns the ended jobs and puts the rest in an output vector. The others go through
 * tellFinishedJobs with a pending file and a journal in a temporary directory, so a job has to be
 * noted by addPendingJob before its end can be told. Repeated calls there show what the files
 * remember between runs.
 */
#include "fax/commands/finished_jobs.hpp"

#include <gtest/gtest.h>

#include "fax/base/children.hpp"
#include "fax/records/transmission_report.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;

// A queued entry as the pending list holds it. Its time, 14:40, is earlier than the ends the tests
// list, so an entry that later reads 14:52 must have taken its time from the listing.
JournalEntry submitted(const std::string& job, const std::string& name, const std::string& line) {
    JournalEntry e;
    e.time = "2026-12-24 14:40:00";
    e.direction = "send";
    e.number = "95550102";
    e.name = name;
    e.announced = 3;
    e.line = line;
    e.result = kResultQueued;
    e.files = {"memo.txt"};
    e.job = job;
    e.kept = "20261224-144000-1-1";
    return e;
}

// A row of the listing. The state letter becomes two flags: D sets done, F sets failed, and
// another letter such as R or S sets neither, which leaves the job pending.
JobEnd status(const std::string& id, const std::string& state, int sent, int total, long lastTry,
              const std::string& reason = "") {
    return {id, state == "D", state == "F", sent, total, lastTry, reason};
}

// Local time, because the messages and the journal are compared as local clock times; the expected
// strings then hold in whatever zone the tests run.
long at(int hour, int minute) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 24;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether summer time applies.
    t.tm_isdst = -1;
    return static_cast<long>(std::mktime(&t));
}

const std::string kServer = "hylafax localhost:4559";

// Done, failed, gone, still running, another server's: each as it stands.
TEST(FinishedJobs, EachJobAsTheServerListsIt) {
    // Job 14 has no row in the listing below. Job 16 has one that says done, but its line names
    // another server, so a matching number is not enough to end it.
    const std::vector<JournalEntry> pending = {submitted("12", "Branch North", kServer), submitted("13", "", kServer),
                                               submitted("14", "Acme", kServer), submitted("15", "Acme", kServer),
                                               submitted("16", "Other", "hylafax elsewhere:4559")};
    const std::vector<JobEnd> listing = {
        status("12", "D", 3, 3, at(14, 52)), status("13", "F", 1, 3, at(14, 50), "Busy signal detected"),
        status("15", "S", 0, 3, at(15, 10), "No answer"), status("16", "D", 3, 3, at(14, 52))};
    // Filled by finishedJobs with the entries to go on waiting for.
    std::vector<JournalEntry> still;
    const std::vector<FinishedJob> done = finishedJobs(pending, kServer, listing, at(15, 0), still);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].message, "job 12 to Branch North: sent 3 pages at 14:52");
    EXPECT_EQ(done[0].entry.result, "sent");
    EXPECT_EQ(done[0].entry.pages, 3);
    EXPECT_EQ(done[0].entry.kept, "20261224-144000-1-1");
    // Job 13 was submitted without a name, so the message falls back on the number.
    EXPECT_EQ(done[1].message, "job 13 to 95550102: failed: Busy signal detected");
    EXPECT_EQ(done[1].entry.result, "failed");
    EXPECT_EQ(done[1].entry.reason, "Busy signal detected");
    // A failed job keeps the count of pages that did go through, here 1 of 3.
    EXPECT_EQ(done[1].entry.pages, 1);
    // The time of the server's last try, not the time FAX learned of it.
    EXPECT_EQ(done[0].entry.time, "2026-12-24 14:52:00");
    EXPECT_EQ(done[1].entry.time, "2026-12-24 14:50:00");
    EXPECT_EQ(done[2].message, "job 14 to Acme: no longer on the server; how it ended is not known");
    // Job 14 is not among these: a job the server no longer lists is told once as unknown and then
    // dropped.
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[0].job, "15");
    EXPECT_EQ(still[1].job, "16");
}

// Told once: a second run finds nothing more to tell; the end is in the
// journal.
TEST(FinishedJobs, EachEndIsToldOnceAndNoted) {
    TempDir dir;
    const auto pending = dir.path() / "pending-jobs.tsv";
    const auto journal = dir.path() / "journal.tsv";
    std::string error;
    ASSERT_TRUE(addPendingJob(pending, submitted("12", "Branch North", kServer), error)) << error;
    ASSERT_TRUE(addPendingJob(pending, submitted("15", "Acme", kServer), error)) << error;
    // Job 12 has ended and job 15 is still running, so one call has to tell the first and keep the
    // second.
    const std::vector<JobEnd> listing = {status("12", "D", 3, 3, at(14, 52)), status("15", "R", 1, 3, at(15, 10))};
    EXPECT_EQ(tellFinishedJobs(pending, journal, kServer, listing),
              std::vector<std::string>{"job 12 to Branch North: sent 3 pages at 14:52"});
    // The listing is the same as before, so the silence can come only from job 12 having left the
    // pending file.
    EXPECT_TRUE(tellFinishedJobs(pending, journal, kServer, listing).empty());
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(readJournal(journal, entries, error)) << error;
    // One entry after two calls: the running job is not journalled early, and the ended one is not
    // written twice.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].job, "12");
    EXPECT_EQ(entries[0].result, "sent");
    EXPECT_EQ(entries[0].name, "Branch North");
    // The running one is told when it ends.
    const std::vector<JobEnd> later = {status("15", "D", 3, 3, at(15, 12))};
    // Job 12 is missing from this listing. Were it still pending, a second message would say it is
    // no longer on the server.
    EXPECT_EQ(tellFinishedJobs(pending, journal, kServer, later),
              std::vector<std::string>{"job 15 to Acme: sent 3 pages at 15:12"});
    EXPECT_TRUE(tellFinishedJobs(pending, journal, kServer, later).empty());
}

// A job removed from the server is cancelled, not failed; where the line
// tells the call's time on the line, the journal has it.
TEST(FinishedJobs, CancelledAndTheCallsOwnTimes) {
    // The state is F as for any failure; the reason is what sets this job apart as cancelled.
    JobEnd removed = status("21", "F", 0, 3, at(9, 0), "Job aborted by request");
    JobEnd timed = status("22", "D", 40, 40, at(10, 16));
    // With a start and a length known, the entry takes its time from the call and not from the
    // last try: 10:00:00 plus 977 seconds, or 16 minutes 17 seconds, gives the end at 10:16:17.
    timed.began = at(10, 0);
    timed.seconds = 977;
    std::vector<JournalEntry> still;
    const std::vector<FinishedJob> done =
        finishedJobs({submitted("21", "Acme", kServer), submitted("22", "Acme", kServer)}, kServer, {removed, timed},
                     at(12, 0), still);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].entry.result, "cancelled");
    EXPECT_EQ(done[0].message, "job 21 to Acme: cancelled: Job aborted by request");
    EXPECT_TRUE(done[0].entry.failed()) << "--failed lists it";
    EXPECT_EQ(done[1].entry.time, "2026-12-24 10:00:00");
    EXPECT_EQ(done[1].entry.ended, "2026-12-24 10:16:17");
    EXPECT_EQ(done[1].entry.seconds, 977);
}

// The end of a job told later has its report, with the first page kept at
// the send.
TEST(FinishedJobs, TheEndGetsItsReport) {
    TempDir dir;
    const auto pending = dir.path() / "pending-jobs.tsv";
    const auto journal = dir.path() / "journal.tsv";
    std::string error;
    JournalEntry queued = submitted("12", "Branch North", kServer);
    queued.report = "q.pdf";
    ReducedPage page;
    page.width = 2;
    page.height = 2;
    // One grey value for each pixel, so the size has to be width times height, 2 x 2 = 4.
    page.grey = {0, 255, 255, 0};
    std::filesystem::create_directories(dir.path() / "reports");
    // The picture shares the stem q with the entry's report, q.pdf, and lies in the reports
    // directory beside the journal; the two names have to agree for the finished report to show
    // the page.
    ASSERT_TRUE(saveReducedPage(page, dir.path() / "reports" / "q.pgm", error)) << error;
    ASSERT_TRUE(addPendingJob(pending, queued, error)) << error;
    tellFinishedJobs(pending, journal, kServer, {status("12", "D", 3, 3, at(14, 52))});
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(readJournal(journal, entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_FALSE(entries[0].report.empty());
    // The journal names a new report for the end, not the one given at the send.
    EXPECT_NE(entries[0].report, "q.pdf");
    const std::string pdf = (dir.path() / "reports" / entries[0].report).string();
    EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
    // The dash makes pdftotext write to standard output, where runCaptured collects it. The tool
    // has to be installed for this check.
    const ProcessResult text = runCaptured({"pdftotext", pdf, "-"});
    EXPECT_NE(text.output.find("First page, reduced:"), std::string::npos) << text.output;
}

// An older FAX's file of HylaFAX jobs is taken into the one file every line
// shares; a job of another line waits there untouched.
TEST(FinishedJobs, TheOldFileIsTakenIn) {
    TempDir dir;
    const auto old = dir.path() / "hylafax-jobs.tsv";
    const auto pending = dir.path() / "pending-jobs.tsv";
    const auto journal = dir.path() / "journal.tsv";
    std::string error;
    ASSERT_TRUE(addPendingJob(old, submitted("12", "Branch North", kServer), error)) << error;
    // Adding to the shared file is what takes the old one in, so the old file has to be written
    // first.
    ASSERT_TRUE(addPendingJob(pending, submitted("7", "Acme", "another line"), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(old)) << "its job is in the shared file now";
    EXPECT_EQ(tellFinishedJobs(pending, journal, kServer, {status("12", "D", 3, 3, at(14, 52))}),
              std::vector<std::string>{"job 12 to Branch North: sent 3 pages at 14:52"});
    EXPECT_EQ(tellFinishedJobs(pending, journal, "another line", {status("7", "D", 1, 1, at(15, 0))}),
              std::vector<std::string>{"job 7 to Acme: sent 1 page at 15:00"});
    // An empty listing would report a job still pending for this server as gone, so silence shows
    // that none is left.
    EXPECT_TRUE(tellFinishedJobs(pending, journal, kServer, {}).empty());
}

// Read at the first look too, before any job was added to the new file.
TEST(FinishedJobs, TheOldFileAloneIsTold) {
    TempDir dir;
    const auto old = dir.path() / "hylafax-jobs.tsv";
    std::string error;
    ASSERT_TRUE(addPendingJob(old, submitted("12", "Branch North", kServer), error)) << error;
    // No addPendingJob call has touched the new file here, so tellFinishedJobs has to take the old
    // one in by itself.
    EXPECT_EQ(tellFinishedJobs(dir.path() / "pending-jobs.tsv", dir.path() / "journal.tsv", kServer,
                               {status("12", "F", 0, 3, at(14, 52), "Busy signal detected")}),
              std::vector<std::string>{"job 12 to Branch North: failed: Busy signal detected"});
    EXPECT_FALSE(std::filesystem::exists(old));
}

TEST(FinishedJobs, NothingNotedNothingTold) {
    TempDir dir;
    // Missing files count as nothing pending, and a run with nothing to tell leaves no empty
    // journal behind.
    EXPECT_TRUE(tellFinishedJobs(dir.path() / "pending-jobs.tsv", dir.path() / "journal.tsv", kServer, {}).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "journal.tsv"));
}

}  // namespace
}  // namespace vestral::fax
