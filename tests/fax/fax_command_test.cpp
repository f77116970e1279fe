/*
 * Runs the fax command inside the test process and checks what a user would find afterwards: exit
 * status, printed text, received files, outbox and journal. A typical test writes fax.conf and a
 * document into the scratch tree, may put a shell script named fax at the front of PATH to answer
 * in place of the real one, and only then calls runFaxCommand or sendFromOutbox. The results are
 * read back from the data and state directories. PATH, the working directory and the capture of
 * standard output belong to the whole process, so a test that changes them must put them back.
 */
#include "fax/commands/fax_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/documents/text_layout.hpp"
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

// FAX run in process with its settings, data and state in a scratch tree.
class FaxCommandTest : public ::testing::Test, protected test::ScratchFaxDirs {
protected:
    // Has to run before the command it is meant for, since the command reads its settings from
    // this place. A test that calls it again, as the loops below do, switches the following runs
    // to the new text.
    void settings(const std::string& text) {
        fs::create_directories(dir.path() / "config" / "vestral");
        writeFile(dir.file("config/vestral/fax.conf"), text);
    }
    // The journal's entries, oldest first; none (and a failure) when it cannot be read.
    std::vector<JournalEntry> journal() const {
        std::vector<JournalEntry> entries;
        std::string error;
        // A failed read is only recorded here, because the ASSERT macros cannot be used in a
        // function that returns a value. Tests therefore check the size with ASSERT before they
        // index into the result.
        EXPECT_TRUE(readJournal(dir.path() / "state" / "vestral" / "journal.tsv", entries, error)) << error;
        return entries;
    }
};

// The name hylafx is one letter short of a known line. Falling back to the outbox would hide the
// slip, so the command must fail before it creates anything: neither the data directory, where the
// outbox would be, nor the file to be received exists afterwards.
TEST_F(FaxCommandTest, AnUnknownLineQueuesNothingAndFails) {
    settings("backend = hylafx\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("in1.tif")));
}

// The names are checked together before anything is received. In the first call new.tif is free
// but notes.txt is taken, so the whole call fails and new.tif is not created either.
TEST_F(FaxCommandTest, ReceiveRefusesAnExistingNameOnEveryLine) {
    writeFile(dir.file("notes.txt"), "my notes\n");
    // The link points to a file that does not exist. A check that follows links would find the
    // name free and the fax would be written through it to victim, so the link itself has to count
    // as an existing name.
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

// An ordinary file named as the device would lose its text if it were opened and written like a
// modem. Sending and receiving both use the device, so both must fail, and the text is compared
// afterwards to show that it is unchanged.
TEST_F(FaxCommandTest, AFileThatIsNoDeviceIsNeverWrittenAsAModem) {
    writeFile(dir.file("document.txt"), "my document\n");
    settings("backend = efax\nefax.device = " + dir.file("document.txt") + "\nefax.options = LOCK=\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_EQ(readFile(dir.file("document.txt")), "my document\n");
}

TEST_F(FaxCommandTest, AnOptionTheScriptWouldRunIsRefused) {
    // A shell that evaluates the word X=$(touch ...) would run touch and create the file owned.
    // Its absence after both calls shows that the substitution was not carried out on the way to
    // the refusal.
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK= X=$(touch " + dir.file("owned") + ")\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("owned")));
}

// The outbox keeps the number as it will be dialled: the "+" already made
// the access code of fax.conf.
TEST_F(FaxCommandTest, APlusIsQueuedAsTheAccessCodeOfTheSettings) {
    writeFile(dir.file("memo.txt"), "memo\n");
    // The digits before the plus stay, the plus becomes the access code and the blanks go. The
    // first row's empty settings leave the default code 011, so 9, 011 and 442079460958 give
    // 9011442079460958. The other rows put 00 or 0011 in the same place.
    const struct {
        const char* conf;
        const char* number;
    } cases[] = {
        {"", "9011442079460958"},
        {"access-code = 00\n", "900442079460958"},
        {"access-code = 0011\n", "90011442079460958"},
    };
    for (const auto& c : cases) {
        // The job of the previous round has to go, because the job is looked up below as the first
        // entry of the outbox directory.
        fs::remove_all(dir.path() / "data");
        settings(c.conf);
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "9+44 20 7946 0958    "}), 0) << c.conf;
        const fs::path outbox = dir.path() / "data" / "vestral" / "outbox";
        // This must stop the test rather than only note a failure, since a directory_iterator on a
        // missing directory throws.
        ASSERT_TRUE(fs::exists(outbox)) << c.conf;
        const fs::path job = fs::directory_iterator(outbox)->path();
        const std::string text = readFile((job / "job.txt").string());
        // The newline closes the match, so a number with further digits behind it does not pass.
        // The dial-string line keeps what was typed, with its plus and inner blanks but without
        // the four blanks at the end.
        EXPECT_NE(text.find(std::string("number = ") + c.number + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("dial-string = 9+44 20 7946 0958\n"), std::string::npos) << text;
    }
}

