#include "fax/commands/fax_command.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/commands/inbox_commands.hpp"
#include "fax/commands/journal_command.hpp"
#include "fax/commands/mail_command.hpp"
#include "fax/commands/options_command.hpp"
#include "fax/commands/request.hpp"
#include "fax/commands/send_fax.hpp"
#include "fax/documents/document_names.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/documents/viewer.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/send_later.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/dialled_number.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

bool documentsSendable(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const std::string problem = sendableProblem(name); !problem.empty()) {
            sayError(problem);
            say("Nothing was sent.");
            return false;
        }
    }
    return true;
}

// The settings, or nothing (said) when they cannot tell which line to use.
std::optional<FaxSettings> settingsForRun() {
    const fs::path path = settingsPath();
    SettingsRead read = loadFaxSettings(path, knownLines());
    if (!read.unusable.empty()) {
        sayError(printable(path.string()) + " " + printable(read.unusable) + ".");
        say("Nothing was done; correct the file or choose the fax line again with FAX options.");
        return std::nullopt;
    }
    for (const std::string& problem : read.problems) {
        sayError("Note: " + printable(path.string()) + " " + printable(problem) + " (left out).");
    }
    return read.settings;
}

// After a send on a line: what still waits from the days without one.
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

int send(const Request& request) {
    std::optional<std::time_t> at;
    if (!request.sendAt.empty()) {
        std::string problem;
        at = parseSendTime(request.sendAt, std::time(nullptr), problem);
        if (!at) {
            sayError(printable(problem));
            say("Nothing was sent.");
            return 1;
        }
    }
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    // The "+" needs the access code: the numbers are read after the settings.
    std::vector<Recipient> recipients;
    for (const std::string& dial : request.dialStrings) {
        const CleanNumber number = cleanDialString(dial, settings->accessCode);
        if (!number.ok()) {
            sayError(number.problem);
            say("Nothing was sent.");
            return 1;
        }
        recipients.push_back(recipientFor(number.number, dial, settings->accessCode));
    }
    const std::vector<std::string> names = documentPaths(request.names);
    if (!documentsSendable(names)) return 1;
    std::unique_ptr<FaxLine> line = at ? makeLaterLine(*settings) : makeFaxLine(*settings);
    SendPlan plan;
    plan.at = at;
    plan.outbox = outboxDirectory(*settings);
    if (line->dials()) {
        plan.cover = chooseCover(*settings);
        plan.kept = keepForResend(*settings, names);
    }
    const int status = sendToRecipients(*settings, *line, names, recipients, plan);
    if (line->dials()) offerOutbox(*settings);
    return status;
}

int receive(const Request& request) {
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    const std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    if (!line->dials()) {
        sayError("No fax line is configured, so no fax can be received.");
        sayError("Choose a fax line (a HylaFAX server or an efax modem) with FAX options.");
        return 1;
    }
    // The phone book puts its document directory before the first name
    // only: a later bare name is stored beside the first, as S takes it.
    std::vector<std::string> names = request.names;
    const fs::path first = names.empty() ? fs::path() : fs::path(names.front()).parent_path();
    for (std::size_t i = 1; i < names.size() && !first.empty(); ++i) {
        if (names[i].find('/') != std::string::npos) continue;
        const std::string there = (first / names[i]).string();
        say("\"" + printable(names[i]) + "\" is stored in the first name's directory, as \"" + printable(there) +
            "\".");
        names[i] = there;
    }
    // Checked before anything is fetched or answered: an existing file is
    // never replaced, and the faxes stay where they are.
    for (const std::string& name : names) {
        if (const std::string taken = nameTaken(name); !taken.empty()) {
            sayError("Cannot store a fax in \"" + printable(name) + "\": " + taken + ".");
            say("Nothing was fetched; give a name that is not in use.");
            return 1;
        }
    }
    return storeReceived(*line, names);
}

std::string outboxFaxWords(const OutboxJob& job, const std::string& accessCode);
std::string capitalised(std::string text);

int sendDue() {
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    const std::vector<OutboxJob> all = listOutbox(outboxDirectory(*settings));
    // A job that cannot go is said on every run, not left to wait unseen.
    int status = 0;
    for (const OutboxJob& job : all) {
        if (job.problem.empty()) continue;
        say(capitalised(outboxFaxWords(job, settings->accessCode)) + " (" + printable(job.name) +
            ") cannot be sent: " + printable(job.problem) + ". Delete it on the outbox page of FAX options (O).");
        status = 1;
    }
    std::vector<OutboxJob> due;
    for (OutboxJob& job : dueJobs(all, std::time(nullptr))) {
        if (job.problem.empty()) due.push_back(std::move(job));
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
    if (!makeFaxLine(*settings)->dials()) {
        sayError(std::to_string(due.size()) + (due.size() == 1 ? " fax is" : " faxes are") +
                 " due, but no fax line is configured; they stay in the outbox.");
        return 1;
    }
    std::vector<std::string> names;
    for (const OutboxJob& job : due) names.push_back(job.name);
    return sendFromOutbox(*settings, names) | status;
}

// What ended on the line since the last run, told before anything else.
void tellWhatEnded() {
    const SettingsRead read = loadFaxSettings(settingsPath(), knownLines());
    if (!read.unusable.empty()) return;
    const std::unique_ptr<FaxLine> line = makeFaxLine(read.settings);
    tellFinishedJobs(*line);
}

}  // namespace

