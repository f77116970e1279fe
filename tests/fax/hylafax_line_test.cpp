/*
 * Feeds sample HylaFAX output to the functions that read it and checks the values and the
 * sentences made from them, with no server or modem involved. Text from sendfax and faxstat is
 * parsed into a job id, job statuses or received faxes, and describeJob, shortState and sendWords
 * put results into words. Lines from faxwatch take another path, through parseServerEvent and then
 * describeEvent. Later tests read a done job's queue file and the session log of its call. kJobs
 * and kEvents each serve more than one test, so a change to either can upset expectations
 * elsewhere.
 */
#include "fax/lines/hylafax_line.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "fax/commands/send_words.hpp"
#include "fax/lines/server_events.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::ScopedEnv;

// faxstat -s -d under the private format (JobFmt %j|%a|%P|%D|%T|%Z|%o|%e|%s),
// as the server prints it.
constexpr const char* kJobs =
    "HylaFAX scheduler on vm: Running\n"
    "Modem /tmp/lab/ttyHXA (+1.800.555.0001): Sending job 12\n"
    "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Receiving from \"faxlab\"\n"
    "\n"
    "JID|State|Pages|Dials|Tries|Time|Owner|Number|Status\n"
    "12|R| 0:2 | 1:12| 0:3|1798000000|ann|95551234567|\n"
    "121|F| 0:1 | 12:12| 3:3|1798000000|bob|5550002|No carrier detected | retries exhausted\n"
    "\n"
    "JID|State|Pages|Dials|Tries|Time|Owner|Number|Status\n"
    "7|D| 1:1 | 1:12| 1:3|1798000000|ann|5550001|\n";

TEST(HylafaxOutput, RequestIdFromSendfax) {
    EXPECT_EQ(parseRequestId("request id is 12 (group id 12) for host localhost (1 file)\n"), "12");
    // The id is found on a later line too, after a warning, and without a newline at the end.
    EXPECT_EQ(parseRequestId("textfmt: warning\nrequest id is 3 (group id 3) for host h (2 files)"), "3");
    // No id gives an empty result, not an empty string, so a caller can tell that nothing was
    // submitted.
    EXPECT_FALSE(parseRequestId("Can not reach service hylafax at host \"localhost\".\n"));
    EXPECT_FALSE(parseRequestId(""));
}

TEST(HylafaxOutput, JobRowsAreFoundByTheirWholeNumber) {
    const auto running = parseJobStatus(kJobs, "12");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->state, "R");
    // The paired columns are read as done:limit with their padding ignored: \" 0:2 \" is 0 of 2
    // pages and \" 1:12\" is dial 1 of 12.
    EXPECT_EQ(running->pagesSent, 0);
    EXPECT_EQ(running->pagesTotal, 2);
    EXPECT_EQ(running->dials, 1);
    EXPECT_EQ(running->maxDials, 12);
    EXPECT_EQ(running->tries, 0);
    EXPECT_EQ(running->maxTries, 3);
    EXPECT_EQ(running->scheduled, 1798000000L);
    EXPECT_EQ(running->owner, "ann");
    EXPECT_EQ(running->number, "95551234567");
    const auto failed = parseJobStatus(kJobs, "121");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state, "F");
    // The status is the last column and takes the rest of the line, so a bar inside the server's
    // own words does not cut it short.
    EXPECT_EQ(failed->reason, "No carrier detected | retries exhausted");
    // Job 7 stands below the second heading, so reading has to go on past the blank line and the
    // repeated column names.
    const auto done = parseJobStatus(kJobs, "7");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, "D");
    // 1 is the start of both 12 and 121 and must match neither row.
    EXPECT_FALSE(parseJobStatus(kJobs, "1"));
    // Three job rows in two lists; the headings and the scheduler and modem lines are not counted.
    EXPECT_EQ(parseJobList(kJobs).size(), 3u);
}