TEST_F(FaxCommandTest, APlusWithoutAnAccessCodeIsNotQueued) {
    writeFile(dir.file("memo.txt"), "memo\n");
    // An empty code and a code that is itself a plus both leave no digits to dial in place of the
    // plus. The fax is refused at once, so no job that cannot be dialled reaches the outbox.
    for (const char* conf : {"access-code =\n", "access-code = +\n"}) {
        settings(conf);
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "9+44 20 7946 0958"}), 1) << conf;
        EXPECT_FALSE(fs::exists(dir.path() / "data")) << conf;
        // A number without a "+" needs no access code.
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "95550100"}), 0) << conf;
        // Removes the job the plain number has just queued, so that the next round's check for a
        // missing data directory starts from nothing.
        fs::remove_all(dir.path() / "data");
    }
}

// A fax queued with a "+" (before FAX dialled it as the access code) goes
// out on a line with the access code, never with the "+".
TEST_F(FaxCommandTest, AJobQueuedWithAPlusIsDialledWithTheAccessCode) {
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    // The script drops words until it meets send, so $2 is the number whatever options come before
    // it. It appends to dialled.txt, which makes a second dialling show up as a second line and
    // fail the comparison at the end.
    writeFile((bin / "fax").string(),
              "#!/bin/sh\nwhile [ $# -gt 0 ] && [ \"$1\" != send ]; do shift; done\n"
              "printf '%s\\n' \"$2\" >>'" +
                  dir.file("dialled.txt") + "'\necho 'done, returning 0'\n");
    fs::permissions(bin / "fax", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The scratch bin goes in front so that its fax is found before an installed one, while the
    // rest of the path still serves other programs.
    ScopedEnv searched{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    // The job is laid out by hand because SEND would already have replaced the plus. It is a
    // directory holding the document and a job.txt that refers to the document by its file name.
    const fs::path job = dir.path() / "data" / "vestral" / "outbox" / "job-20261201-090000-1";
    fs::create_directories(job);
    writeFile((job / "memo.txt").string(), "memo\n");
    writeFile((job / "job.txt").string(),
              "number = 9+442079460958\ndial-string = 9+44 20 7946 0958\nsubmitted = 2026-12-01 09:00:00\n"
              "document = memo.txt\n");
    // Built directly instead of through fax.conf. The code 00 is applied to the stored number when
    // it is dialled, so 9+442079460958 goes out as 900442079460958, and the successful send
    // removes the job directory.
    FaxSettings line;
    line.line = "efax";
    line.lineValues["efax.device"] = "/dev/null";
    line.accessCode = "00";
    EXPECT_EQ(sendFromOutbox(line, {"job-20261201-090000-1"}), 0);
    EXPECT_EQ(readFile(dir.file("dialled.txt")), "900442079460958\n");
    EXPECT_FALSE(fs::exists(job));
}

// A stand-in for efax's fax script: it takes its NAME=value words as the
// real one does, then answers as `reply` says.
void fakeScript(const std::string& bin, const std::string& reply) {
    // When the reply starts, the NAME=value words and the resolution flag are gone and $1 is the
    // action. For a send the number and the page files follow, for a receive the base name of the
    // page files, which is why several replies begin with a shift. A test may call this again to
    // replace the script between two runs.
    fs::create_directories(bin);
    writeFile(bin + "/fax",
              "#!/bin/sh\n"
              "while : ; do case \"$1\" in [A-Z]*=*) eval $1 ; shift ;; *) break ;; esac; done\n"
              // The resolution flag, taken as the script takes it.
              "case \"$1\" in -l|-h) shift ;; esac\n" +
                  reply);
    ::chmod((bin + "/fax").c_str(), 0755);
}

// The log name carries the digits of the number, so this reply belongs to a send to 555-1234. The
// reason stands only in the log and the output merely names that file, so the log has to be opened
// to learn why the call failed.
constexpr const char* kNoDialTone =
    "echo 'efax: NO DIALTONE' > T5551234.efax.log\n"
    "echo 'There were errors (see T5551234.efax.log).'\nexit 1\n";
constexpr const char* kSent = "echo 'efax: done, returning 0 (success)'\nexit 0\n";

TEST_F(FaxCommandTest, AFaxALineDidNotSendStaysInTheOutboxAndGoesFromThere) {
    // The scratch bin is searched first, so the fake script runs. The rest of PATH is still
    // needed, among other things for pdftotext further down.
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    const fs::path outbox = dir.path() / "data" / "vestral" / "outbox";

    fakeScript(dir.file("bin"), kNoDialTone);
    // The status is 1 although the fax is not lost: a failed call leaves it in the outbox as a job
    // that can be sent from there later.
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"}), 1);
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].number, "5551234");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt"}));
    EXPECT_EQ(jobs[0].pages, "1");
    // The modem's own words, not the log's.
    EXPECT_EQ(jobs[0].reason, "NO DIALTONE");
    // A time such as 2026-12-01 09:00:00 has 19 characters: ten for the date, a blank and eight
    // for the clock. Only the length is checked because the moment differs from run to run.
    EXPECT_EQ(jobs[0].tried.size(), 19u) << jobs[0].tried;

    // Tried again from the outbox and failed: it stays, the try noted once.
    EXPECT_EQ(sendFromOutbox(parseFaxSettings(readFile(dir.file("config/vestral/fax.conf")), knownLines()).settings,
                             {jobs[0].name}),
              1);
    jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string description = readFile((outbox / jobs[0].name / "job.txt").string());
    // find and rfind agree only when there is no second reason line, so a retry has to replace the
    // old note rather than add another.
    EXPECT_EQ(description.find("reason = "), description.rfind("reason = ")) << description;

    // Sent from the outbox: gone from it.
    fakeScript(dir.file("bin"), kSent);
    // Only the script was exchanged; the settings and the job are those of the failed try. The job
    // therefore leaves the outbox because of the successful send and nothing else.
    EXPECT_EQ(sendFromOutbox(parseFaxSettings(readFile(dir.file("config/vestral/fax.conf")), knownLines()).settings,
                             {jobs[0].name}),
              0);
    EXPECT_TRUE(listOutbox(outbox).empty());

    // A fax the line sent does not go into the outbox.
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"}), 0);
    EXPECT_TRUE(listOutbox(outbox).empty());

    // The journal says why each try failed, and nothing of a reason for a
    // fax that went.
    std::vector<JournalEntry> entries = journal();
    // Entries are oldest first, so front is the failed first try and back is the last direct send.
    // Both are undefined on an empty vector, hence the ASSERT.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().result, "failed");
    EXPECT_EQ(entries.front().reason, "NO DIALTONE");
    EXPECT_EQ(entries.back().result, "sent");
    EXPECT_EQ(entries.back().reason, "");
    // Each send, failed or not, has its transmission report, and each line
    // its begin and end.
    for (const JournalEntry& e : entries) {
        ASSERT_FALSE(e.report.empty()) << e.time << " " << e.result;
        // The journal holds the report's name relative to the reports directory, which is added
        // here.
        const std::string pdf = dir.file("state/vestral/reports/" + e.report);
        // Takes the text back out of the PDF, so pdftotext has to be installed for this test to
        // pass.
        const ProcessResult text = runCaptured({"pdftotext", "-raw", pdf, "-"});
        EXPECT_NE(text.output.find("Result: " + e.result), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("First page, reduced:"), std::string::npos) << text.output;
        EXPECT_FALSE(e.ended.empty());
        // Comparing the times as text works because they have a fixed width with the largest unit
        // first. Equal is allowed, as the fake script can finish within the same second.
        EXPECT_LE(e.time, e.ended);
    }
    EXPECT_TRUE(verifyJournal(dir.path() / "state" / "vestral" / "journal.tsv").intact);
}

