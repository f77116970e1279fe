#include "fax/commands/outbox_sends.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/commands/send_fax.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/records/journal.hpp"
#include "fax/settings/dialled_number.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// "The fax to ACME FAX, 95551234567 queued 2027-01-04 23:26".
std::string outboxFaxWords(const OutboxJob& job, const std::string& accessCode) {
    std::string label = job.number;
    const CleanNumber number = cleanDialString(job.number, accessCode);
    if (number.ok()) label = recipientFor(number.number, job.number, accessCode).label();
    return "the fax to " + printable(label.empty() ? job.name : label) +
           (job.submitted.empty() ? "" : " queued " + printable(job.submitted.substr(0, 16)));
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The server's job number a cut-off call was given, from what FAX said.
std::string submittedJob(const std::vector<std::string>& said) {
    const std::string words = "Submitted as job ";
    for (const std::string& line : said) {
        if (line.rfind(words, 0) != 0) continue;
        std::string id;
        for (std::size_t i = words.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) id += line[i];
        if (!id.empty()) return id;
    }
    return {};
}

// A job whose call was cut off when its run vanished (a kill -9, a
// crash): never dialled again by itself. What is known is said, and the
// journal has it as it stands; a resend is the user's to choose.
int settleVanishedCall(FaxLine& line, JobClaim& claim, const OutboxJob& job, const Recipient& recipient,
                       const fs::path& outbox, const std::string& fax) {
    const std::string call = "the call begun " + printable(claim.callStarted()) +
                             (claim.callLine().empty() ? "" : " on " + printable(claim.callLine()));
    say(capitalised(fax) + " was in " + call + " when its FAX run (pid " + printable(claim.holderPid()) +
        ") ended: it may have been sent.");
    if (!claim.callSaid().empty()) {
        say("What that call said last:");
        for (const std::string& said : claim.callSaid()) say("  " + said);
    }
    JournalEntry entry;
    entry.time = journalTime(std::time(nullptr));
    entry.direction = "send";
    entry.number = recipient.number;
    entry.name = recipient.name;
    entry.line = claim.callLine().empty() ? line.journalName() : claim.callLine();
    entry.files = job.documents;
    entry.kept = job.kept;
    // The server's record, where the call had reached it.
    if (const std::string id = submittedJob(claim.callSaid()); !id.empty() && line.keepsJobs()) {
        std::string error;
        if (const auto ends = line.jobEnds(error)) {
            for (const JobEnd& end : *ends) {
                if (end.id != id) continue;
                say("The server has it as job " + id + ": " +
                    (end.done
                         ? "sent, " + std::to_string(end.pagesSent) + " of " + std::to_string(end.pagesTotal) + " pages"
                     : end.failed ? "failed" + (end.reason.empty() ? "" : " (" + printable(end.reason) + ")")
                                  : std::string("still on its queue")) +
                    "; it leaves the outbox.");
                entry.job = id;
                entry.result = kResultQueued;
                entry.reason = "the FAX run that submitted it ended during the call";
                noteInJournal(entry);
                if (!end.done && !end.failed && !addPendingJob(pendingJobsPath(), entry, error)) {
                    say("Note: FAX cannot note job " + id + " to tell how it ends: " + printable(error) + ".");
                }
                if (!claim.remove(error)) sayError("Cannot remove it from the outbox: " + printable(error));
                return 0;
            }
        }
    }
    entry.job = job.name;
    entry.result = kResultMaybeSent;
    entry.reason = "its FAX run (pid " + claim.holderPid() + ") ended during " + call;
    noteInJournal(entry);
    std::string error;
    if (!noteFailedTry(outbox, job.name, "the call begun " + claim.callStarted() + " was cut off; it may have gone",
                       error, true)) {
        sayError("Cannot note it in the outbox: " + printable(error));
        return 1;
    }
    claim.called();
    say("It stays in the outbox and is not sent again by itself: if the recipient did not get it, send it from "
        "the outbox page of FAX options (O).");
    return 1;
}

// The same fax waiting in the outbox (the documents kept as `kept`) to the
// cleaned `number`: the job's name, empty when there is none.
std::string waitingCopy(const FaxSettings& settings, const std::string& kept, const std::string& number) {
    for (const OutboxJob& job : listOutbox(outboxDirectory(settings))) {
        const CleanNumber queued = cleanDialString(job.number, settings.accessCode);
        if (job.kept == kept && queued.ok() && queued.number == number) return job.name;
    }
    return {};
}

// A claimed job after its call: it leaves the outbox when the line has it
// (`sent` 0), else it waits with its call ended.
void settleClaim(JobClaim& claim, int sent) {
    std::string error;
    if (sent != 0) {
        claim.called();
    } else if (!claim.remove(error)) {
        sayError("Cannot remove it from the outbox: " + printable(error));
    }
}

// One job, claimed first: whatever else runs, one run dials it. Its
// exit status.
int sendJob(const FaxSettings& settings, FaxLine& line, const fs::path& outbox, const std::string& name) {
    JobClaim claim(outbox, name);
    if (claim.state() == JobClaim::State::Gone) return 0;
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const OutboxJob& j) { return j.name == name; });
    if (job == jobs.end()) return 0;
    const std::string fax = outboxFaxWords(*job, settings.accessCode);
    if (claim.state() == JobClaim::State::Busy) {
        say(capitalised(fax) + " is being sent by " + printable(claim.holder()) + "; it is left to that run.");
        return 0;
    }
    if (claim.state() == JobClaim::State::Unusable) {
        say(capitalised(fax) + " cannot be claimed for its call (" + printable(claim.holder()) +
            "); it stays in the outbox.");
        return 1;
    }
    if (!job->problem.empty()) {
        say(capitalised(fax) + " cannot be sent: " + printable(job->problem) + ".");
        say("It stays in the outbox; delete it on the outbox page of FAX options (O).");
        return 1;
    }
    // Queued with the number as dialled; one queued with a "+" before the
    // access code was set is dialled with it now.
    const CleanNumber number = cleanDialString(job->number, settings.accessCode);
    if (!number.ok()) {
        say(number.problem);
        say("It stays in the outbox.");
        return 1;
    }
    const Recipient recipient = recipientFor(number.number, job->number, settings.accessCode);
    if (claim.state() == JobClaim::State::Vanished) {
        return settleVanishedCall(line, claim, *job, recipient, outbox, fax);
    }
    // The job's own copies, opened without following a link, are what is
    // sent: nothing planted in its directory goes out.
    ScratchDir copies;
    std::string problem;
    const std::vector<std::string> documents =
        copies.ok() ? takeJobDocuments(outbox, *job, copies.path(), problem) : std::vector<std::string>{};
    if (documents.empty()) {
        say(capitalised(fax) +
            " cannot be sent: " + printable(copies.ok() ? problem : "no scratch directory: " + copies.error()) + ".");
        say("It stays in the outbox.");
        return 1;
    }
    say("From the outbox: the fax to " + printable(recipient.label()) + " queued " +
        printable(job->submitted.substr(0, 16)) + ".");
    SendPlan plan;
    plan.outboxJob = name;
    plan.claim = &claim;
    plan.kept = job->kept;
    plan.keep = true;
    const int sent = sendFax(settings, line, documents, {recipient}, plan).status;
    settleClaim(claim, sent);
    if (sent == 0) return 0;
    say("It stays in the outbox.");
    return 1;
}

