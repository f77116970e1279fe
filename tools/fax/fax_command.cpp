/*
 * Carries out one FAX command: parseRequest picks an action, and a send or receive then reads the
 * settings and hands the work to a HylaFAX server or an efax modem. A send cleans the number,
 * checks the documents, turns them into pages in a scratch directory, asks about long faxes and
 * passes the pages to the backend. Without a line, a send goes to the outbox instead, and a
 * receive is refused. Outbox jobs take the same path later through sendFromOutbox, which send
 * offers after its own call.
 */
#include "fax/fax_command.hpp"

#include <algorithm>
#include <filesystem>

#include "fax/dial_cleaner.hpp"
#include "fax/documents.hpp"
#include "fax/efax_backend.hpp"
#include "fax/fax_settings.hpp"
#include "fax/hylafax_backend.hpp"
#include "fax/options_screen.hpp"
#include "fax/process.hpp"
#include "fax/report.hpp"
#include "fax/request.hpp"
#include "fax/safe_files.hpp"
#include "fax/spool_backend.hpp"
#include "fax/viewer.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Above this many pages a send waits for the user's word.
constexpr int kLongFaxPages = 50;

// Stops at the first document that cannot be sent, so a fax goes out with all its documents or not
// at all.
bool documentsSendable(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const std::string problem = sendableProblem(name); !problem.empty()) {
            say(problem);
            say("Nothing was sent.");
            return false;
        }
    }
    return true;
}

// The settings, or nothing (said) when they cannot tell which line to use.
std::optional<FaxSettings> settingsForRun() {
    // Two grades of trouble: an unusable file ends the run, since the fax line itself is in doubt,
    // while single bad entries are only noted and the remaining settings are used.
    const fs::path path = settingsPath();
    SettingsRead read = loadFaxSettings(path);
    if (!read.unusable.empty()) {
        say(printable(path.string()) + " " + printable(read.unusable) + ".");
        say("Nothing was done; correct the file or choose the fax line again with FAX options.");
        return std::nullopt;
    }
    for (const std::string& problem : read.problems) {
        say("Note: " + printable(path.string()) + " " + printable(problem) + " (left out).");
    }
    return read.settings;
}

// Says what will go on the line; false when the user would rather not.
bool confirmLength(const PreparedSet& prepared, bool fine) {
    const int pages = prepared.pageCount();
    say(std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to send, " + lineTimeEstimate(pages, fine) +
        " on the line.");
    // Exactly 50 pages go without a question; 51 are the first to ask.
    if (pages <= kLongFaxPages) return true;
    KeyWatch keys;
    // Without a terminal nobody can answer, so a long fax is sent rather than held.
    if (!keys.available()) return true;
    say("That is a long fax. Press Y to send it, any other key to leave it.");
    if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) return false;
    if (keys.lastKey() == 'y' || keys.lastKey() == 'Y') return true;
    say("Not sent.");
    return false;
}

// Converts and sends on the configured (non-spool) line.
int sendOnLine(const FaxSettings& settings, const std::vector<std::string>& names, const std::string& number) {
    // Asked before the conversion, which would be wasted work if the modem cannot be used.
    if (settings.backend == Backend::Efax && !efaxLineUsable(settings)) {
        say("Nothing was sent.");
        return 1;
    }
    // The pages are made under this directory and read by the backend, so the object has to live
    // until the send returns.
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return 1;
    }
    say("Converting to fax pages...");
    const PreparedSet prepared = prepareDocuments(names, scratch.path(), fineResolution(settings));
    if (!prepared.ok) {
        say(prepared.problem);
        // rfind with position 0 is a test for a prefix: a problem that begins with "Interrupted"
        // is shown without the extra line.
        if (prepared.problem.rfind("Interrupted", 0) != 0) say("Nothing was sent.");
        return 1;
    }
    if (!confirmLength(prepared, fineResolution(settings))) return 1;
    // Only Hylafax is tested for, so whatever else arrives here goes to efax. Callers must keep
    // the spool setting away from this function.
    if (settings.backend == Backend::Hylafax) return sendWithHylafax(settings, prepared, number);
    return sendWithEfax(settings, prepared, number);
}

// After a send on a line: what still waits from the days without one.
void offerOutbox(const FaxSettings& settings) {
    const std::vector<OutboxJob> jobs = listOutbox(outboxDirectory(settings));
    if (jobs.empty() || interrupted()) return;
    KeyWatch keys;
    say(std::to_string(jobs.size()) + (jobs.size() == 1 ? " fax waits" : " faxes wait") +
        " in the outbox, queued before a line was set up (the oldest to " + printable(jobs.front().number) + ", " +
        printable(jobs.front().submitted.substr(0, 16)) + ").");
    if (!keys.available()) return;
    say("Press Y to send them now, any other key to leave them there.");
    if (keys.wait(-1) != KeyWatch::Event::Key || (keys.lastKey() != 'y' && keys.lastKey() != 'Y')) return;
    std::vector<std::string> names;
    // Only the names are handed on; sendFromOutbox lists the outbox again and finds each job
    // afresh.
    for (const OutboxJob& job : jobs) names.push_back(job.name);
    sendFromOutbox(settings, names);
}

