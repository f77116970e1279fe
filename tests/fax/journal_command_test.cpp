/*
 * Runs the journal and report commands as a user would, by their words, and checks what they
 * print, the status they return and the files they leave. A fixture points the program at scratch
 * directories; the tests write journal lines there and then read the captured output. Listing,
 * verifying, reporting and exporting all work on that one journal, so its lines must be in place
 * before a command runs. Two further tests cover the removal of old months by the setting in
 * fax.conf and the quoting of CSV fields.
 */
#include "fax/commands/journal_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/commands/fax_command.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/transmission_report.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

class JournalCommandTest : public ::testing::Test, protected test::ScratchFaxDirs {
protected:
    // The commands are given no path and find the journal by themselves, so this must be the place
    // they look in. Otherwise add would fill a journal that no command reads.
    fs::path journal() const { return dir.path() / "state" / "vestral" / "journal.tsv"; }
    // A failed ASSERT here leaves this helper but not the test that called it, which then goes on
    // and shows its own failures too.
    void add(JournalEntry e) {
        std::string error;
        ASSERT_TRUE(appendJournal(journal(), e, error)) << error;
    }
    // time is when the call began, and it is also what the listing sorts by and what report can
    // look up. job tells the lines apart in the tests.
    static JournalEntry fax(const std::string& time, const std::string& job, const std::string& result = "sent") {
        JournalEntry e;
        e.time = time;
        e.direction = "send";
        e.number = "5550102";
        e.name = "Branch North";
        e.pages = e.announced = 1;
        e.line = "efax ttyS0";
        e.result = result;
        e.job = job;
        return e;
    }
    // Returns standard output followed by the error output as one text, so a test can look for a
    // message without knowing which of the two it went to. The command's status comes back through
    // the second parameter.
    std::string run(const std::vector<std::string>& words, int& status) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        status = runFaxCommand(words);
        const std::string err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout() + err;
    }
};

