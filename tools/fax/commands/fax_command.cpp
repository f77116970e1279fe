/*
 * Runs one FAX command from its words: parseRequest picks the action, and runFaxCommand sends it
 * to the matching function and returns the exit status. Sending and receiving load the settings
 * first, check numbers, documents or names, and only then hand over to the fax line. The options
 * screen is a loop: it returns a choice of faxes to send, the matching function sends them, and
 * the screen comes back. Actions that may use the line first turn on the noting of end signals,
 * which the loops here then ask about through interrupted().
 */
#include "fax/commands/fax_command.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/commands/inbox_commands.hpp"
#include "fax/commands/journal_command.hpp"
#include "fax/commands/mail_command.hpp"
#include "fax/commands/options_command.hpp"
#include "fax/commands/outbox_sends.hpp"
#include "fax/commands/request.hpp"
#include "fax/commands/send_fax.hpp"
#include "fax/documents/document_names.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/documents/viewer.hpp"
#include "fax/lines/fax_line.hpp"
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

// Stops at the first document that cannot be sent, so one bad name refuses the whole request
// before anything is dialled.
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
    // Two grades of trouble: `unusable` ends the run, while each entry in `problems` is only noted
    // and the remaining settings are still used.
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

int send(const Request& request) {
    // Stays empty when no time was asked for, which further down means a line that sends now.
    std::optional<std::time_t> at;
    if (!request.sendAt.empty()) {
        std::string problem;
        // A time that cannot be read ends the request before the settings are even loaded.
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
    // All numbers must be good before any is dialled: with three given and the second one bad,
    // nobody gets the fax.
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
    // With a time set, the line comes from makeLaterLine instead of makeFaxLine; sendFax works
    // with either through the same FaxLine interface.
    std::unique_ptr<FaxLine> line = at ? makeLaterLine(*settings) : makeFaxLine(*settings);
    SendPlan plan;
    plan.at = at;
    plan.keep = true;
    const SendOutcome sent = sendFax(*settings, *line, names, recipients, plan);
    // The outbox is offered only after a send that really dialled, not after one that was put off
    // or refused.
    if (sent.dialled) offerOutbox(*settings);
    return sent.status;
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
    // Empty when no name was given or the first has no directory; the loop below then changes
    // nothing.
    const fs::path first = names.empty() ? fs::path() : fs::path(names.front()).parent_path();
    for (std::size_t i = 1; i < names.size() && !first.empty(); ++i) {
        // A name with a slash says where it belongs and is left alone. With "in/a.pdf", "b.pdf"
        // and "out/c.pdf", only the second changes, to "in/b.pdf".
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

// What ended on the line since the last run, told before anything else.
void tellWhatEnded() {
    const SettingsRead read = loadFaxSettings(settingsPath(), knownLines());
    // Silent on purpose of order: send, receive and the due sends load the settings again through
    // settingsForRun, which says what is wrong.
    if (!read.unusable.empty()) return;
    const std::unique_ptr<FaxLine> line = makeFaxLine(read.settings);
    tellFinishedJobs(*line);
}

}  // namespace

// One line serves all the faxes. A bad number or missing documents skip that fax and set the
// status, and the rest still go out; an end signal stops before the next one.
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
        // Statuses are or-ed together, so a failure is not lost when a later fax succeeds: 0, 1, 0
        // gives 1.
        status |= sendAgain(settings, *line, documents, recipient, resend.kept, resend.when);
    }
    return status;
}

// Works like resendFromJournal, but each entry is one inbox file to one number and goes through
// sendFax with a default plan.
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
        status |= sendFax(settings, *line, {f.file}, {recipient}, SendPlan{}).status;
    }
    return status;
}

int runFaxCommand(const std::vector<std::string>& words) {
    const Request request = parseRequest(words);
    switch (request.action) {
    case Action::Send:
        // Signals are caught before tellWhatEnded, since that already talks to the fax line and a
        // signal there should be noted too.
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
        // Relies on parseRequest to give View at least one name; front() on an empty list is
        // undefined.
        return viewFile(request.names.front()) ? 0 : 1;
    case Action::Options: {
        // A send from the outbox, journal or inbox page returns to the
        // screen after its result, as the page it came from would: Q or Esc
        // leaves. What ended is told after the screen: it would be drawn over.
        for (int status = 0;;) {
            const OptionsOutcome chosen = optionsCommand();
            // The loop ends when the screen fails or nothing was chosen. If the last send gave 1
            // and the user then leaves the screen normally, the command still returns 1.
            if (chosen.status != 0 || (chosen.forwards.empty() && chosen.resends.empty() && chosen.toSend.empty())) {
                tellWhatEnded();
                return chosen.status != 0 ? chosen.status : status;
            }
            catchEndSignals();
            // One kind is handled per round: forwards come before resends, and resends before the
            // outbox.
            status = !chosen.forwards.empty()  ? forwardFromInbox(chosen.settings, chosen.forwards)
                     : !chosen.resends.empty() ? resendFromJournal(chosen.settings, chosen.resends)
                                               : sendFromOutbox(chosen.settings, chosen.toSend);
            // Asked twice because a signal can come during the send, when no prompt should follow,
            // or during the wait for Enter, when the screen must not open again.
            if (!interrupted()) pressEnterToReturn(" to the options");
            if (interrupted()) {
                tellWhatEnded();
                return status;
            }
        }
    }
    case Action::SendDue: {
        catchEndSignals();
        tellWhatEnded();
        const std::optional<FaxSettings> settings = settingsForRun();
        // Unusable settings give 1, and settingsForRun has already said why.
        return settings ? sendDue(*settings) : 1;
    }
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
        // Leaves the switch for the usage text below, which goes to stderr, while help that was
        // asked for goes to stdout.
        break;
    }
    sayError(printable(request.problem));
    // Already in rows of its own: wrapping would run them together.
    std::fputs(usageText().c_str(), stderr);
    return kUsageStatus;
}

}  // namespace vestral::fax
