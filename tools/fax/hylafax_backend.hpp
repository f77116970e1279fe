// A HylaFAX server: sendfax submits, faxstat follows the job and lists the
// received faxes, libcurl fetches them over hfaxd's own client protocol.
// The tools exit 0 on failure too, so only their output counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fax/documents.hpp"
#include "fax/fax_settings.hpp"
#include "fax/send_outcome.hpp"

namespace vestral::fax {

// faxstat's receive time ("2026/12/22 14.15.20") as ISO 8601 to the minute
// ("2026-12-22 14:15"); anything else as it is.
std::string isoTime(const std::string& received);

// Why a value cannot be the server's host, port (1 to 65535) or user
// name (empty: the login name), as a sentence; empty when it can.
std::string hostProblem(const std::string& host);
std::string portProblem(const std::string& port);
std::string userProblem(const std::string& user);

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

// The job's state for the user, from the job's own fields only; it changes
// only when something happened. Times are local HH:MM.
std::string describeJob(std::string_view jobId, const JobStatus& status);

struct ReceivedFax {
    std::string file;  // the name in recvq/
    bool inProgress = false;
    std::string pages;
    std::string received;
    std::string sender;
};

// faxstat -r under the private format; nothing (and `error` said) when the
// output is not a listing at all (a server that cannot be reached).
std::optional<std::vector<ReceivedFax>> parseReceiveList(std::string_view faxstatOutput, std::string& error);

// Oldest first: HylaFAX numbers received files in order.
void sortOldestFirst(std::vector<ReceivedFax>& faxes);

// The source name in the record of fetched faxes: the server's address.
std::string hylafaxSource(const FaxSettings& settings);

// The command that shows the send queue of the configured server.
std::string faxstatCommand(const FaxSettings& settings);

// The .hylarc that gives faxstat a format made to be parsed.
std::string privateHylarc();

// The received faxes on the server not yet stored by this user, oldest
// first; nothing (and `error`) when the server cannot be asked.
std::optional<std::vector<ReceivedFax>> waitingOnServer(const FaxSettings& settings, std::string& error);

// This user's jobs in the server's send queue (owned by the HylaFAX user
// setting, or the login name).
std::optional<std::vector<std::pair<std::string, JobStatus>>> userJobs(const FaxSettings& settings, std::string& error);

// Every job in the server's send and done queues (faxstat -s -d).
std::optional<std::vector<std::pair<std::string, JobStatus>>> serverJobListing(const FaxSettings& settings,
                                                                               std::string& error);

// A job's state in a few words, for a list.
std::string shortState(const JobStatus& status);

// faxrm for one job; what the server said.
std::string cancelJob(const FaxSettings& settings, const std::string& jobId);

int sendWithHylafax(const FaxSettings& settings, const PreparedSet& prepared, const std::string& number,
                    SendOutcome& outcome, const SendOptions& options);
int receiveWithHylafax(const FaxSettings& settings, const std::vector<std::string>& names);

}  // namespace vestral::fax