// The script's own retry after a call that sent page 1 and failed: it
// says so, waits, and sends the rest on a second call.
constexpr const char* kSecondCall =
    "shift; telno=$1; shift\n"
    "echo \"efax: dialing T$telno\"\n"
    "printf 'efax: 53:10 sent -> %s\\nefax: 53:40 no response from remote\\nefax: done, returning 2\\n' \"$1\" "
    "> T$telno.efax.log\n"
    "echo \"There were errors (see T$telno.efax.log).\"\necho Failed...\necho 'Will try again in 1 seconds'\n"
    "sleep 1\necho 'efax: done, returning 0 (success)'\nexit 0\n";

TEST_F(FaxCommandTest, EachTryOfTheScriptIsSaidAndWhichPagesWentOnWhichCall) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    std::string text;
    // Five lines more than a page holds make two pages. Taking the constant keeps that so when the
    // page length changes.
    for (int i = 0; i < kTextLinesPerPage + 5; ++i) text += "line " + std::to_string(i) + "\n";
    writeFile(dir.file("memo.txt"), text);
    fakeScript(dir.file("bin"), kSecondCall);
    testing::internal::CaptureStdout();
    const int status = runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"});
    // The capture ends before the first expectation, because a failure message printed during it
    // would be swallowed. The captured text is attached to the expectations instead.
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("\nTry 2 of 3 at "), std::string::npos) << said;
    EXPECT_NE(said.find(", after: no response from remote.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Sent 2 pages to 5551234: page 1 on the first call, page 2 on the second.\n"),
              std::string::npos)
        << said;
    // The first call's log, which the script wrote over, was kept when it was named.
    bool kept = false;
    std::string logs;
    // The test does not fix the name under which the log is kept, so it looks for the log's
    // wording in the entries of the state directory and prints what it read if the search fails.
    for (const auto& entry : fs::directory_iterator(dir.path() / "state" / "vestral")) {
        logs += entry.path().string() + ": " + readFile(entry.path().string());
        kept = kept || readFile(entry.path().string()).find("no response from remote") != std::string::npos;
    }
    EXPECT_TRUE(kept) << logs;
    // The failure of the first call must not leave a job behind, since the second call completed
    // the fax and the job would send it again.
    EXPECT_TRUE(listOutbox(dir.path() / "data" / "vestral" / "outbox").empty());
}