// Lines are written at the end of their calls: the listing puts them in
// the order the calls began.
TEST_F(JournalCommandTest, TheListingIsInTheOrderOfTheCalls) {
    // The file holds b, a, c in this order. Until 10:59 takes in that whole minute and ends before
    // 11:00:00, so c, which began exactly then, is just outside.
    add(fax("2026-12-24 10:05:00", "b"));
    add(fax("2026-12-24 10:00:00", "a"));  // a long call, ended after b's
    add(fax("2026-12-24 11:00:00", "c"));
    int status = -1;
    const std::string out = run({"journal", "--until", "2026-12-24 10:59"}, status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> jobs;
    // Skips the heading and takes each further line as a journal line, since the listing has the
    // same columns as the file. The loop counts on the last line ending in a newline too.
    for (std::size_t start = out.find('\n') + 1; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        jobs.push_back(parseJournalLine(out.substr(start, end - start))->job);
        start = end + 1;
    }
    EXPECT_EQ(jobs, (std::vector<std::string>{"a", "b"}));
}

TEST_F(JournalCommandTest, VerifySaysIntactOrNamesTheLine) {
    add(fax("2026-12-24 10:00:00", "a"));
    add(fax("2026-12-24 11:00:00", "b"));
    int status = -1;
    std::string out = run({"journal", "--verify"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("The journal is intact: 2 lines chained."), std::string::npos) << out;
    std::string text = readFile(journal().string());
    text.replace(text.find("\tsent\t"), 6, "\tfailed\t");
    writeFile(journal().string(), text);
    out = run({"journal", "--verify"}, status);
    // A broken chain gives status 1, so a script can act on it without reading the text.
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Line 2 of journal.tsv (serial 1) was changed."), std::string::npos) << out;
    EXPECT_EQ(out.find("intact"), std::string::npos) << out;
}

TEST_F(JournalCommandTest, ReportByJobOrTimeAndMadeWhenTheLineHasNone) {
    // A queued fax has two lines with the same job and beginning, one when it was handed over and
    // one at its end. The report must take the later one, which also has the station.
    add(fax("2026-12-24 10:00:00", "11", "queued"));
    JournalEntry end = fax("2026-12-24 10:00:00", "11", "sent");
    end.station = "+1 212 555 1234";
    add(end);
    add(fax("2026-12-24 12:30:00", "12", "failed"));
    int status = -1;
    std::string out = run({"report", "11"}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Result:             sent"), std::string::npos) << "the job's end, not its queueing\n" << out;
    EXPECT_NE(out.find("Answering station:  +1 212 555 1234"), std::string::npos) << out;
    // Neither line names a report file, so the command makes the report on the spot and says so.
    EXPECT_NE(out.find("(made now: the line had none)"), std::string::npos) << out;
    // Date and time arrive as two words and are taken together. They name the minute, which
    // matches the line that began at 12:30:00.
    out = run({"report", "2026-12-24", "12:30"}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Job:                12"), std::string::npos) << out;
    const std::size_t at = out.find("Report:             ");
    ASSERT_NE(at, std::string::npos);
    // The label with its blanks is 20 characters long. The path runs from there to the end of
    // ".pdf", whose own 4 characters are added.
    const std::string pdf = out.substr(at + 20, out.find(".pdf", at) + 4 - at - 20);
    EXPECT_TRUE(fs::is_regular_file(pdf)) << pdf;
    out = run({"report", "99"}, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("No journal line has the job or begins at \"99\""), std::string::npos) << out;
}

// What an auditor gets: the lines of the period as CSV, their reports and
// kept documents, and hashes that sha256sum checks.
TEST_F(JournalCommandTest, ExportWritesCsvReportsDocumentsAndAManifest) {
    writeFile(dir.file("memo.txt"), "the memo\n");
    std::string why;
    // Returns the name under which the copies are kept, or an empty text with the reason in why.
    // The journal line and the export both refer to the documents by that name.
    const std::string kept =
        keepDocuments(keptDirectory(), {dir.file("memo.txt")}, KeepBound{}, std::time(nullptr), why);
    ASSERT_FALSE(kept.empty()) << why;
    JournalEntry inside = fax("2026-12-24 10:00:00", "a");
    inside.kept = kept;
    // One name that needs three things at once: the leading = must be disarmed, its quotes
    // doubled, and the whole field quoted for its comma.
    inside.name = "=HYPERLINK(\"x\"), Inc";
    // Makes the report and writes its name into inside.report. It has to come before add, because
    // the journal line is what leads the export to the report.
    reportForEntry(inside, nullptr);
    ASSERT_FALSE(inside.report.empty());
    // The lines around the period lie right at its edges: the last minute of November and the
    // first second of January. An end given as a date takes in the whole of that day.
    add(fax("2026-11-30 23:59:00", "before"));
    add(inside);
    add(fax("2027-01-01 00:00:00", "after"));
    const fs::path out = dir.path() / "audit";
    int status = -1;
    std::string said =
        run({"journal", "--export", out.string(), "--since", "2026-12-01", "--until", "2026-12-31"}, status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Exported 1 journal line, 1 report and 1 document"), std::string::npos) << said;
    const std::string csv = readFile((out / "journal.csv").string());
    EXPECT_EQ(csv.rfind("time,direction,number,name,", 0), 0u);
    // Rows end in a carriage return and a newline, as is usual for CSV. Beginning the search with
    // that pair makes sure that the time stands at the start of a row.
    EXPECT_NE(csv.find("\r\n2026-12-24 10:00:00,send,5550102,\"'=HYPERLINK(\"\"x\"\"), Inc\",1,1,"), std::string::npos)
        << csv;
    // The jobs of the two outer lines serve as marks: if either word turns up, a line from outside
    // the period was exported.
    EXPECT_EQ(csv.find("before"), std::string::npos);
    EXPECT_EQ(csv.find("after"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(out / "reports" / inside.report));
    EXPECT_EQ(readFile((out / "documents" / kept / "1-memo.txt").string()), "the memo\n");
    // Runs in the export directory because the manifest names its files relative to it, so the
    // check still works after the directory is copied elsewhere.
    const ProcessResult check = runCaptured({"sha256sum", "-c", "manifest.sha256"}, out.string());
    EXPECT_TRUE(check.succeeded()) << check.output;
    EXPECT_NE(check.output.find("journal.csv: OK"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("1-memo.txt: OK"), std::string::npos) << check.output;
    // Never into a directory with something in it.
    said = run({"journal", "--export", out.string()}, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("it is not an empty directory"), std::string::npos) << said;
}

// A FAX run removes months by the journal.years of fax.conf, and says so;
// without the setting, seven years.
TEST_F(JournalCommandTest, TheRunTakesJournalYearsFromTheSettings) {
    // The old month is put there by hand, so its directory must exist before anything has been
    // appended.
    fs::create_directories(journal().parent_path());
    const std::string old = journal().string() + ".2020-01";
    for (const char* conf : {"", "journal.years = 3\n"}) {
        // Written afresh in each round, since the second one removes it. It holds nothing but the
        // header, so its age can come from the month in its name alone.
        writeFile(old, journalHeader() + "\n");
        fs::create_directories(dir.path() / "config" / "vestral");
        writeFile(dir.file("config/vestral/fax.conf"), conf);
        testing::internal::CaptureStdout();
        // Writing one line is what sets off the look at old months; no separate command is needed.
        noteInJournal(fax(journalTime(std::time(nullptr)), "x"));
        std::string said = testing::internal::GetCapturedStdout();
        // Messages are wrapped at blanks.
        for (std::size_t at; (at = said.find("\n  ")) != std::string::npos;) said.replace(at, 3, " ");
        if (*conf == '\0') {
            // With an empty fax.conf the month stays and nothing is printed. A note comes when
            // something was removed.
            EXPECT_TRUE(fs::exists(old)) << said;
            EXPECT_EQ(said, "");
        } else {
            EXPECT_FALSE(fs::exists(old));
            EXPECT_NE(said.find("Note: removed the journal of 2020-01"), std::string::npos) << said;
            EXPECT_NE(said.find("older than journal.years (3)"), std::string::npos) << said;
        }
    }
}

// Two separate rules. A comma, a quote or a newline puts the field in quotes, with quotes inside
// doubled; a leading =, + or @ gets an apostrophe, so that a spreadsheet takes it as text. A phone
// number such as +1 212 555 1234 falls under the second rule as well.
TEST(CsvField, QuotesWhatNeedsItAndDisarmsFormulas) {
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csvField("=1+1"), "'=1+1");
    EXPECT_EQ(csvField("+1 212 555 1234"), "'+1 212 555 1234");
    EXPECT_EQ(csvField("@SUM(A1)"), "'@SUM(A1)");
}

}  // namespace
}  // namespace vestral::fax
