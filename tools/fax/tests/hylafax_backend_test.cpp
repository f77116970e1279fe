/*
 * Feeds captured-style sendfax and faxstat text to the HylaFAX parsers and checks the structures
 * and sentences they give, without a server. The job tests share one listing whose numbers 12, 121
 * and 7 are chosen so that a match on part of a number would show. The last test ties the formats
 * requested from faxstat to the column order the other samples use.
 */
#include "fax/hylafax_backend.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

// faxstat -s -d under the private format, as the server prints it.
constexpr const char* kJobs =
    "HylaFAX scheduler on vm: Running\n"
    "Modem /tmp/lab/ttyHXA (+1.800.555.0001): Sending job 12\n"
    "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Receiving from \"faxlab\"\n"
    "\n"
    "JID|State|Pages|Dials|Status\n"
    "12|R| 0:2 | 0:12|\n"
    "121|F| 0:1 | 12:12|No carrier detected\n"
    "\n"
    "JID|State|Pages|Dials|Status\n"
    "7|D| 1:1 | 1:12|\n";

TEST(HylafaxOutput, RequestIdFromSendfax) {
    EXPECT_EQ(parseRequestId("request id is 12 (group id 12) for host localhost (1 file)\n"), "12");
    // The id line need not come first, nor end in a newline.
    EXPECT_EQ(parseRequestId("textfmt: warning\nrequest id is 3 (group id 3) for host h (2 files)"), "3");
    EXPECT_FALSE(parseRequestId("Can not reach service hylafax at host \"localhost\".\n"));
    EXPECT_FALSE(parseRequestId(""));
}

// "12" is also the start of "121", and "1" starts both, so a prefix match would return a wrong
// row. Job 7 stands in the second table, which means the search must go on past the first blank
// line and repeated heading.
TEST(HylafaxOutput, JobRowsAreFoundByTheirWholeNumber) {
    const auto running = parseJobStatus(kJobs, "12");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->state, "R");
    // The Pages column reads sent:total, so " 0:2 " gives 0 and 2 with its blanks ignored.
    EXPECT_EQ(running->pagesSent, 0);
    EXPECT_EQ(running->pagesTotal, 2);
    const auto failed = parseJobStatus(kJobs, "121");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state, "F");
    EXPECT_EQ(failed->reason, "No carrier detected");
    const auto done = parseJobStatus(kJobs, "7");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, "D");
    EXPECT_FALSE(parseJobStatus(kJobs, "1"));
    // faxstat exits 0 when it cannot reach the server: no row, no status.
    EXPECT_FALSE(parseJobStatus("Can not reach service hylafax at host \"localhost\".\n", "12"));
}

TEST(HylafaxOutput, ModemActivityOfTheJobOnly) {
    EXPECT_EQ(modemActivity(kJobs, "12"), "Sending job 12");
    // "1" must not match inside "Sending job 12". Job 7 is done and no modem line names it, so its
    // activity is empty too.
    EXPECT_EQ(modemActivity(kJobs, "1"), "");
    EXPECT_EQ(modemActivity(kJobs, "7"), "");
}

TEST(HylafaxOutput, DescribesEachStateInWords) {
    struct Case {
        JobStatus status;
        std::string modem;
        std::string line;
    };
    // A running job with no modem text is dialing. Otherwise the page shown is the one after those
    // sent: 1 of 2 sent gives "page 2 of 2", and 2 of 2 sent gives "ending the call", not a page
    // 3.
    const Case cases[] = {
        {{"W", 0, 1, ""}, "", "Job 5: waiting for a modem"},
        {{"R", 0, 2, ""}, "", "Job 5: dialing"},
        {{"R", 1, 2, ""}, "Sending job 5", "Job 5: sending page 2 of 2 (Sending job 5)"},
        {{"R", 2, 2, ""}, "Sending job 5", "Job 5: sending, ending the call (Sending job 5)"},
        {{"S", 0, 1, "Busy signal detected"}, "", "Job 5: sleeping until the next try (Busy signal detected)"},
        {{"D", 2, 2, ""}, "", "Job 5: done, 2 of 2 pages sent"},
        {{"F", 0, 2, "No answer from remote"}, "", "Job 5: failed: No answer from remote"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeJob("5", c.status, c.modem), c.line);
}

// The sample runs oldest first, so the order after sorting is its exact reverse. The last sender
// contains the column separator and its row must still be counted.
TEST(HylafaxOutput, ReceiveListNewestFirstWithFaxesInProgressMarked) {
    std::string error;
    const auto list = parseReceiveList(
        "HylaFAX scheduler on vm: Running\n"
        "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Running and idle\n"
        "\n"
        "Filename| |Pages|Date       Time|Sender/TSI\n"
        "fax000000009.tif| |1|2026/12/22 14.15.20|faxlab\n"
        "fax000000010.tif|*|0|2026/12/22 14.20.02|\n"
        "fax000000011.tif| |3|2026/12/22 14.30.00|ACME | Sales\n",
        error);
    ASSERT_TRUE(list) << error;
    std::vector<ReceivedFax> faxes = *list;
    ASSERT_EQ(faxes.size(), 3u);
    EXPECT_FALSE(faxes[0].inProgress);
    // The '*' in the second column marks a fax still arriving; a blank there means it is complete.
    EXPECT_TRUE(faxes[1].inProgress);
    EXPECT_EQ(faxes[0].pages, "1");
    EXPECT_EQ(faxes[0].received, "2026/12/22 14.15.20");
    EXPECT_EQ(faxes[0].sender, "faxlab");
    sortNewestFirst(faxes);
    EXPECT_EQ(faxes[0].file, "fax000000011.tif");
    EXPECT_EQ(faxes[1].file, "fax000000010.tif");
    EXPECT_EQ(faxes[2].file, "fax000000009.tif");
}

// The two outcomes differ in the optional: a heading with no rows gives an empty list, while
// output with no heading gives no list and a reason. The reason is the server's own line without
// its newline, or a fixed text when there was no output at all.
TEST(HylafaxOutput, AnEmptyQueueIsNoErrorButAnUnreachableServerIs) {
    std::string error;
    const auto empty =
        parseReceiveList("HylaFAX scheduler on vm: Running\n\nFilename| |Pages|Date       Time|Sender/TSI\n", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(parseReceiveList("Can not reach service hylafax at host \"fax\".\n", error));
    EXPECT_EQ(error, "Can not reach service hylafax at host \"fax\".");
    EXPECT_FALSE(parseReceiveList("", error));
    EXPECT_EQ(error, "faxstat printed nothing");
}

TEST(HylafaxOutput, PrivateFormatsMatchWhatIsParsed) {
    const std::string rc = privateHylarc();
    // The fields must stay in the order of the JID, State, Pages, Dials and Status columns above,
    // because the parsers are tested on rows laid out that way.
    EXPECT_NE(rc.find("JobFmt: \"%j|%a|%P|%D|%s\""), std::string::npos);
    EXPECT_NE(rc.find("RcvFmt: \"%f|%z|%p|%Y|%s\""), std::string::npos);
}

}  // namespace
}  // namespace vestral::fax