int sendJobs(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& jobNames) {
    const fs::path outbox = outboxDirectory(settings);
    int status = 0;
    for (const std::string& name : jobNames) {
        if (interrupted()) return 1;
        status |= sendJob(settings, line, outbox, name);
    }
    return status;
}

}  // namespace

int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames) {
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    return sendJobs(settings, *line, jobNames);
}

int sendDue(const FaxSettings& settings) {
    const std::vector<OutboxJob> all = listOutbox(outboxDirectory(settings));
    // A job that cannot go is said on every run, not left to wait unseen.
    int status = 0;
    for (const OutboxJob& job : all) {
        if (job.problem.empty()) continue;
        say(capitalised(outboxFaxWords(job, settings.accessCode)) + " (" + printable(job.name) +
            ") cannot be sent: " + printable(job.problem) + ". Delete it on the outbox page of FAX options (O).");
        status = 1;
    }
    std::vector<std::string> due;
    for (const OutboxJob& job : dueJobs(all, std::time(nullptr))) {
        if (job.problem.empty()) due.push_back(job.name);
    }
    if (due.empty()) {
        // Faxes without a time to be sent wait for the user, not for cron.
        std::size_t waiting = 0;
        for (const OutboxJob& job : all) waiting += job.problem.empty() ? 1u : 0u;
        say(waiting == 0
                ? std::string("No fax in the outbox is due.")
                : "No fax in the outbox is due; " + std::to_string(waiting) + (waiting == 1 ? " waits" : " wait") +
                      " to be sent from the outbox page of FAX options (O).");
        return status;
    }
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    if (!line->dials()) {
        sayError(std::to_string(due.size()) + (due.size() == 1 ? " fax is" : " faxes are") +
                 " due, but no fax line is configured; they stay in the outbox.");
        return 1;
    }
    return sendJobs(settings, *line, due) | status;
}

