#include "fax/commands/fax_command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/options_command.hpp"
#include "fax/commands/request.hpp"
#include "fax/commands/send_words.hpp"
#include "fax/documents/dial_cleaner.hpp"
#include "fax/documents/documents.hpp"
#include "fax/documents/viewer.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Above this many pages a send waits for the user's word.
constexpr int kLongFaxPages = 50;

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

// Says how the send ended; the exit status.
int report(const SendResult& result) {
    for (const std::string& line : sendWords(result)) say(line);
    return sendStatus(result);
}

// Says what will go on the line; false when the user would rather not.
bool confirmLength(const PreparedSet& prepared, LineSpeed speed) {
    const int pages = prepared.pageCount();
    say(std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to send, " + lineTimeWords(prepared, speed) +
        " on the line.");
    if (pages <= kLongFaxPages) return true;
    KeyWatch keys;
    if (!keys.available()) return true;
    say("That is a long fax. Press Y to send it, any other key to leave it.");
    if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) return false;
    if (keys.lastKey() == 'y' || keys.lastKey() == 'Y') return true;
    say("Not sent.");
    return false;
}

// A fax the line did not send stays in the outbox, unless a server holds it.
bool staysInOutbox(const SendResult& result) {
    return result.end == SendEnd::NotSent || (result.end == SendEnd::Interrupted && result.job.empty());
}

// Where a fax to send comes from: the user's documents, or a job of the
// outbox (whose try is then noted there).
struct SendSource {
    std::filesystem::path outbox;
    const std::string* job = nullptr;
};

// The fax not sent, kept in the outbox with the try's time and reason.
void keepInOutbox(const SendSource& source, const Outgoing& fax, const SendResult& result) {
    const std::string reason = result.reason.empty() ? "not sent" : result.reason;
    std::string error;
    if (source.job != nullptr) {
        if (!noteFailedTry(source.outbox, *source.job, reason, error)) {
            say("Cannot note the try in the outbox: " + printable(error));
        }
        return;
    }
    const FailedTry failed{reason, fax.pages != nullptr ? fax.pages->pageCount() : 0};
    const QueuedResult queued = queueInOutbox(source.outbox, fax.documents, fax.number, fax.dialString, &failed);
    if (!queued.ok) {
        for (const std::string& line : queued.lines) say(line);
        say("The fax could not be kept in the outbox either.");
        return;
    }
    say("The fax stays in the outbox, with why it was not sent (" + printable(reason) +
        "); send it again from the outbox page of FAX options (O). It is in");
    say("  " + printable(queued.job.string()));
}

// Converts (for a line that dials) and sends; the exit status.
int sendOn(FaxLine& line, const std::vector<std::string>& names, const std::string& number,
           const std::string& dialString, const SendSource& source) {
    Outgoing fax{names, number, dialString, nullptr};
    if (!line.dials()) return report(line.send(fax));
    if (!line.usable()) {
        say("Nothing was sent.");
        return 1;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        sayError("Cannot make a scratch directory: " + printable(scratch.error()));
        return 1;
    }
    say("Converting to fax pages...");
    const PreparedSet prepared = prepareDocuments(names, scratch.path());
    if (!prepared.ok) {
        // Ctrl-C is what became of the fax; anything else is why none was sent.
        if (prepared.problem.rfind("Interrupted", 0) == 0) {
            say(prepared.problem);
        } else {
            sayError(prepared.problem);
            say("Nothing was sent.");
        }
        return 1;
    }
    if (!confirmLength(prepared, line.speed())) return 1;
    fax.pages = &prepared;
    const SendResult result = line.send(fax);
    const int status = report(result);
    if (status != 0 && staysInOutbox(result)) keepInOutbox(source, fax, result);
    return status;
}

// After a send on a line: what still waits from the days without one.
void offerOutbox(const FaxSettings& settings) {
    std::vector<OutboxJob> jobs;
    for (OutboxJob& job : listOutbox(outboxDirectory(settings))) {
        // Those a line failed to send wait for the user's word on the outbox page.
        if (job.tried.empty()) jobs.push_back(std::move(job));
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
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    // The "+" needs the access code: the number is read after the settings.
    const CleanNumber number = cleanDialString(request.dialString, settings->accessCode);
    if (!number.ok()) {
        sayError(number.problem);
        say("Nothing was sent.");
        return 1;
    }
    const std::vector<std::string> names = documentPaths(request.names);
    if (!documentsSendable(names)) return 1;
    const std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    const int status = sendOn(*line, names, number.number, request.dialString, {outboxDirectory(*settings)});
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
        say("From the outbox: the fax to " + printable(job->number) + " queued " +
            printable(job->submitted.substr(0, 16)) + ".");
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
        const int sent = sendOn(*line, documents, number.number, job->number, {outbox, &name});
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
    sayError(printable(request.problem));
    // Already in rows of its own: wrapping would run them together.
    std::fputs(usageText().c_str(), stderr);
    return kUsageStatus;
}

}  // namespace vestral::fax