// efax's header line of each page is said as the page of the fax it is.
TEST_F(FaxCommandTest, EfaxsProgressIsSaidPageByPage) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    std::string text;
    for (int i = 0; i < kTextLinesPerPage + 5; ++i) text += "line " + std::to_string(i) + "\n";
    writeFile(dir.file("memo.txt"), text);
    // shift 2 drops the action and the number, leaving the two page files as $1 and $2. The header
    // lines end in p. 1/2 and p. 2/2, which the printed lines have to turn into page 1 of 2 and
    // page 2 of 2.
    fakeScript(dir.file("bin"),
               "shift 2\n"
               "echo 'efax: 10:01 header:[2027/01/05 01:16 +1 800 555 5555 Put Your Name Here p. 1/2]'\n"
               "echo \"efax: 10:20 sent -> $1\"\n"
               "echo 'efax: 10:21 header:[2027/01/05 01:16 +1 800 555 5555 Put Your Name Here p. 2/2]'\n"
               "echo \"efax: 10:40 sent -> $2\"\necho 'efax: done, returning 0 (success)'\n");
    testing::internal::CaptureStdout();
    const int status = runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << said;
    // The text searched for spans two lines, so the page line must stand directly above the sent
    // line of the same page: page 1 with 10:20, page 2 with 10:40. The positions are kept to check
    // the order as well.
    const auto first = said.find("\n  page 1 of 2\n  efax: 10:20 sent -> ");
    const auto second = said.find("\n  page 2 of 2\n  efax: 10:40 sent -> ");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_NE(second, std::string::npos) << said;
    EXPECT_LT(first, second);
    EXPECT_EQ(said.find("header:["), std::string::npos) << said;
}