namespace {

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

}  // namespace

int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames) {
    const fs::path outbox = outboxDirectory(settings);
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const std::string& name : jobNames) {
        if (interrupted()) return 1;
        // Claimed first: whatever else runs, one run dials it.
        JobClaim claim(outbox, name);
        if (claim.state() == JobClaim::State::Gone) continue;
        const std::vector<OutboxJob> jobs = listOutbox(outbox);
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const OutboxJob& j) { return j.name == name; });
        if (job == jobs.end()) continue;
        const std::string fax = outboxFaxWords(*job, settings.accessCode);
        if (claim.state() == JobClaim::State::Busy) {
            say(capitalised(fax) + " is being sent by " + printable(claim.holder()) + "; it is left to that run.");
            continue;
        }
        if (claim.state() == JobClaim::State::Unusable) {
            say(capitalised(fax) + " cannot be claimed for its call (" + printable(claim.holder()) +
                "); it stays in the outbox.");
            status = 1;
            continue;
        }
        if (!job->problem.empty()) {
            say(capitalised(fax) + " cannot be sent: " + printable(job->problem) + ".");
            say("It stays in the outbox; delete it on the outbox page of FAX options (O).");
            status = 1;
            continue;
        }
        // Queued with the number as dialled; one queued with a "+" before
        // the access code was set is dialled with it now.
        const CleanNumber number = cleanDialString(job->number, settings.accessCode);
        if (!number.ok()) {
            say(number.problem);
            say("It stays in the outbox.");
            status = 1;
            continue;
        }
        const Recipient recipient = recipientFor(number.number, job->number, settings.accessCode);
        if (claim.state() == JobClaim::State::Vanished) {
            status |= settleVanishedCall(*line, claim, *job, recipient, outbox, fax);
            continue;
        }
        // The job's own copies, opened without following a link, are what
        // is sent: nothing planted in its directory goes out.
        ScratchDir copies;
        std::string problem;
        const std::vector<std::string> documents =
            copies.ok() ? takeJobDocuments(outbox, *job, copies.path(), problem) : std::vector<std::string>{};
        if (documents.empty()) {
            say(capitalised(fax) + " cannot be sent: " +
                printable(copies.ok() ? problem : "no scratch directory: " + copies.error()) + ".");
            say("It stays in the outbox.");
            status = 1;
            continue;
        }
        say("From the outbox: the fax to " + printable(recipient.label()) + " queued " +
            printable(job->submitted.substr(0, 16)) + ".");
        SendPlan plan;
        plan.outbox = outbox;
        plan.outboxJob = &name;
        plan.claim = &claim;
        if (line->dials()) {
            plan.cover = chooseCover(settings);
            plan.kept = job->kept;
            if (plan.kept.empty()) {
                // Kept once for the job, whichever try goes: the journal's
                // resend of a try then finds the job by them.
                plan.kept = keepForResend(settings, documents);
                std::string error;
                if (!plan.kept.empty() && !noteKept(outbox, name, plan.kept, error)) {
                    say("Note: the outbox job does not name its kept documents: " + printable(error) + ".");
                }
            }
        }
        const int sent = sendToRecipients(settings, *line, documents, {recipient}, plan);
        if (sent != 0) {
            claim.called();
            say("It stays in the outbox.");
            status = 1;
            continue;
        }
        // The line has it now (sent, or queued on the server).
        std::string error;
        if (!claim.remove(error)) sayError("Cannot remove it from the outbox: " + printable(error));
    }
    return status;
}

