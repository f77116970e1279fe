#include "fax/commands/fax_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/commands/options_command.hpp"
#include "fax/commands/request.hpp"
#include "fax/commands/send_words.hpp"
#include "fax/documents/dial_cleaner.hpp"
#include "fax/documents/documents.hpp"
#include "fax/documents/viewer.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/lines/outbox_line.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/records/cover_page.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/send_later.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Above this many pages a send waits for the user's word.
constexpr int kLongFaxPages = 50;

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

// Says how the send ended; the exit status.
int report(const SendResult& result) {
    for (const std::string& line : sendWords(result)) say(line);
    return sendStatus(result);
}

// Says what will go on the line; false when the user would rather not.
bool confirmLength(int pages, bool fine, std::size_t recipients) {
    say(std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to send, " + lineTimeEstimate(pages, fine) +
        " on the line" + (recipients > 1 ? " for each of " + std::to_string(recipients) + " recipients." : "."));
    if (pages <= kLongFaxPages) return true;
    KeyWatch keys;
    if (!keys.available()) return true;
    say("That is a long fax. Press Y to send it, any other key to leave it.");
    if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) return false;
    if (keys.lastKey() == 'y' || keys.lastKey() == 'Y') return true;
    say("Not sent.");
    return false;
}

// The phone book beside, read once a run.
std::optional<PhoneNames> runNames;
const PhoneNames& phoneNames() {
    if (!runNames) runNames = PhoneNames::fromCurrentDirectory();
    return *runNames;
}

struct Recipient {
    std::string number;  // cleaned
    std::string dialString;
    std::string name;
    std::string label() const { return withName(name, number); }
};

Recipient recipientFor(const std::string& number, const std::string& dialString) {
    return {number, dialString, phoneNames().nameFor(number)};
}

// A line typed at the terminal; nothing without one.
std::optional<std::string> askLine(const std::string& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string error;
    writeAll(fd, prompt.data(), prompt.size(), error);
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        if (line.size() < 200) line += c;
    }
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct CoverChoice {
    bool wanted = false;
    std::string text;
};

CoverChoice chooseCover(const FaxSettings& settings) {
    CoverChoice choice;
    if (settings.cover != "always" && settings.cover != "ask") return choice;
    if (settings.cover == "ask") {
        KeyWatch keys;
        if (!keys.available()) return choice;
        say("Press C to put a cover page in front, any other key to send without one.");
        if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) return choice;
        if (keys.lastKey() != 'c' && keys.lastKey() != 'C') return choice;
    }
    choice.wanted = true;
    if (const std::optional<std::string> text = askLine("A line of text for the cover page (Enter for none): ")) {
        choice.text = *text;
    }
    return choice;
}

// The cover page for one recipient, its pages moved beside the others
// (the efax script takes plain names in one directory).
bool makeCover(const FaxSettings& settings, const std::string& dir, std::size_t index, const Recipient& recipient,
               const CoverChoice& choice, int documentPages, PreparedDocument& cover, std::string& problem) {
    std::string templateProblem;
    const CoverTemplate coverTemplate = loadCoverTemplate(settingsPath().parent_path(), templateProblem);
    if (!templateProblem.empty()) say(printable(templateProblem));
    CoverFacts facts{recipient.name, recipient.number, settings.efaxName, settings.efaxFrom,
                     timestamp("%Y-%m-%d"), documentPages + 1, choice.text};
    const std::string sub = dir + "/cover" + std::to_string(index);
    // Laid out again when the cover itself takes more than one page.
    for (int round = 0; round < 2; ++round) {
        std::error_code ec;
        fs::remove_all(sub, ec);
        fs::create_directories(sub + "/pages", ec);
        const std::string source = sub + (coverTemplate.postscript ? "/cover.ps" : "/cover.txt");
        const std::string text = fillCoverTemplate(coverTemplate, facts);
        if (!storeExclusive(
                source, [&](int fd, std::string& why) { return writeAll(fd, text.data(), text.size(), why); },
                problem)) {
            return false;
        }
        const PreparedSet set = prepareDocuments({source}, sub + "/pages", fineResolution(settings));
        if (!set.ok) {
            problem = "the cover page cannot be made: " + set.problem;
            return false;
        }
        const int own = set.pageCount();
        if (own + documentPages != facts.pages && round == 0) {
            facts.pages = own + documentPages;
            continue;
        }
        cover.name = "cover page";
        cover.pages.clear();
        for (std::size_t i = 0; i < set.documents[0].pages.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/c%zup%05zu.001", index, i + 1);
            const std::string page = dir + name;
            if (std::rename(set.documents[0].pages[i].c_str(), page.c_str()) != 0) {
                problem = std::strerror(errno);
                return false;
            }
            cover.pages.push_back(page);
        }
        return true;
    }
    return true;
}

