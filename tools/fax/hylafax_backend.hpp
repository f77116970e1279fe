// A HylaFAX server: sendfax submits, faxstat follows the job and lists the
// received faxes, libcurl fetches them over hfaxd's own client protocol.
// The tools exit 0 on failure too, so only their output counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fax/fax_settings.hpp"

namespace vestral::fax {

// The job number from sendfax's "request id is N (group id N) ...".
std::optional<std::string> parseRequestId(std::string_view sendfaxOutput);

struct JobStatus {
    std::string state;  // faxstat's one-letter job state: D done, F failed, ...
    int pagesSent = 0;
    int pagesTotal = 0;
    std::string reason;  // the job's status text, why an attempt failed
};

// The job's row in faxstat's output under the private format below.
std::optional<JobStatus> parseJobStatus(std::string_view faxstatOutput, std::string_view jobId);

// What a modem line of faxstat says about the job ("Sending job 12"), or
// nothing when no modem is busy with it.
std::string modemActivity(std::string_view faxstatOutput, std::string_view jobId);

// One line for the user; it changes only when something happened.
std::string describeJob(std::string_view jobId, const JobStatus& status, std::string_view modem);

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

// Newest first: HylaFAX numbers received files in order.
void sortNewestFirst(std::vector<ReceivedFax>& faxes);

// The .hylarc that gives faxstat a format made to be parsed.
std::string privateHylarc();

int sendWithHylafax(const FaxSettings& settings, const std::vector<std::string>& documents, const std::string& number);
int receiveWithHylafax(const FaxSettings& settings, const std::vector<std::string>& names);

}  // namespace vestral::fax
