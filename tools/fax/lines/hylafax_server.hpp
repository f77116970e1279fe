// Talking to a HylaFAX server: faxstat with FAX's own formats, faxrm, and
// libcurl over hfaxd's client protocol for the received faxes. The tools
// exit 0 on failure too, so only their output counts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fax/base/scratch_dir.hpp"
#include "fax/lines/faxstat_output.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

class StoredFaxes;

std::string serverAddress(const FaxSettings& settings);

// The name the server knows this user by (the setting, or the login name).
std::string loginName(const FaxSettings& settings);

// False (said) when the settings name no host and port.
bool checkServer(const FaxSettings& settings);

// The source name in the record of stored faxes: the server's address.
std::string hylafaxSource(const FaxSettings& settings);

// The command that shows the send queue of the configured server.
std::string faxstatCommand(const FaxSettings& settings);

// faxstat reads its formats from ~/.hylarc: a private HOME holds ours.
struct FaxstatHome {
    ScratchDir dir;
    bool ok = false;
    FaxstatHome();
    std::vector<std::string> environment() const { return {"HOME=" + dir.path()}; }
};

// A faxstat home for asking the configured server; nothing (said in
// `error`) when the settings name no usable server or no home can be made.
std::unique_ptr<FaxstatHome> faxstatHomeFor(const FaxSettings& settings, std::string& error);

// A program's output on the screen, each line indented.
void showOutput(const std::string& output);

// The lines of `output` that showOutput would show.
std::vector<std::string> outputLines(const std::string& output);

// RETR recvq/NAME in binary (TYPE I) into the new file `target`: an
// exclusive temporary file beside it, linked into place only when whole.
bool fetchReceived(const FaxSettings& settings, const std::string& remote, const std::string& target,
                   std::string& error);

// The called station's identity in a job's queue file ("csi:" as the
// server writes it once the first page went); empty when the station gave
// none, nothing when the file does not say yet.
std::optional<std::string> queueFileStation(std::string_view queueFile);

// The identity that answered job `jobId`, from its queue file on the
// server (RETR sendq/qN, else doneq/qN); nothing when not known.
std::optional<std::string> jobStationOnServer(const FaxSettings& settings, const std::string& jobId);

// When ended job `jobId`'s last call began and its seconds on the line,
// from the server's session log of that call (log/cNNNNNNNNN, which a
// client may read where the modems' LogFileMode lets it: 0644); nothing
// when the server does not tell.
std::optional<CallTimes> jobCallOnServer(const FaxSettings& settings, const std::string& jobId);

// faxstat -r: the received faxes on the server that `record` does not hold
// and that are whole, oldest first; nothing (and `error`) when the server
// cannot be asked.
std::optional<std::vector<ReceivedFax>> listWaiting(const FaxSettings& settings, const FaxstatHome& home,
                                                    const StoredFaxes& record, std::string& error);

// The same with a record and a faxstat home of its own.
std::optional<std::vector<ReceivedFax>> waitingOnServer(const FaxSettings& settings, std::string& error);

// This user's jobs in the server's send queue (owned by the HylaFAX user
// setting, or the login name).
std::optional<std::vector<std::pair<std::string, JobStatus>>> userJobs(const FaxSettings& settings, std::string& error);

// Every job in the server's send and done queues (faxstat -s -d).
std::optional<std::vector<std::pair<std::string, JobStatus>>> serverJobListing(const FaxSettings& settings,
                                                                               std::string& error);

// faxrm for one job; what the server said.
std::string cancelJob(const FaxSettings& settings, const std::string& jobId);

}  // namespace vestral::fax