TEST_F(FaxCommandTest, AReceiveCutShortIsStoredAndSaidToBeIncompleteAsFarAsTheSenderSaid) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    writeFile(dir.file("page.tif"), "II*\0page");
    // One row for each state in which the sender can leave the page count when the call drops:
    // nothing said, more pages announced, or the document closed.
    struct Case {
        std::string efaxSaid;  // after the page, before the call dropped
        std::string stored;
        std::string result;  // in the journal
    };
    // MPS says that another page follows, EOP that the document is finished. Without either the
    // fax may be incomplete, after MPS it certainly is, and after EOP the one page is the whole
    // fax, so the later error does not change the result from received.
    const Case cases[] = {
        {"",
         "Stored a fax of 1 page that may be incomplete (the call ended with errors before the sender said "
         "whether more pages were to follow) in ",
         "incomplete"},
        {"efax: received MPS - not done",
         "Stored an incomplete fax of 1 page (the sender announced more than 1 page; the call ended before the "
         "rest came) in ",
         "incomplete"},
        {"efax: received EOP - end of procedure",
         "Stored a fax of 1 page (all the sender sent; the errors came after) in ", "received"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // One page came, then the call dropped: efax keeps the page and fails.
        fakeScript(dir.file("bin"),
                   "shift\ncp " + dir.file("page.tif") + " \"$1.001\"\necho '" + c.efaxSaid +
                       "'\necho 'efax: no response from remote'\necho 'efax: done, returning 3'\nexit 3\n");
        // Each round needs a new name, in1.tif to in3.tif, because a receive refuses a name that
        // already exists.
        const std::string name = dir.file("in" + std::to_string(++n) + ".tif");
        testing::internal::CaptureStdout();
        const int status = runFaxCommand({"RECEIVE", name});
        std::string said = testing::internal::GetCapturedStdout();
        // The script ends with status 3, yet the command succeeds, since a page did arrive and was
        // stored.
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(readFile(name), "II*\0page");
        // Messages are wrapped at blanks.
        for (std::size_t at; (at = said.find("\n  ")) != std::string::npos;) said.replace(at, 3, " ");
        EXPECT_NE(said.find("efax reported errors in the call; the pages that came are kept."), std::string::npos)
            << said;
        EXPECT_NE(said.find(c.stored + name + "."), std::string::npos) << said;
        const std::vector<JournalEntry> entries = journal();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().result, c.result) << c.efaxSaid;
        // An incomplete fax counts as failed in the journal although the command returned 0, while
        // a received one does not.
        EXPECT_EQ(entries.back().failed(), c.result == "incomplete") << "--failed lists it";
    }
}

// An answered call that brought no fax is noted once, a failed receive
// with the reason and the kept log among its files.
TEST_F(FaxCommandTest, AReceiveWithoutAFaxIsNotedOnceInTheJournal) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    // No page file is written, so there is nothing to store. The reason stands only in
    // receive.efax.log, and the printed line just points to it.
    fakeScript(dir.file("bin"),
               "echo 'efax: 10:02 Error: caller hung up, no response' > receive.efax.log\n"
               "echo 'There were errors (see receive.efax.log).'\nexit 2\n");
    testing::internal::CaptureStdout();
    // Two names are given but one call failed, so a single entry is right. It lists in1.tif, the
    // name whose turn it was, and not in2.tif.
    const int status = runFaxCommand({"RECEIVE", dir.file("in1.tif"), dir.file("in2.tif")});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << said;
    EXPECT_FALSE(fs::exists(dir.file("in1.tif")));
    std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 1u) << said;
    const JournalEntry& e = entries[0];
    EXPECT_EQ(e.direction, "receive");
    EXPECT_EQ(e.result, "failed");
    EXPECT_EQ(e.line, "efax /dev/null");
    EXPECT_EQ(e.pages, 0);
    EXPECT_NE(e.reason.find("caller hung up"), std::string::npos) << e.reason;
    ASSERT_EQ(e.files.size(), 2u);
    EXPECT_EQ(e.files[0], dir.file("in1.tif"));
    // Only the directory is compared, which leaves the name of the kept log open. The script wrote
    // its log to a relative path, while the journal has to point to a file under the state
    // directory that still holds the text.
    EXPECT_EQ(fs::path(e.files[1]).parent_path(), dir.path() / "state" / "vestral");
    EXPECT_NE(readFile(e.files[1]).find("caller hung up"), std::string::npos) << e.files[1];

    // A script that says nothing of why: the reason is how it ended.
    fakeScript(dir.file("bin"), "exit 4\n");
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in3.tif")}), 1);
    entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].result, "failed");
    EXPECT_EQ(entries[1].reason, "no fax came (the fax script ended with status 4)");
    // This script wrote no log, so the list of files holds the requested name alone.
    EXPECT_EQ(entries[1].files, std::vector<std::string>{dir.file("in3.tif")});
}