// The journal's result for how a send ended.
const char* journalResult(SendEnd end) {
    switch (end) {
    case SendEnd::Sent:
        return kResultSent;
    case SendEnd::Queued:
    case SendEnd::Held:
        return kResultQueued;
    case SendEnd::HeldToRetry:
        return kResultTryFailed;
    case SendEnd::Interrupted:
        return kResultInterrupted;
    case SendEnd::NotSent:
    case SendEnd::Unknown:
        break;
    }
    return kResultFailed;
}

JournalEntry sendEntry(const FaxLine& line, const Recipient& recipient, const std::vector<std::string>& documents,
                       const std::string& kept) {
    JournalEntry e;
    e.time = journalTime(std::time(nullptr));
    e.direction = "send";
    e.number = recipient.number;
    e.name = recipient.name;
    e.line = line.journalName();
    for (const std::string& d : documents) e.files.push_back(fs::path(d).filename().string());
    e.kept = kept;
    return e;
}

// The journal's lines for one send: each try that failed while followed,
// then how it ended (unless that was the last try itself); a job left on
// the server is noted, to be told how it ends.
void noteSend(JournalEntry entry, const SendResult& result) {
    entry.job = result.job;
    entry.pages = result.pages;
    for (const std::string& reason : result.failedTries) {
        JournalEntry tried = entry;
        tried.result = kResultTryFailed;
        tried.reason = reason;
        noteInJournal(tried);
    }
    entry.result = journalResult(result.end);
    entry.reason = result.reason.empty() ? result.problem : result.reason;
    if (result.end == SendEnd::Queued) entry.job = fs::path(result.where).filename().string();
    if (result.end != SendEnd::HeldToRetry || result.failedTries.empty()) noteInJournal(entry);
    const bool left = result.end == SendEnd::Held || result.end == SendEnd::HeldToRetry ||
                      (result.end == SendEnd::Interrupted && !result.job.empty());
    if (!result.job.empty() && left) {
        entry.result = kResultQueued;
        std::string error;
        if (!addPendingJob(pendingJobsPath(), entry, error)) {
            say("Note: FAX cannot note job " + result.job + " to tell how it ends: " + printable(error) + ".");
        }
    }
}

struct SendPlan {
    CoverChoice cover;
    std::optional<std::time_t> at;
    std::string kept;
};

// Converts once (for a line that dials) and sends to each recipient, each
// its own call, job or outbox entry with its own line in the journal.
int sendToRecipients(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
                     const std::vector<Recipient>& recipients, const SendPlan& plan) {
    int status = 0;
    if (!line.dials()) {
        for (const Recipient& recipient : recipients) {
            const Outgoing fax{documents, recipient.number, recipient.dialString, nullptr, recipient.label(), plan.at};
            const SendResult result = line.send(fax);
            status |= report(result);
            JournalEntry entry = sendEntry(line, recipient, documents, "");
            if (plan.at) entry.reason = "to be sent at " + scheduleText(*plan.at);
            noteSend(entry, result);
        }
        return status;
    }
    if (!line.usable()) {
        say("Nothing was sent.");
        return 1;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return 1;
    }
    const bool fine = fineResolution(settings);
    say("Converting to fax pages...");
    const PreparedSet prepared = prepareDocuments(documents, scratch.path(), fine);
    if (!prepared.ok) {
        say(prepared.problem);
        if (prepared.problem.rfind("Interrupted", 0) != 0) say("Nothing was sent.");
        return 1;
    }
    if (!confirmLength(prepared.pageCount() + (plan.cover.wanted ? 1 : 0), fine, recipients.size())) return 1;
    for (std::size_t r = 0; r < recipients.size(); ++r) {
        if (interrupted()) return 1;
        const Recipient& recipient = recipients[r];
        JournalEntry entry = sendEntry(line, recipient, documents, plan.kept);
        PreparedSet set = prepared;
        if (plan.cover.wanted) {
            PreparedDocument cover;
            std::string problem;
            if (!makeCover(settings, scratch.path(), r + 1, recipient, plan.cover, prepared.pageCount(), cover,
                           problem)) {
                say("Not sent to " + printable(recipient.label()) + ": " + printable(problem) + ".");
                entry.result = kResultFailed;
                entry.reason = problem;
                noteInJournal(entry);
                status = 1;
                continue;
            }
            set.documents.insert(set.documents.begin(), cover);
        }
        entry.announced = set.pageCount();
        const Outgoing fax{documents, recipient.number, recipient.dialString, &set, recipient.label(), plan.at};
        const auto start = std::chrono::steady_clock::now();
        const SendResult result = line.send(fax);
        status |= report(result);
        entry.seconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
        noteSend(entry, result);
    }
    return status;
}

// The sent documents kept for a resend; said when they cannot be.
std::string keepForResend(const FaxSettings& settings, const std::vector<std::string>& documents) {
    const KeepBound bound = keepBound(settings);
    if (bound.days <= 0 || bound.megabytes == 0) return {};
    std::string why;
    const std::string kept = keepDocuments(keptDirectory(), documents, bound, std::time(nullptr), why);
    if (kept.empty()) say("Note: the documents are not kept for a resend: " + printable(why) + ".");
    return kept;
}

