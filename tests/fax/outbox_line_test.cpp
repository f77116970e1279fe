/*
 * Runs faxes through the outbox, which takes a send when no fax line is configured. queueInOutbox
 * copies the documents into a job directory of their own and writes job.txt beside them;
 * listOutbox reads those directories back. The tests compare the two sides: what was queued must
 * come back with the same number, documents and order, and a refused send must leave nothing to
 * list. Each test builds its outbox under its own ScratchPath, so no jobs carry over between them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fax/lines/outbox.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScratchPath;
using test::writeFile;

TEST(OutboxLine, QueuesCopiesAndADescriptionAndSaysItWasNotSent) {
    ScratchPath dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    writeFile(dir.file("a/memo.txt"), "first memo\n");
    writeFile(dir.file("b/memo.txt"), "second memo\n");
    writeFile(dir.file("report.ps"), "%!PS\n");
    // Neither out nor box exists yet, so queueing has to create both levels.
    const fs::path outbox = dir.path() / "out" / "box";

    // Two sources share the file name memo.txt, so the second copy is stored as 2-memo.txt instead
    // of overwriting the first. The dial string's trailing blanks are dropped in job.txt.
    const SpoolResult r = queueInOutbox(outbox, {dir.file("a/memo.txt"), dir.file("b/memo.txt"), dir.file("report.ps")},
                                        "912125551234", "91212555-1234             ");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.job.parent_path(), outbox);
    EXPECT_EQ(r.lines.front(), "Queued, not sent: no fax line is configured.");
    EXPECT_EQ(readFile((r.job / "memo.txt").string()), "first memo\n");
    EXPECT_EQ(readFile((r.job / "2-memo.txt").string()), "second memo\n");
    EXPECT_EQ(readFile((r.job / "report.ps").string()), "%!PS\n");
    const std::string description = readFile((r.job / "job.txt").string());
    EXPECT_NE(description.find("number = 912125551234\n"), std::string::npos);
    EXPECT_NE(description.find("dial-string = 91212555-1234\n"), std::string::npos);
    // One search across three lines proves the documents are adjacent and in the order given,
    // which a search for each would not.
    EXPECT_NE(description.find("document = memo.txt\ndocument = 2-memo.txt\ndocument = report.ps\n"),
              std::string::npos);

    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, r.job.filename().string());
    EXPECT_EQ(jobs[0].number, "912125551234");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt", "2-memo.txt", "report.ps"}));
}

TEST(OutboxLine, TwoSendsInOneSecondAreTwoJobsInOrder) {
    ScratchPath dir;
    writeFile(dir.file("memo"), "x");
    const fs::path outbox = dir.path() / "outbox";
    std::vector<fs::path> made;
    // Twelve jobs go past nine, so a bare counter in the names, sorting 10 before 2, would show up
    // as a wrong order.
    for (int i = 0; i < 12; ++i) {
        const SpoolResult r = queueInOutbox(outbox, {dir.file("memo")}, std::to_string(5550000 + i), "");
        ASSERT_TRUE(r.ok);
        made.push_back(r.job);
    }
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), made.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].number, std::to_string(5550000 + i));
}

TEST(OutboxLine, AMissingDocumentQueuesNothing) {
    ScratchPath dir;
    writeFile(dir.file("memo"), "x");
    const fs::path outbox = dir.path() / "outbox";
    // The first document is good and only the second is missing, so the empty list below shows
    // that no partial job is listed.
    const SpoolResult r = queueInOutbox(outbox, {dir.file("memo"), dir.file("nowhere")}, "5551234", "555-1234");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find("Cannot send \"" + dir.file("nowhere") + "\""), std::string::npos);
    EXPECT_TRUE(listOutbox(outbox).empty());
    const SpoolResult d = queueInOutbox(outbox, {dir.path().string()}, "5551234", "555-1234");
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.lines[0].find("not a regular file"), std::string::npos);
}

TEST(OutboxLine, AnOutboxThatIsAFileIsReported) {
    ScratchPath dir;
    writeFile(dir.file("memo"), "x");
    writeFile(dir.file("outbox"), "not a directory");
    const SpoolResult r = queueInOutbox(dir.path() / "outbox", {dir.file("memo")}, "5551234", "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines[0].rfind("Cannot make the outbox", 0), 0u);
    EXPECT_TRUE(listOutbox(dir.path() / "nothing-here").empty());
}

TEST(OutboxLine, AJobDescriptionThatIsAFifoIsLeftOut) {
    ScratchPath dir;
    writeFile(dir.file("memo.txt"), "memo\n");
    const fs::path outbox = dir.path() / "outbox";
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234").ok);
    fs::create_directories(outbox / "job-planted");
    // Opening a FIFO to read blocks until a writer appears, so a listing that simply opened
    // job.txt would hang here.
    ASSERT_EQ(::mkfifo((outbox / "job-planted" / "job.txt").c_str(), 0600), 0);
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].number, "5551234");
    EXPECT_EQ(jobs[0].pages, "1");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt"}));
}

}  // namespace
}  // namespace vestral::fax