// R with two names from the phone book: its document directory is before
// the first only, and the second fax is stored beside the first.
TEST_F(FaxCommandTest, ALaterNameOfAReceiveIsStoredInTheFirstNamesDirectory) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    writeFile(dir.file("page.tif"), "II*\0page");
    fakeScript(dir.file("bin"),
               "shift\ncp " + dir.file("page.tif") + " \"$1.001\"\necho 'efax: done, returning 0 (success)'\n");
    fs::create_directories(dir.path() / "faxes");
    const fs::path old = fs::current_path();
    // The second name has no directory of its own. Moving to the scratch root gives it two
    // possible places, in2.tif here and faxes/in2.tif, and the expectations below tell them apart.
    fs::current_path(dir.path());
    testing::internal::CaptureStdout();
    const int status = runFaxCommand({"RECEIVE", dir.file("faxes/in1.tif"), "in2.tif"});
    const std::string said = testing::internal::GetCapturedStdout();
    // Goes back before the expectations, since the working directory belongs to the process and
    // would carry over into later tests.
    fs::current_path(old);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(readFile(dir.file("faxes/in1.tif")), "II*\0page");
    EXPECT_EQ(readFile(dir.file("faxes/in2.tif")), "II*\0page");
    EXPECT_FALSE(fs::exists(dir.file("in2.tif")));
    EXPECT_NE(said.find("\"in2.tif\" is stored in the first name's directory"), std::string::npos) << said;
}

TEST_F(FaxCommandTest, HelpAndVersionSucceed) {
    EXPECT_EQ(runFaxCommand({"--help"}), 0);
    EXPECT_EQ(runFaxCommand({"--version"}), 0);
    // An option has to match as a whole: a word that merely begins with --help is a usage error.
    EXPECT_EQ(runFaxCommand({"--helpme"}), kUsageStatus);
}

// The phone book beside: location 1 in area 212, local prefix 9.
void phoneBook(const TempDir& dir) {
    // Pads with blanks to the width of the column and cuts what is longer. The records have no
    // separators, so a wrong width would shift the fields behind it.
    auto field = [](const std::string& text, std::size_t width) {
        std::string out = text;
        out.resize(width, ' ');
        return out;
    };
    writeFile(dir.file("VESTRAL.CFG"), "\"\",\"\",\"1\"\r\n");
    // One location takes 48 characters: name 25, area code 3, then ten each for the prefixes 9
    // (local) and 91 (long distance). A record of FAXNAMES.DAT is 48 long as well, as 25, 3 and
    // 20, and the second follows the first without a line end.
    writeFile(dir.file("LOCATION.DAT"), field("HEAD OFFICE", 25) + field("212", 3) + field("9", 10) + field("91", 10));
    writeFile(dir.file("FAXNAMES.DAT"), field("Branch North", 25) + field("212", 3) + field("555-0102", 20) +
                                            field("Supplier", 25) + field("415", 3) + field("555 0199", 20));
}

// FAX run in the phone book's directory.
class InDirectory {
public:
    // old_ is initialised before the body changes directory, so it holds the place the test came
    // from. As a local of a test, the object is destroyed before the fixture, and the process has
    // left the scratch tree by then.
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(old_); }
    // Not copied, because a second object with the same old_ would switch the directory once more
    // when it ends.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path old_;
};