// The number, settings and documents are checked in that order before anything is queued or
// converted. The outbox gets both the cleaned number and the text as typed.
int send(const Request& request) {
    const CleanNumber number = cleanDialString(request.dialString);
    if (!number.ok()) {
        say(number.problem);
        say("Nothing was sent.");
        return 1;
    }
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    if (!documentsSendable(request.names)) return 1;
    if (settings->backend == Backend::Spool) {
        const SpoolResult result =
            queueInOutbox(outboxDirectory(*settings), request.names, number.number, request.dialString);
        for (const std::string& line : result.lines) say(line);
        return result.ok ? 0 : 1;
    }
    const int status = sendOnLine(*settings, request.names, number.number);
    // Offered whether or not the call went through; the status returned remains that of the user's
    // own fax.
    offerOutbox(*settings);
    return status;
}

// Faxes can only come in over a line, so the spool setting ends here. The names are all checked
// before a backend is called, so one name in use stops the whole request.
int receive(const Request& request) {
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    if (settings->backend == Backend::Spool) {
        say("No fax line is configured, so no fax can be received.");
        say("Choose a fax line (a HylaFAX server or an efax modem) with FAX options.");
        return 1;
    }
    // Checked before anything is fetched or answered: an existing file is
    // never replaced, and the faxes stay where they are.
    for (const std::string& name : request.names) {
        if (const std::string taken = nameTaken(name); !taken.empty()) {
            say("Cannot store a fax in \"" + printable(name) + "\": " + taken + ".");
            say("Nothing was fetched; give a name that is not in use.");
            return 1;
        }
    }
    if (settings->backend == Backend::Hylafax) return receiveWithHylafax(*settings, request.names);
    return receiveWithEfax(*settings, request.names);
}

}  // namespace

// Works through the jobs one by one and goes on after a failed one; a single failure is enough to
// make the result 1. An interrupt ends the loop with 1 and leaves the later jobs untouched.
int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames) {
    const fs::path outbox = outboxDirectory(settings);
    int status = 0;
    for (const std::string& name : jobNames) {
        if (interrupted()) return 1;
        // Read again for each name, because the question and the earlier sends take time and a job
        // may have gone meanwhile. One that is no longer listed is passed over and does not count
        // as a failure.
        const std::vector<OutboxJob> jobs = listOutbox(outbox);
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const OutboxJob& j) { return j.name == name; });
        if (job == jobs.end()) continue;
        say("From the outbox: the fax to " + printable(job->number) + " queued " +
            printable(job->submitted.substr(0, 16)) + ".");
        std::vector<std::string> documents;
        for (const std::string& document : job->documents) {
            // Only the job's own copies.
            if (document.find('/') != std::string::npos || document == ".." || document == ".") continue;
            documents.push_back((outbox / name / document).string());
        }
        // With no usable document there is nothing to convert; the job is left where it is.
        if (documents.empty()) continue;
        const int sent = sendOnLine(settings, documents, job->number);
        if (sent != 0) {
            say("It stays in the outbox.");
            status = 1;
            continue;
        }
        // The line has it now (sent, or queued on the server).
        std::error_code ec;
        // Removed only after a 0 from sendOnLine, and by the error_code form, so a failed removal
        // is said instead of thrown and the loop goes on.
        fs::remove_all(outbox / name, ec);
        if (ec) say("Cannot remove it from the outbox: " + ec.message());
    }
    return status;
}

// End signals are caught only for sending and receiving, the actions that poll interrupted(). View
// takes the first name without a test, so parseRequest must supply one. Usage alone leaves the
// switch, to print the problem and return 2.
int runFaxCommand(const std::vector<std::string>& words) {
    const Request request = parseRequest(words);
    switch (request.action) {
    case Action::Send:
        catchEndSignals();
        return send(request);
    case Action::Receive:
        catchEndSignals();
        return receive(request);
    case Action::View:
        return viewFile(request.names.front()) ? 0 : 1;
    case Action::Options:
        return optionsCommand();
    case Action::Help:
        std::fputs(helpText().c_str(), stdout);
        return 0;
    case Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case Action::Usage:
        break;
    }
    say(printable(request.problem));
    say(usageText());
    return kUsageStatus;
}

}  // namespace vestral::fax