void offerOutbox(const FaxSettings& settings) {
    std::vector<OutboxJob> jobs;
    for (OutboxJob& job : listOutbox(outboxDirectory(settings))) {
        // Those a line failed to send wait for the user's word on the outbox
        // page; those with a time wait for it (FAX send-due).
        if (job.tried.empty() && job.sendAt.empty()) jobs.push_back(std::move(job));
    }
    if (jobs.empty() || interrupted()) return;
    KeyWatch keys;
    say(std::to_string(jobs.size()) + (jobs.size() == 1 ? " fax waits" : " faxes wait") +
        " in the outbox, queued before a line was set up (the oldest to " + printable(jobs.front().number) + ", " +
        printable(jobs.front().submitted.substr(0, 16)) + ").");
    if (!keys.available()) return;
    say("Press Y to send them now, any other key to leave them there.");
    if (keys.wait(-1) != KeyWatch::Event::Key || (keys.lastKey() != 'y' && keys.lastKey() != 'Y')) return;
    std::vector<std::string> names;
    for (const OutboxJob& job : jobs) names.push_back(job.name);
    sendFromOutbox(settings, names);
}

int sendAgain(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
              const Recipient& recipient, const std::string& kept, const std::string& when) {
    // A line that does not dial queues it anew.
    std::optional<JobClaim> claim;
    std::string waiting;
    if (line.dials()) waiting = waitingCopy(settings, kept, recipient.number);
    if (!waiting.empty()) claim.emplace(outboxDirectory(settings), waiting);
    if (claim && claim->state() == JobClaim::State::Busy) {
        say("That fax to " + printable(recipient.label()) + " is being sent from the outbox by " +
            printable(claim->holder()) + "; it is left to that run.");
        return 1;
    }
    if (claim && claim->state() == JobClaim::State::Vanished) {
        say("The outbox's copy of that fax was in a call when its FAX run ended; sending it again as asked.");
        claim->called();
    }
    say("Sending again to " + printable(recipient.label()) + ": the documents of the fax of " + printable(when) + ".");
    SendPlan plan;
    const bool fromOutbox = claim && claim->state() != JobClaim::State::Gone;
    if (fromOutbox) {
        plan.outboxJob = waiting;
        plan.claim = &*claim;
    }
    // The set stays as it is, for a further resend.
    plan.kept = kept;
    const int sent = sendFax(settings, line, documents, {recipient}, plan).status;
    if (fromOutbox) settleClaim(*claim, sent);
    return sent;
}

}  // namespace vestral::fax