// Gives the raw lines without their line ends, the header at index 0 and the first entry at index
// 1, so that printed output can be compared with the file itself.
std::vector<std::string> journalLines(const TempDir& dir) {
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
    // No fax.conf is written, so the faxes stay in the outbox and the command succeeds. A name is
    // found by the number as this location dials it: 9 and 5550102 for Branch North in the same
    // area 212; 91, 415 and 5550199 for Supplier. 5550000 is in no record, so its name stays
    // empty.
    EXPECT_EQ(runFaxCommand({"SEND", "memo.txt", "TO", "9555-0102", "TO", "91415555 0199", "TO", "5550000"}), 0);
    const std::vector<OutboxJob> jobs = listOutbox(dir.path() / "data" / "vestral" / "outbox");
    ASSERT_EQ(jobs.size(), 3u);
    std::vector<std::string> numbers;
    for (const OutboxJob& job : jobs) numbers.push_back(job.number);
    // Sorted so that the test does not depend on the order of listOutbox. The order is that of
    // text, not of value, which puts 914155550199 before 95550102.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"5550000", "914155550199", "95550102"}));
    std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 3u);
    // The journal, unlike the outbox list, is expected in the order of the command line.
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

// What is said of a queued fax names its recipient, now or later.
TEST_F(FaxCommandTest, AQueuedFaxNamesItsRecipient) {
    phoneBook(dir);
    writeFile(dir.file("memo.txt"), "memo\n");
    InDirectory here(dir.path());
    const struct {
        std::vector<std::string> words;
        std::string said;
    } cases[] = {
        {{"SEND", "memo.txt", "TO", "9555-0102"},
         "The fax to Branch North, 95550102 (1 document) waits in the outbox as\n"},
        {{"SEND", "memo.txt", "TO", "9555-0102", "AT", "tomorrow", "07:30"},
         "Queued in the outbox to be sent to Branch North, 95550102 at tomorrow 07:30 by FAX send-due:\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(runFaxCommand(c.words), 0);
        std::string said = testing::internal::GetCapturedStdout();
        // Undoes the wrapping of the message but stops at a break followed by a slash. There the
        // path of the job begins on its own line, and the expected sentences end with the newline
        // before it.
        for (std::size_t at; (at = said.find("\n  ")) != std::string::npos && said.compare(at + 3, 1, "/") != 0;) {
            said.replace(at, 3, " ");
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// A received fax names its calling station from the phone book, in the
// message and in the journal; a station the book does not have by its number.
TEST_F(FaxCommandTest, AReceivedFaxIsNamedByItsCallingStationFromThePhoneBook) {
    phoneBook(dir);
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    writeFile(dir.file("page.tif"), "II*\0page");
    InDirectory here(dir.path());
    // Each pair is what the calling station sends and how the message must name it. The first
    // matches area 212 and 555-0102 in the book in spite of the +1 and the different spacing. Area
    // 303 is in no record, so that number stands for itself.
    const std::pair<std::string, std::string> stations[] = {{"+1 212 555 0102", "Branch North, +1 212 555 0102"},
                                                            {"+1 303 555 0100", "+1 303 555 0100"}};
    int n = 0;
    for (const auto& [station, from] : stations) {
        fakeScript(dir.file("bin"), "shift\ncp " + dir.file("page.tif") +
                                        " \"$1.001\"\necho 'efax: 31:30 remote ID ->      " + station +
                                        "'\necho 'efax: done, returning 0 (success)'\n");
        const std::string name = "in" + std::to_string(++n) + ".tif";
        testing::internal::CaptureStdout();
        EXPECT_EQ(runFaxCommand({"RECEIVE", name}), 0);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("Stored a fax of 1 page from " + from + " in " + name + "."), std::string::npos) << said;
    }
    std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].direction, "receive");
    EXPECT_EQ(entries[0].number, "+1 212 555 0102");
    EXPECT_EQ(entries[0].name, "Branch North");
    EXPECT_EQ(entries[0].station, "+1 212 555 0102");
    // A station that the book does not have still gets its number noted; only the name is left
    // empty.
    EXPECT_EQ(entries[1].number, "+1 303 555 0100");
    EXPECT_EQ(entries[1].name, "");
}

TEST_F(FaxCommandTest, OneRecipientThatCannotBeDialledStopsAll) {
    writeFile(dir.file("memo.txt"), "memo\n");
    // The first number is good, but it must not be queued before the second has been checked.
    // Otherwise repeating the corrected command would send the first fax twice.
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "TO", "555;rm"}), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "vestral" / "outbox"));
    // Among others, too: the number is named with what is wrong with it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "TO", "555;x", "TO", "5550103"}), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Cannot send"), std::string::npos) << said;
    // rfind with position 0 matches only at the very start, so the message has to open with the
    // number that was refused.
    EXPECT_EQ(said.rfind("The number \"555;x\" holds \";\", which a modem cannot dial", 0), 0u) << said;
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
    // sendAt has the form 2020-01-01 00:00, so position 11 is the first character after the date
    // and the blank.
    EXPECT_EQ(jobs[0].sendAt.substr(11), "07:30");
    EXPECT_TRUE(dueJobs(jobs, std::time(nullptr)).empty());
    // Two days ahead is past tomorrow 07:30 at whatever hour the test runs: even just after
    // midnight that time is only about 31 and a half hours away.
    EXPECT_EQ(dueJobs(jobs, std::time(nullptr) + 2 * 24 * 3600).size(), 1u);
    // Nothing due yet: send-due has nothing to do.
    EXPECT_EQ(runFaxCommand({"send-due"}), 0);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
    // A time that has come, with no line to send it on: it stays, and says so.
    std::string text = readFile((outbox / jobs[0].name / "job.txt").string());
    // Skips the ten characters of the key with its equals sign and blanks and overwrites the
    // sixteen of the time, which leaves the rest of job.txt as it was.
    text.replace(text.find("send-at = ") + 10, 16, "2020-01-01 00:00");
    writeFile((outbox / jobs[0].name / "job.txt").string(), text);
    // The command word is accepted in capitals too. With no line configured the due job cannot go
    // out, so the status is 1 and the job remains.
    EXPECT_EQ(runFaxCommand({"SEND-DUE"}), 1);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
    // A time that cannot be understood must not turn into a job without one, so the count stays at
    // 1.
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5550102", "AT", "soon"}), 1);
    EXPECT_EQ(listOutbox(outbox).size(), 1u);
}