TEST(HylafaxOutput, JobStatesAsTheServerHasThem) {
    // Times are local: the test fixes the zone.
    const ScopedEnv tz("TZ", "UTC");
    // A changed TZ takes effect once tzset has read it, and localtime_r is not bound to do that
    // itself.
    tzset();
    // An hour ahead of the real clock, since describeJob is given no time of its own to compare
    // with.
    const long later = static_cast<long>(std::time(nullptr)) + 3600;
    std::tm at{};
    const std::time_t laterT = static_cast<std::time_t>(later);
    gmtime_r(&laterT, &at);
    char hhmm[8];
    std::strftime(hhmm, sizeof hhmm, "%H:%M", &at);
    // The hour ahead may fall on the next day. Run at 23:30 UTC, the job is due at 00:30 and the
    // expected line needs \"tomorrow\"; comparing the two days of the year decides it.
    std::tm today{};
    const std::time_t nowT = std::time(nullptr);
    gmtime_r(&nowT, &today);
    // 1798000000 is 2026-12-23 04:26:40 UTC.
    const auto job = [](std::string state, int sent, int total, int dials, long when, std::string reason) {
        JobStatus s;
        s.state = std::move(state);
        s.pagesSent = sent;
        s.pagesTotal = total;
        s.dials = dials;
        s.maxDials = 12;
        s.scheduled = when;
        s.reason = std::move(reason);
        return s;
    };
    struct Case {
        JobStatus status;
        std::string line;
    };
    // State R alone does not settle the wording. With no dial and no page total the call is being
    // got ready, 0 of 2 after a dial is calling, 1 of 2 is sending page 2, and 2 of 2 is ending
    // the call. A waiting job shows a time only when one is set and still to come.
    const Case cases[] = {
        {job("P", 0, 2, 0, 0, ""), "Job 5: queued"},
        {job("P", 0, 2, 0, later, ""),
         std::string("Job 5: queued, to be sent at ") + (at.tm_yday == today.tm_yday ? "" : "tomorrow ") + hhmm},
        {job("W", 0, 2, 0, 0, ""), "Job 5: queued, waiting for a free modem"},
        {job("B", 0, 2, 0, 0, ""), "Job 5: queued behind another job to the same number"},
        {job("R", 0, 0, 0, 0, ""), "Job 5: getting the call ready"},
        {job("R", 0, 2, 1, 0, ""), "Job 5: calling (dial 1 of 12), 0 of 2 pages sent"},
        {job("R", 1, 2, 1, 0, ""), "Job 5: sending page 2 of 2"},
        {job("R", 2, 2, 1, 0, ""), "Job 5: all 2 pages sent, ending the call"},
        {job("S", 0, 1, 1, 1798000000L, "No answer from remote"),
         "Job 5: No answer from remote; sleeping until the next try at 04:26 after dial 1 of 12"},
        {job("D", 2, 2, 1, 0, ""), "Job 5: done, 2 of 2 pages sent"},
        {job("F", 0, 2, 12, 0, "No answer from remote"), "Job 5: failed: No answer from remote (after dial 12 of 12)"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeJob("5", c.status), c.line);
}

// The jobs page's state column: a later time as faxstat lists it, the
// clock within a day, the day and hour further on.
TEST(HylafaxOutput, AJobForLaterShowsItsTimeAsFaxstatDoes) {
    const ScopedEnv tz("TZ", "UTC");
    tzset();
    const long now = static_cast<long>(std::time(nullptr));
    // Builds the expected text with gmtime_r, which agrees with local time because the zone is set
    // to UTC above.
    const auto listed = [](long when, const char* format) {
        const std::time_t t = static_cast<std::time_t>(when);
        std::tm at{};
        gmtime_r(&t, &at);
        char text[16];
        std::strftime(text, sizeof text, format, &at);
        return std::string(text);
    };
    const auto state = [](const char* s, long when) {
        JobStatus status;
        status.state = s;
        status.scheduled = when;
        return shortState(status);
    };
    EXPECT_EQ(state("P", 0), "queued");
    // The moment has come or passed by the time shortState looks at the clock, so no time is
    // shown.
    EXPECT_EQ(state("P", now), "queued");
    EXPECT_EQ(state("P", now + 3600), "queued for " + listed(now + 3600, "%H:%M"));
    // Two days ahead the clock time alone would mislead, so the form is weekday, twelve-hour hour
    // and AM or PM, such as Thu04AM, without minutes.
    EXPECT_EQ(state("P", now + 2 * 24 * 3600), "queued for " + listed(now + 2 * 24 * 3600, "%a%I%p"));
    // A sleeping job follows the same rule for its time and differs only in the words before it.
    EXPECT_EQ(state("S", now + 2 * 24 * 3600), "next try " + listed(now + 2 * 24 * 3600, "%a%I%p"));
    EXPECT_EQ(state("S", now + 600), "next try " + listed(now + 600, "%H:%M"));
}

// A job that went in more than one call: which pages went on which, from
// the pages the server had sent when each failed try ended.
TEST(HylafaxOutput, WhichPagesWentOnWhichCall) {
    // The numbers in reached are running totals, one for each failed call; the last call is not
    // among them. With {0, 2} of 5, the first call sent nothing, the second brought the total to 2
    // and so sent pages 1-2, and the third sent 3-5. With {2, 2} of 3 the second call added
    // nothing and is passed over, yet the last is still the third. Where one call carried every
    // page, as with {0} or {3} of 3, the text is empty.
    const struct {
        std::vector<int> reached;
        int total;
        std::string words;
    } cases[] = {
        {{}, 5, ""},
        {{1}, 5, "page 1 on the first call, pages 2-5 on the second"},
        {{0}, 5, ""},
        {{0, 2}, 5, "pages 1-2 on the second call, pages 3-5 on the third"},
        {{2, 2}, 3, "pages 1-2 on the first call, page 3 on the third"},
        {{3}, 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pagesByCall(c.reached, c.total), c.words) << c.words;
}

// After the server's own "done" line, the calls are said when there were
// more than one; a fax that went in one call adds nothing.
TEST(HylafaxOutput, AJobDoneInTwoCallsSaysSo) {
    SendResult done;
    done.end = SendEnd::Sent;
    // Says that the done line has already been shown, which is why sendWords has nothing to add
    // for a fax sent in one call.
    done.endShown = true;
    done.pages = 5;
    done.label = "ACME FAX, 95551234567";
    EXPECT_TRUE(sendWords(done).empty());
    // The words from pagesByCall are set into a longer sentence, so they carry no capital or full
    // stop of their own.
    done.calls = pagesByCall({1}, 5);
    EXPECT_EQ(sendWords(done),
              std::vector<std::string>{"It went in more than one call, each a fax of its own to the "
                                       "recipient: page 1 on the first call, pages 2-5 on the second."});
}

TEST(HylafaxOutput, TheModemLineTellsWhichJobIsOnTheCall) {
    // Taken from the modem's \"Sending job 12\", not from the job's row; the number has to match
    // whole, so 1 does not.
    EXPECT_TRUE(modemSendsJob(kJobs, "12"));
    EXPECT_FALSE(modemSendsJob(kJobs, "1"));
    EXPECT_FALSE(modemSendsJob(kJobs, "121"));
    // Here the same words stand in the status column of a job row, where they say nothing about a
    // modem.
    EXPECT_FALSE(
        modemSendsJob("HylaFAX scheduler on vm: Running\n12|R| 0:2 | 0:12| 0:3|0|ann|5|Sending job 12\n", "12"));
}

// faxwatch J*S* as a server printed it for a three-page send and a call
// nobody answered.
constexpr const char* kEvents[] = {
    "180640 100 JOB 1 (dest  pri 127 com ): Created",
    "180641 114 JOB 1 (dest 5551234 pri 127 com ): Preparation started",
    "180641 116 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Begin attempt",
    "180651 117 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Call placed (off-hook)",
    "180654 118 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Connected to remote device",
    "180707 119 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Page 1 sent in 0:00:00 (file docq/doc1.tif;c0) "
    "<INF, 3.85 line/mm, 2-D MMR, 14400 bit/s, 0 ms/scanline>",
    "180714 119 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Page 3 sent in 0:00:00 (file docq/doc1.tif;c0)",
    "180714 120 JOB 1 (dest 5551234 pri 127 com ): SEND FAX: Document sent in 0:00:17 (file docq/doc1.tif;c0)",
    "181833 123 JOB 12 (dest 5551234 pri 127 com ): SEND FAX: Finished attempt",
    "181833 103 JOB 12 (dest 5551234 pri 126 com 000000002): Sleeping awaiting time-to-send",
};

TEST(HylafaxEvents, TheServersEventsAsTheyCame) {
    using Kind = ServerEvent::Kind;
    struct Case {
        Kind kind;
        std::string job;
        int page;
    };
    // Matched to kEvents by position. The loop runs over kEvents, so a line added there needs its
    // row here in the same place, or the read goes past the end. Preparation, \"Document sent\"
    // and sleeping are a job's events too, but of kind Other.
    const Case expected[] = {{Kind::Other, "1", 0},    {Kind::Other, "1", 0},    {Kind::Attempt, "1", 0},
                             {Kind::Calling, "1", 0},  {Kind::Answered, "1", 0}, {Kind::PageSent, "1", 1},
                             {Kind::PageSent, "1", 3}, {Kind::Other, "1", 0},    {Kind::AttemptEnded, "12", 0},
                             {Kind::Other, "12", 0}};
    for (std::size_t i = 0; i < std::size(kEvents); ++i) {
        const auto event = parseServerEvent(kEvents[i]);
        ASSERT_TRUE(event) << kEvents[i];
        EXPECT_EQ(event->kind, expected[i].kind) << kEvents[i];
        EXPECT_EQ(event->job, expected[i].job) << kEvents[i];
        // The page is the number in the event's text, not a count of events: page 3 follows page 1
        // here and is read as 3.
        EXPECT_EQ(event->page, expected[i].page) << kEvents[i];
    }
    EXPECT_EQ(parseServerEvent(kEvents[3])->number, "5551234");
    // The first event has an empty dest; the number must come out empty and not take the next
    // word, pri.
    EXPECT_EQ(parseServerEvent(kEvents[0])->number, "");
    // Modems' events, errors and noise are no job's.
    for (const char* other : {"180641 148 MODEM _tmp_lab_ttyHFA: Assigned to job", "",
                              "Service not available, remote server closed connection",
                              "180641 116 JOB x1 (dest 5 pri 127 com ): SEND FAX: Begin attempt", "180641 116 JOB"}) {
        // These give no event at all, unlike kind Other, which still belongs to a job. The x1 line
        // fails because its job number is not a number, and the last because it stops before one.
        EXPECT_FALSE(parseServerEvent(other)) << other;
    }
    // A page event without its number says nothing it could be trusted for.
    EXPECT_EQ(parseServerEvent("180707 119 JOB 1 (dest 5 pri 127 com ): SEND FAX: Page sent")->kind, Kind::Other);
}

TEST(HylafaxEvents, SaidAsTheCallGoes) {
    // Picks a line of kEvents by index, with the dial limit fixed at 12. An event that has no
    // words comes back empty and shows as \"(nothing)\"; the line itself has to parse, since the
    // result is dereferenced unchecked.
    const auto said = [](int line, int sent, int total, int dial) {
        return describeEvent(*parseServerEvent(kEvents[line]), sent, total, dial, 12).value_or("(nothing)");
    };
    EXPECT_EQ(said(2, 0, 3, 1), "Job 1: getting the modem ready");
    EXPECT_EQ(said(3, 0, 3, 1), "Job 1: calling 5551234 (dial 1 of 12)");
    // A dial count of 0 means it is not known, and the bracket is left out.
    EXPECT_EQ(said(3, 0, 3, 0), "Job 1: calling 5551234");
    EXPECT_EQ(said(4, 0, 3, 1), "Job 1: a fax machine answered; sending page 1 of 3");
    // On a second call one page has already gone, so the next page named is sent + 1 = 2.
    EXPECT_EQ(said(4, 1, 3, 2), "Job 1: a fax machine answered; sending page 2 of 3");
    EXPECT_EQ(said(5, 1, 3, 1), "Job 1: page 1 of 3 sent; sending page 2 of 3");
    // Page 3 of 3 leaves no next page, so the call's end is announced in its place.
    EXPECT_EQ(said(6, 3, 3, 1), "Job 1: page 3 of 3 sent; ending the call");
    // With a total of 0 neither \"of 3\" nor a next page can be said.
    EXPECT_EQ(said(5, 1, 0, 1), "Job 1: page 1 sent");
    // The job's number comes from the event, which is why this line says 12 and the others 1.
    EXPECT_EQ(said(8, 0, 3, 1), "Job 12: the call has ended");
    EXPECT_EQ(said(0, 0, 3, 1), "(nothing)");
    EXPECT_EQ(said(9, 0, 3, 1), "(nothing)");
}

TEST(HylafaxOutput, ReceiveListOldestFirstWithFaxesInProgressMarked) {
    std::string error;
    const auto list = parseReceiveList(
        "HylaFAX scheduler on vm: Running\n"
        "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Running and idle\n"
        "\n"
        "Filename| |Pages|Date       Time|Error|Sender/TSI\n"
        "fax000000011.tif| |3|2026/12/22 14.30.00||ACME | Sales\n"
        "fax000000009.tif| |1|2026/12/22 14.15.20|RSPREC error/got DCN|faxlab\n"
        "fax000000010.tif|*|0|2026/12/22 14.20.02||\n",
        error);
    ASSERT_TRUE(list) << error;
    // A copy, because the parsed list is const and is sorted below. Until then the faxes stand in
    // the order printed: 11, 9, 10.
    std::vector<ReceivedFax> faxes = *list;
    ASSERT_EQ(faxes.size(), 3u);
    EXPECT_FALSE(faxes[1].inProgress);
    // The star in the second column marks a fax still coming in; its page count is 0 and its
    // sender is empty.
    EXPECT_TRUE(faxes[2].inProgress);
    EXPECT_EQ(faxes[1].pages, "1");
    EXPECT_EQ(faxes[1].received, "2026/12/22 14.15.20");
    EXPECT_EQ(faxes[1].sender, "faxlab");
    EXPECT_EQ(faxes[1].error, "RSPREC error/got DCN");
    // The sender is the last column and keeps a bar of its own, as a job's status does.
    EXPECT_EQ(faxes[0].sender, "ACME | Sales");
    EXPECT_EQ(faxes[0].error, "");
    // Oldest first gives 14:15, 14:20, 14:30; the file names happen to run in the same order.
    sortOldestFirst(faxes);
    EXPECT_EQ(faxes[0].file, "fax000000009.tif");
    EXPECT_EQ(faxes[1].file, "fax000000010.tif");
    EXPECT_EQ(faxes[2].file, "fax000000011.tif");
}

TEST(HylafaxOutput, AnEmptyQueueIsNoErrorButAnUnreachableServerIs) {
    std::string error;
    const auto empty = parseReceiveList(
        "HylaFAX scheduler on vm: Running\n\nFilename| |Pages|Date       Time|Error|Sender/TSI\n", error);
    // A heading without rows is a list with nothing in it, which is a result and not a failure.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(parseReceiveList("Can not reach service hylafax at host \"fax\".\n", error));
    // The server's own message becomes the error, with its newline removed.
    EXPECT_EQ(error, "Can not reach service hylafax at host \"fax\".");
    EXPECT_FALSE(parseReceiveList("", error));
    // Empty output has no message to pass on, so the parser supplies one.
    EXPECT_EQ(error, "faxstat printed nothing");
}

TEST(HylafaxOutput, AQueueWithNothingInItHasNoHeadingAndIsEmpty) {
    // faxstat -r as the server prints it with nothing received: the status
    // lines alone, whatever the modems are doing.
    const char* outputs[] = {
        "HylaFAX scheduler on vm: Running\n"
        "Modem /tmp/lab/ttyHXA (+1.800.555.0001): Running and idle\n"
        "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Running and idle\n",
        "HylaFAX scheduler on vm: Running\n"
        "Modem /tmp/lab/ttyHXA (+1.800.555.0001): Sending job 12\n"
        "Modem /tmp/lab/ttyHXB (+1.800.555.0001): Receiving from \"faxlab\"\n",
        "HylaFAX scheduler on vm: Running\n",
    };
    // What tells an empty queue from a failure is the server's status text: the last output has
    // the scheduler's line alone and still counts as an empty list.
    for (const char* output : outputs) {
        // Declared anew for each output, so a message from an earlier one cannot show up in a
        // later check.
        std::string error;
        const auto list = parseReceiveList(output, error);
        ASSERT_TRUE(list) << output << error;
        EXPECT_TRUE(list->empty()) << output;
        EXPECT_EQ(error, "") << output;
    }
    std::string error;
    // No status line and no heading, so the text is taken as an error.
    EXPECT_FALSE(parseReceiveList("faxstat: Connection refused\n", error));
    EXPECT_EQ(error, "faxstat: Connection refused");
}

TEST(HylafaxOutput, PrivateFormatsMatchWhatIsParsed) {
    const std::string rc = privateHylarc();
    // The parsers read columns by position, so a change to these formats has to go together with
    // one to the parser and the samples above. The free text, %s, stands last because it may hold
    // a bar.
    EXPECT_NE(rc.find("JobFmt: \"%j|%a|%P|%D|%T|%Z|%o|%e|%s\""), std::string::npos);
    EXPECT_NE(rc.find("RcvFmt: \"%f|%z|%p|%Y|%e|%s\""), std::string::npos);
}

TEST(HylafaxOutput, ReceiveTimesInIso8601) {
    // The seconds are dropped and the dots in the clock become a colon. Text in another form, such
    // as a date without a year, is passed on unchanged.
    EXPECT_EQ(isoTime("2026/12/22 14.15.20"), "2026-12-22 14:15");
    EXPECT_EQ(isoTime("Dec 22 14:15"), "Dec 22 14:15");
    EXPECT_EQ(isoTime(""), "");
}

// A done job's queue file and the session log of its call, as a private
// server on two soft modems wrote them for a 3-page fax (doneq/q1 trimmed
// to the fields read; the transfer log gave the call 0:00:26).
constexpr const char* kDoneQueueFile =
    "tts:1799115602\nkilltime:1799126306\nstate:7\nnpages:3\ntotpages:3\nexternal:5550102\n"
    "commid:000000001\ncsi:faxlab\nstatus:\nstatuscode:0\n";

TEST(HylafaxOutput, TheQueueFilesFields) {
    // The value stays text; read as a number, it would lose the leading zeros.
    EXPECT_EQ(queueFileValue(kDoneQueueFile, "commid"), "000000001");
    EXPECT_EQ(queueFileValue(kDoneQueueFile, "tts"), "1799115602");
    // An empty value and a missing tag both give an empty string, so this function cannot tell the
    // two apart.
    EXPECT_EQ(queueFileValue(kDoneQueueFile, "status"), "");
    EXPECT_EQ(queueFileValue(kDoneQueueFile, "ts"), "");  // a tag is matched whole
}

// The log of one whole call: every line bears the start time but the last, SESSION END, which
// bears the end. Times have the form \"Jan 05 02:19:36.65\", with no year or zone.
std::string sessionLog(const std::string& began, const std::string& ended) {
    return began + ": [22471]: SESSION BEGIN 000000001 18005550102\n" + began +
           ": [22471]: HylaFAX (tm) Version 6.0.7\n" + began +
           ": [22471]: SEND FAX: JOB 1 DEST 5550102 COMMID 000000001 DEVICE '/tmp/lab/ttyHFA31830' FROM 'root "
           "<root@vm>' USER root\n" +
           ended + ": [22471]: SESSION END\n";
}

// The log is in the server's local time without a year; the job's end (its
// tts, an epoch) places it.
TEST(HylafaxOutput, TheCallsTimesFromItsSessionLog) {
    constexpr long kNewYear = 1798761600;  // 2027-01-01 00:00:00 UTC
    // The log's end is taken to be the same moment as tts, which gives both year and zone. An end
    // at 03:20:02 against a tts of 02:20:02 UTC means a server one hour east, and the start moves
    // back by that hour. The length is rounded to whole seconds: 36.65 to 02.35 is 25.70, so 26,
    // and the 40-page call's 977.2 becomes 977. Over New Year the two lines belong to different
    // years, and the start still comes out 10 seconds before midnight.
    const struct {
        const char* what;
        std::string log;
        long tts;
        long began;
        long seconds;
    } cases[] = {
        {"as the loop's server wrote it (UTC)", sessionLog("Jan 05 02:19:36.65", "Jan 05 02:20:02.35"), 1799115602,
         1799115576, 26},
        {"a server an hour east", sessionLog("Jan 05 03:19:36.65", "Jan 05 03:20:02.35"), 1799115602, 1799115576, 26},
        {"a server five and a half hours east", sessionLog("Jan 05 07:49:36.65", "Jan 05 07:50:02.35"), 1799115602,
         1799115576, 26},
        {"a server five hours west", sessionLog("Jan 04 21:19:36.65", "Jan 04 21:20:02.35"), 1799115602, 1799115576,
         26},
        {"a 40-page call", sessionLog("Jan 05 01:59:45.10", "Jan 05 02:16:02.30"), 1799115362, 1799114385, 977},
        {"a call over New Year", sessionLog("Dec 31 23:59:50.00", "Jan 01 00:00:20.00"), kNewYear + 20, kNewYear - 10,
         30},
    };
    for (const auto& c : cases) {
        const auto times = sessionLogTimes(c.log, c.tts);
        ASSERT_TRUE(times) << c.what;
        EXPECT_EQ(times->began, c.began) << c.what;
        EXPECT_EQ(times->seconds, c.seconds) << c.what;
    }
}

TEST(HylafaxOutput, NoCallTimesFromALogWithoutAWholeSession) {
    const std::string whole = sessionLog("Jan 05 02:19:36.65", "Jan 05 02:20:02.35");
    // Cuts the log where the end time first appears, which removes the whole SESSION END line.
    const std::string unended = whole.substr(0, whole.find("Jan 05 02:20:02.35"));
    EXPECT_FALSE(sessionLogTimes(unended, 1799115602));
    EXPECT_FALSE(sessionLogTimes("", 1799115602));
    EXPECT_FALSE(sessionLogTimes(whole, 0));  // nothing to place it by
    // An unknown month and an hour of 25 cannot be read as times, so there is no result, not a
    // guess.
    EXPECT_FALSE(sessionLogTimes(sessionLog("Foo 05 02:19:36.65", "Jan 05 25:20:02.35"), 1799115602));
    // A log of another day than the job's end is not this call's.
    EXPECT_FALSE(sessionLogTimes(sessionLog("Mar 05 02:19:36.65", "Mar 05 02:20:02.35"), 1799115602));
}

TEST(HylafaxCommands, NameTheServer) {
    FaxSettings settings;
    settings.lineValues["hylafax.host"] = "fax.example.com";
    settings.lineValues["hylafax.port"] = "14559";
    // Host and port are joined into one -h argument, and -s asks for the send queue.
    EXPECT_EQ(faxstatCommand(settings), "faxstat -s -h fax.example.com:14559");
    // The same form as the line noted with a queued job in the finished-jobs tests, where the text
    // decides which server a job belongs to. A changed spelling here would no longer match entries
    // already noted.
    EXPECT_EQ(hylafaxSource(settings), "hylafax fax.example.com:14559");
}

}  // namespace
}  // namespace vestral::fax
