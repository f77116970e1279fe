// What HylaFAX's client programs print, read: sendfax's job number,
// faxstat's job and receive lists under FAX's own formats, and the job's
// state in words. Pure: nothing here talks to a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestral::fax {

// The lines of a program's output, without carriage returns.
std::vector<std::string> splitLines(std::string_view text);
// Without blanks and tabs at either end.
std::string trim(std::string_view text);

// faxstat's receive time ("2026/12/22 14.15.20") as ISO 8601 to the minute
// ("2026-12-22 14:15"); anything else as it is.
std::string isoTime(const std::string& received);

// The job number from sendfax's "request id is N (group id N) ...".
std::optional<std::string> parseRequestId(std::string_view sendfaxOutput);

struct JobStatus {
    std::string state;  // faxstat's one-letter job state: D done, F failed, ...
    int pagesSent = 0;
    int pagesTotal = 0;
    int dials = 0;
    int maxDials = 0;
    int tries = 0;
    int maxTries = 0;
    long scheduled = 0;  // when the next try is due, seconds since the epoch
    std::string owner;
    std::string number;  // as dialled
    std::string reason;  // the job's status text, why an attempt failed
};

// The job's row in faxstat's output under the private format below.
std::optional<JobStatus> parseJobStatus(std::string_view faxstatOutput, std::string_view jobId);

// Every job row of faxstat -s (and -d) under the private format.
std::vector<std::pair<std::string, JobStatus>> parseJobList(std::string_view faxstatOutput);

// Which pages went on which call of a job that took more than one:
// `reached` holds the pages the server had sent when each failed try
// ended, `total` the job's pages; empty when one call sent them all.
std::string pagesByCall(const std::vector<int>& reached, int total);

// The job's state for the user, from the job's own fields only; it changes
// only when something happened. Times are local HH:MM.
std::string describeJob(std::string_view jobId, const JobStatus& status);

// Whether a modem's status line in faxstat's heading says it sends `jobId`
// ("Modem ttyS0 (+1.800.555.0001): Sending job 12"): the call is on.
bool modemSendsJob(std::string_view faxstatOutput, std::string_view jobId);

// A job's state in a few words, for a list.
std::string shortState(const JobStatus& status);

struct ReceivedFax {
    std::string file;  // the name in recvq/
    bool inProgress = false;
    std::string pages;
    std::string received;
    std::string sender;
    std::string error;  // why the server did not get the whole fax
};

// faxstat -r under the private format; nothing (and `error` said) when the
// output is not a listing at all (a server that cannot be reached).
std::optional<std::vector<ReceivedFax>> parseReceiveList(std::string_view faxstatOutput, std::string& error);

// Oldest first: HylaFAX numbers received files in order.
void sortOldestFirst(std::vector<ReceivedFax>& faxes);

// A field of a job's queue file ("commid:000000001", "tts:1799115602");
// empty when the file has none.
std::string queueFileValue(std::string_view queueFile, std::string_view tag);

struct CallTimes {
    long began = 0;    // seconds since the epoch
    long seconds = 0;  // on the line, dialling to hang-up
};

// A call's times from the server's session log of it (log/cNNNNNNNNN:
// "Jan 05 02:23:14.20: [  716]: SESSION BEGIN ..." to "... SESSION END"),
// written in the server's local time without a year. `ended` (the done
// job's tts, seconds since the epoch, which the server sets as the call
// ends) gives the year and the server's offset from UTC; nothing when the
// log does not hold a whole session.
std::optional<CallTimes> sessionLogTimes(std::string_view sessionLog, long ended);

// The .hylarc that gives faxstat a format made to be parsed.
std::string privateHylarc();

}  // namespace vestral::fax
