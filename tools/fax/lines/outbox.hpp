// The outbox: faxes that wait to be sent, each job a private directory
// with copies of its documents and a short description (job.txt). A job
// is claimed for its call, so that however many FAX runs go at once (a
// send-due from cron, the outbox page, a send) it is dialled by one.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vestral::fax {

struct QueuedResult {
    bool ok = false;
    std::filesystem::path job;       // the job's directory, when queued
    std::vector<std::string> lines;  // what to tell the user
};

// A fax that a line failed to send: why, and its page count if known.
struct FailedTry {
    std::string reason;
    int pages = 0;
};

// Nothing is queued unless every document can be copied. With `failed`,
// the job notes the try (its time and reason). With `at`, the fax is kept
// to be sent then by FAX send-due on the configured line.
// `kept` names the documents kept for a resend of the same fax, so that a
// resend from the journal takes the job out of the outbox; `label` names
// the recipient in what is said (the number when empty).
QueuedResult queueInOutbox(const std::filesystem::path& outbox, const std::vector<std::string>& documents,
                           const std::string& number, const std::string& dialString, const FailedTry* failed = nullptr,
                           std::optional<std::time_t> at = std::nullopt, const std::string& kept = {},
                           const std::string& label = {});

// Notes another failed try of the job `name`; false (with `error`) when
// its description cannot be rewritten.
// With `interrupted`, the try was a call cut off that may have gone: the
// job is then sent again only when the user says so.
bool noteFailedTry(const std::filesystem::path& outbox, const std::string& name, const std::string& reason,
                   std::string& error, bool interrupted = false);

// Notes the documents kept for a resend of the job, so that a resend of
// them from the journal takes the job out of the outbox.
bool noteKept(const std::filesystem::path& outbox, const std::string& name, const std::string& kept,
              std::string& error);

struct OutboxJob {
    std::string name;
    std::string number;
    std::string submitted;
    std::string pages;  // empty when unknown
    std::vector<std::string> documents;
    // The last try on a line, when one failed: when, and why.
    std::string tried;
    std::string reason;
    std::string sendAt;  // "2026-12-24 18:00" when it is to be sent then
    std::string kept;    // the kept set of the same fax, if any
    // A call of it was cut off and may have gone: no send-due sends it.
    bool interrupted = false;
    // Why it cannot be sent as it is (its documents gone, a link among
    // them, no description); empty when it can.
    std::string problem;
    // A call of it under way in another run ("being sent by FAX run 4242
    // since ..."), or one cut off and not yet settled; empty otherwise.
    std::string calling;
};

// The job's documents, each opened in the job's directory without
// following a link and copied into the directory `into`: the copies'
// paths, or nothing with `problem` set.
std::vector<std::string> takeJobDocuments(const std::filesystem::path& outbox, const OutboxJob& job,
                                          const std::string& into, std::string& problem);

// One run's hold on one job for its call: a lock on the job's claim file,
// held while this lives (the kernel drops it when the run dies), and in
// that file which run calls it. A run that gets the lock and finds a call
// written there knows that the run before it vanished during the call.
class JobClaim {
public:
    enum class State {
        Claimed,   // this run has it
        Busy,      // another run has it now (`holder`)
        Vanished,  // claimed: the run before vanished during its call
        Gone,      // no such job (another run sent it meanwhile)
        Unusable,  // the claim could not be made (`holder` says why)
    };
    // A run that holds the claim writes who it is just after it locks it:
    // `patience` is how long a Busy claim is read again for a live run.
    JobClaim(const std::filesystem::path& outbox, const std::string& name,
             std::chrono::milliseconds patience = std::chrono::seconds(1));
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

    State state() const { return state_; }
    // Who holds or held it: "FAX run 4242 since 2027-01-05 01:10:02".
    const std::string& holder() const { return holder_; }
    // The process id of that run, as its claim says.
    const std::string& holderPid() const { return pid_; }
    // Of a vanished call: when it began, on which line, and what FAX said
    // during it (its last lines).
    const std::string& callLine() const { return callLine_; }
    const std::string& callStarted() const { return callStarted_; }
    const std::vector<std::string>& callSaid() const { return callSaid_; }

    // The call begins on `line`: noted in the claim, and what FAX says
    // from now on copied beside it until the call ends.
    void calling(const std::string& line);
    // The call has ended, however: nothing more is copied.
    void called();
    // The fax went (or a server has it): the job leaves the outbox.
    bool remove(std::string& error);

private:
    std::filesystem::path dir_;
    int dirFd_ = -1;
    int fd_ = -1;
    int logFd_ = -1;
    State state_ = State::Unusable;
    std::string holder_;
    std::string pid_;
    std::string callLine_;
    std::string callStarted_;
    std::vector<std::string> callSaid_;
};

// The jobs whose time to be sent has come, oldest first; not those whose
// call was cut off (sent again only when the user says so).
std::vector<OutboxJob> dueJobs(const std::vector<OutboxJob>& jobs, std::time_t now);

// Oldest first, those that cannot be sent with their `problem`; an outbox
// that does not exist is empty.
std::vector<OutboxJob> listOutbox(const std::filesystem::path& outbox);

}  // namespace vestral::fax