int resendFromJournal(const FaxSettings& settings, const std::vector<Resend>& resends) {
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const Resend& resend : resends) {
        if (interrupted()) return 1;
        const CleanNumber number = cleanDialString(resend.dialString, settings.accessCode);
        if (!number.ok()) {
            sayError(number.problem);
            status = 1;
            continue;
        }
        const std::vector<std::string> documents = keptDocuments(keptDirectory(), resend.kept);
        const Recipient recipient = recipientFor(number.number, resend.dialString, settings.accessCode);
        if (documents.empty()) {
            say("The documents of that fax are no longer kept; nothing was sent to " + printable(recipient.label()) +
                ".");
            status = 1;
            continue;
        }
        // The same fax to the same number may wait in the outbox (the
        // failed send that is sent again): it is claimed for this call and
        // leaves the outbox once sent, so that no page sends it again.
        const fs::path outbox = outboxDirectory(settings);
        std::optional<JobClaim> claim;
        std::string waiting;
        if (line->dials()) {
            for (const OutboxJob& job : listOutbox(outbox)) {
                const CleanNumber queued = cleanDialString(job.number, settings.accessCode);
                if (job.kept != resend.kept || !queued.ok() || queued.number != number.number) continue;
                claim.emplace(outbox, job.name);
                waiting = job.name;
                break;
            }
        }
        if (claim && claim->state() == JobClaim::State::Busy) {
            say("That fax to " + printable(recipient.label()) + " is being sent from the outbox by " +
                printable(claim->holder()) + "; it is left to that run.");
            status = 1;
            continue;
        }
        if (claim && claim->state() == JobClaim::State::Vanished) {
            say("The outbox's copy of that fax was in a call when its FAX run ended; sending it again as asked.");
            claim->called();
        }
        say("Sending again to " + printable(recipient.label()) + ": the documents of the fax of " +
            printable(resend.when) + ".");
        SendPlan plan;
        plan.outbox = outbox;
        const bool fromOutbox = claim && claim->state() != JobClaim::State::Gone;
        if (fromOutbox) {
            plan.outboxJob = &waiting;
            plan.claim = &*claim;
        }
        if (line->dials()) plan.cover = chooseCover(settings);
        // The set stays as it is, for a further resend.
        plan.kept = line->dials() ? resend.kept : "";
        const int sent = sendToRecipients(settings, *line, documents, {recipient}, plan);
        status |= sent;
        if (!fromOutbox) continue;
        std::string error;
        if (sent != 0) {
            claim->called();
        } else if (!claim->remove(error)) {
            sayError("Cannot remove it from the outbox: " + printable(error));
        }
    }
    return status;
}

int forwardFromInbox(const FaxSettings& settings, const std::vector<InboxForward>& forwards) {
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const InboxForward& f : forwards) {
        if (interrupted()) return 1;
        const CleanNumber number = cleanDialString(f.dialString, settings.accessCode);
        if (!number.ok()) {
            sayError(number.problem);
            status = 1;
            continue;
        }
        const Recipient recipient = recipientFor(number.number, f.dialString, settings.accessCode);
        say("Sending on " + printable(f.about) + " to " + printable(recipient.label()) + ".");
        SendPlan plan;
        plan.outbox = outboxDirectory(settings);
        if (line->dials()) plan.cover = chooseCover(settings);
        status |= sendToRecipients(settings, *line, {f.file}, {recipient}, plan);
    }
    return status;
}

int runFaxCommand(const std::vector<std::string>& words) {
    const Request request = parseRequest(words);
    forgetPhoneNames();
    switch (request.action) {
    case Action::Send:
        catchEndSignals();
        tellWhatEnded();
        return send(request);
    case Action::Receive:
        catchEndSignals();
        tellWhatEnded();
        return receive(request);
    case Action::View:
        catchEndSignals();
        tellWhatEnded();
        return viewFile(request.names.front()) ? 0 : 1;
    case Action::Options: {
        // A send from the outbox, journal or inbox page returns to the
        // screen after its result, as the page it came from would: Q or Esc
        // leaves. What ended is told after the screen: it would be drawn over.
        for (int status = 0;;) {
            const OptionsOutcome chosen = optionsCommand();
            if (chosen.status != 0 || (chosen.forwards.empty() && chosen.resends.empty() && chosen.toSend.empty())) {
                tellWhatEnded();
                return chosen.status != 0 ? chosen.status : status;
            }
            catchEndSignals();
            status = !chosen.forwards.empty()  ? forwardFromInbox(chosen.settings, chosen.forwards)
                     : !chosen.resends.empty() ? resendFromJournal(chosen.settings, chosen.resends)
                                               : sendFromOutbox(chosen.settings, chosen.toSend);
            if (!interrupted()) pressEnterToReturn(" to the options");
            if (interrupted()) {
                tellWhatEnded();
                return status;
            }
        }
    }
    case Action::SendDue:
        catchEndSignals();
        tellWhatEnded();
        return sendDue();
    case Action::Journal:
        return journalCommand(request);
    case Action::ReceiveDue:
        catchEndSignals();
        tellWhatEnded();
        return receiveDue();
    case Action::Inbox:
        return inboxCommand();
    case Action::Mail:
        catchEndSignals();
        return mailCommand();
    case Action::Report:
        return reportCommand(request);
    case Action::Help:
        std::fputs(helpText().c_str(), stdout);
        return 0;
    case Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case Action::Usage:
        break;
    }
    sayError(printable(request.problem));
    // Already in rows of its own: wrapping would run them together.
    std::fputs(usageText().c_str(), stderr);
    return kUsageStatus;
}

}  // namespace vestral::fax