// FAX journal prints the header and the lines asked for.
TEST_F(FaxCommandTest, TheJournalCommandPrintsWhatIsAskedFor) {
    const fs::path journal = dir.path() / "state" / "vestral" / "journal.tsv";
    std::string error;
    // The entries are chosen so that the filters select differently: --since 2026-12-21 drops the
    // first, --failed keeps the middle one alone, and --since 2026-12-24 together with --failed
    // leaves none.
    for (const auto& [time, result] : std::vector<std::pair<std::string, std::string>>{
             {"2026-12-20 10:00:00", "sent"}, {"2026-12-23 11:00:00", "failed"}, {"2026-12-24 12:00:00", "sent"}}) {
        JournalEntry e;
        e.time = time;
        e.direction = "send";
        e.number = "5550102";
        e.result = result;
        ASSERT_TRUE(appendJournal(journal, e, error)) << error;
    }
    // Returns the printed text and hands the exit status back through the reference. The capture
    // is closed before the caller's expectations run.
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
    // Index 0 is the header, 2 and 3 are the entries of the 23rd and the 24th. The header is
    // printed even when the filters leave no entry, as the last accepted call shows.
    EXPECT_EQ(out, lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    out = run({"journal", "--failed"}, status);
    EXPECT_EQ(out, lines[0] + "\n" + lines[2] + "\n");
    out = run({"journal", "--since", "2026-12-24", "--failed"}, status);
    EXPECT_EQ(out, lines[0] + "\n");
    out = run({"journal", "--since", "last week"}, status);
    EXPECT_EQ(status, kUsageStatus);
    // A date that cannot be read prints no header either, so the result cannot be taken for a
    // journal without matching entries.
    EXPECT_EQ(out.find("time\t"), std::string::npos);
}

TEST_F(FaxCommandTest, AnEmptyJournalIsItsHeader) {
    // No journal file exists at this point, and that counts as an empty journal rather than an
    // error.
    testing::internal::CaptureStdout();
    EXPECT_EQ(runFaxCommand({"journal"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), journalHeader() + "\n");
}

}  // namespace
}  // namespace vestral::fax
