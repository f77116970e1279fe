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
#include "fax/lines/outbox_line.hpp"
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
    SettingsRead read = loadFaxSettings(path);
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
    std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    // Later, where the line has no schedule of its own: the outbox keeps it.
    if (at && line->dials() && !line->keepsJobs()) line = makeOutboxLine(*settings);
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
    // Checked before anything is fetched or answered: an existing file is
    // never replaced, and the faxes stay where they are.
    for (const std::string& name : request.names) {
        if (const std::string taken = nameTaken(name); !taken.empty()) {
            sayError("Cannot store a fax in \"" + printable(name) + "\": " + taken + ".");
            say("Nothing was fetched; give a name that is not in use.");
            return 1;
        }
    }
    return storeReceived(*line, request.names);
}

int sendDue() {
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    const std::vector<OutboxJob> due = dueJobs(listOutbox(outboxDirectory(*settings)), std::time(nullptr));
    if (due.empty()) {
        say("No fax in the outbox is due.");
        return 0;
    }
    if (!makeFaxLine(*settings)->dials()) {
        sayError(std::to_string(due.size()) + (due.size() == 1 ? " fax is" : " faxes are") +
                 " due, but no fax line is configured; they stay in the outbox.");
        return 1;
    }
    std::vector<std::string> names;
    for (const OutboxJob& job : due) names.push_back(job.name);
    return sendFromOutbox(*settings, names);
}

// What ended on the line since the last run, told before anything else.
void tellWhatEnded() {
    const SettingsRead read = loadFaxSettings(settingsPath());
    if (!read.unusable.empty()) return;
    const std::unique_ptr<FaxLine> line = makeFaxLine(read.settings);
    tellFinishedJobs(*line);
}

}  // namespace

int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames) {
    const fs::path outbox = outboxDirectory(settings);
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const std::string& name : jobNames) {
        if (interrupted()) return 1;
        const std::vector<OutboxJob> jobs = listOutbox(outbox);
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const OutboxJob& j) { return j.name == name; });
        if (job == jobs.end()) continue;
        std::vector<std::string> documents;
        for (const std::string& document : job->documents) {
            // Only the job's own copies.
            if (document.find('/') != std::string::npos || document == ".." || document == ".") continue;
            documents.push_back((outbox / name / document).string());
        }
        if (documents.empty()) continue;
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
        say("From the outbox: the fax to " + printable(recipient.label()) + " queued " +
            printable(job->submitted.substr(0, 16)) + ".");
        SendPlan plan;
        plan.outbox = outbox;
        plan.outboxJob = &name;
        if (line->dials()) {
            plan.cover = chooseCover(settings);
            plan.kept = keepForResend(settings, documents);
        }
        const int sent = sendToRecipients(settings, *line, documents, {recipient}, plan);
        if (sent != 0) {
            say("It stays in the outbox.");
            status = 1;
            continue;
        }
        // The line has it now (sent, or queued on the server).
        std::error_code ec;
        fs::remove_all(outbox / name, ec);
        if (ec) sayError("Cannot remove it from the outbox: " + ec.message());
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
        say("Sending again to " + printable(recipient.label()) + ": the documents of the fax of " +
            printable(resend.when) + ".");
        SendPlan plan;
        plan.outbox = outboxDirectory(settings);
        if (line->dials()) plan.cover = chooseCover(settings);
        // The set stays as it is, for a further resend.
        plan.kept = line->dials() ? resend.kept : "";
        status |= sendToRecipients(settings, *line, documents, {recipient}, plan);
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
        // After the screen: what is said before it would be drawn over.
        const OptionsOutcome chosen = optionsCommand();
        int status = chosen.status;
        if (!chosen.forwards.empty()) {
            catchEndSignals();
            status = forwardFromInbox(chosen.settings, chosen.forwards);
        } else if (!chosen.resends.empty()) {
            catchEndSignals();
            status = resendFromJournal(chosen.settings, chosen.resends);
        } else if (!chosen.toSend.empty()) {
            catchEndSignals();
            status = sendFromOutbox(chosen.settings, chosen.toSend);
        }
        tellWhatEnded();
        return status;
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