// After a send on a line: what still waits from the days without one.
void offerOutbox(const FaxSettings& settings) {
    std::vector<OutboxJob> jobs;
    for (OutboxJob& job : listOutbox(outboxDirectory(settings))) {
        // Those with a time wait for it (FAX send-due).
        if (job.sendAt.empty()) jobs.push_back(std::move(job));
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
    std::vector<Recipient> recipients;
    for (const std::string& dial : request.dialStrings) {
        const CleanNumber number = cleanDialString(dial);
        if (!number.ok()) {
            say(number.problem);
            say("Nothing was sent.");
            return 1;
        }
        recipients.push_back(recipientFor(number.number, dial));
    }
    std::optional<std::time_t> at;
    if (!request.sendAt.empty()) {
        std::string problem;
        at = parseSendTime(request.sendAt, std::time(nullptr), problem);
        if (!at) {
            say(printable(problem));
            say("Nothing was sent.");
            return 1;
        }
    }
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    if (!documentsSendable(request.names)) return 1;
    std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    // Later, where the line has no schedule of its own: the outbox keeps it.
    if (at && line->dials() && !line->keepsJobs()) line = makeOutboxLine(*settings);
    SendPlan plan;
    plan.at = at;
    if (line->dials()) {
        plan.cover = chooseCover(*settings);
        plan.kept = keepForResend(*settings, request.names);
    }
    const int status = sendToRecipients(*settings, *line, request.names, recipients, plan);
    if (line->dials()) offerOutbox(*settings);
    return status;
}

int receive(const Request& request) {
    const std::optional<FaxSettings> settings = settingsForRun();
    if (!settings) return 1;
    const std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    if (!line->dials()) {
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
        say(std::to_string(due.size()) + (due.size() == 1 ? " fax is" : " faxes are") +
            " due, but no fax line is configured; they stay in the outbox.");
        return 1;
    }
    std::vector<std::string> names;
    for (const OutboxJob& job : due) names.push_back(job.name);
    return sendFromOutbox(*settings, names);
}

int journalCommand(const Request& request) {
    JournalFilter filter;
    filter.failedOnly = request.failedOnly;
    if (!request.since.empty()) {
        std::string problem;
        const std::optional<std::string> since = sinceTime(request.since, std::time(nullptr), problem);
        if (!since) {
            say(printable(problem));
            return kUsageStatus;
        }
        filter.since = *since;
    }
    std::vector<JournalEntry> entries;
    std::string error;
    if (!readJournal(journalPath(), entries, error)) {
        say("Cannot read the journal: " + printable(error) + ".");
        return 1;
    }
    std::string out = journalHeader() + "\n";
    for (const JournalEntry& e : filterJournal(entries, filter)) out += formatJournalLine(e) + "\n";
    std::fputs(out.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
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
        const Recipient recipient = recipientFor(job->number, job->number);
        say("From the outbox: the fax to " + printable(recipient.label()) + " queued " +
            printable(job->submitted.substr(0, 16)) + ".");
        std::vector<std::string> documents;
        for (const std::string& document : job->documents) {
            // Only the job's own copies.
            if (document.find('/') != std::string::npos || document == ".." || document == ".") continue;
            documents.push_back((outbox / name / document).string());
        }
        if (documents.empty()) continue;
        SendPlan plan;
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
        if (ec) say("Cannot remove it from the outbox: " + ec.message());
    }
    return status;
}

int resendFromJournal(const FaxSettings& settings, const std::vector<Resend>& resends) {
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const Resend& resend : resends) {
        if (interrupted()) return 1;
        const CleanNumber number = cleanDialString(resend.dialString);
        if (!number.ok()) {
            say(number.problem);
            status = 1;
            continue;
        }
        const std::vector<std::string> documents = keptDocuments(keptDirectory(), resend.kept);
        const Recipient recipient = recipientFor(number.number, resend.dialString);
        if (documents.empty()) {
            say("The documents of that fax are no longer kept; nothing was sent to " + printable(recipient.label()) +
                ".");
            status = 1;
            continue;
        }
        say("Sending again to " + printable(recipient.label()) + ": the documents of the fax of " +
            printable(resend.when) + ".");
        SendPlan plan;
        if (line->dials()) plan.cover = chooseCover(settings);
        // The set stays as it is, for a further resend.
        plan.kept = line->dials() ? resend.kept : "";
        status |= sendToRecipients(settings, *line, documents, {recipient}, plan);
    }
    return status;
}

int runFaxCommand(const std::vector<std::string>& words) {
    const Request request = parseRequest(words);
    runNames.reset();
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
        tellWhatEnded();
        return viewFile(request.names.front()) ? 0 : 1;
    case Action::Options: {
        // After the screen: what is said before it would be drawn over.
        const int status = optionsCommand();
        tellWhatEnded();
        return status;
    }
    case Action::SendDue:
        catchEndSignals();
        tellWhatEnded();
        return sendDue();
    case Action::Journal:
        return journalCommand(request);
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
