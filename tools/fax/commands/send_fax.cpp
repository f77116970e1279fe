#include "fax/commands/send_fax.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/commands/send_words.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/lines/line_time.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/records/cover_page.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/send_later.hpp"
#include "fax/records/stations.hpp"
#include "fax/records/transmission_report.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Above this many pages a send waits for the user's word.
constexpr int kLongFaxPages = 50;

}  // namespace

std::string Recipient::label() const { return withName(name, number); }

Recipient recipientFor(const std::string& number, const std::string& dialString, const std::string& accessCode) {
    const std::shared_ptr<const PhoneNames> names = namesInBook(accessCode);
    return {number, dialString, names->nameFor(number), names->ownNumberFor(number)};
}

namespace {

// Says how the send ended; the exit status.
int report(const SendResult& result) {
    // sendWords may give no line at all, as for a queued fax with nothing told; the status comes
    // from the result and not from the words.
    for (const std::string& line : sendWords(result)) say(line);
    return sendStatus(result);
}

// Says what will go on the line; false when the user would rather not.
// `extra` pages (a cover) are counted, their time is the documents' alone.
bool confirmLength(const PreparedSet& prepared, int extra, LineSpeed speed, std::size_t recipients) {
    // The cover counts towards the limit: 50 pages of documents go without a question, the same 50
    // with a cover make 51 and wait for Y.
    const int pages = prepared.pageCount() + extra;
    say(std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to send, " + lineTimeWords(prepared, speed) +
        " on the line" + (recipients > 1 ? " for each of " + std::to_string(recipients) + " recipients." : "."));
    if (pages <= kLongFaxPages) return true;
    KeyWatch keys;
    // Where no keys can be watched nobody could answer, so the long fax goes ahead unasked.
    if (!keys.available()) return true;
    say("That is a long fax. Press Y to send it, any other key to leave it.");
    // Any event but a key, and an interrupt noticed by now, counts as a no, without the "Not
    // sent." that a refusing key gets.
    if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) return false;
    if (keys.lastKey() == 'y' || keys.lastKey() == 'Y') return true;
    say("Not sent.");
    return false;
}

// A line typed at the terminal; nothing without one.
std::optional<std::string> askLine(const std::string& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string error;
    writeAll(fd, prompt.data(), prompt.size(), error);
    std::string line;
    char c = 0;
    bool ended = false;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (line.size() < 200) line += c;
    }
    // Ctrl-C or the end of input is no answer; what FAX says next starts
    // on a line of its own.
    if (!ended) writeAll(fd, "\n", 1, error);
    ::close(fd);
    if (!ended) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct CoverChoice {
    bool wanted = false;
    std::string text;
};

// fax.conf's cover: never, always, or ask (C at the send); the line of
// text for it typed at the terminal, unless the send brings its own.
CoverChoice chooseCover(const FaxSettings& settings, const std::optional<std::string>& given) {
    CoverChoice choice;
    if (settings.cover != "always" && settings.cover != "ask") return choice;
    if (given) {
        choice.wanted = true;
        choice.text = *given;
        return choice;
    }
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
    CoverFacts facts{recipient.name,
                     recipient.own.empty() ? recipient.number : recipient.own,
                     settings.stationName,
                     settings.stationNumber,
                     timestamp("%Y-%m-%d"),
                     documentPages + 1,
                     choice.text};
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

// A number to be confirmed (confirm-new): its last four digits typed at
// the terminal. A run without one (send-due, cron) refuses, with `reason`.
bool confirmNumber(const Recipient& recipient, const std::string& why, std::string& reason) {
    const std::string digits = stationDigits(recipient.number);
    const std::string last = digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
    if (::isatty(STDIN_FILENO) == 0) {
        reason = "not dialled: " + why + ", to be confirmed at a terminal (confirm-new = yes)";
        return false;
    }
    say(printable(recipient.label()) + ": " + why + ".");
    const std::optional<std::string> typed = askLine("Type its last four digits to dial it (Enter: not now): ");
    if (!typed) {
        // Ctrl-C or the end of input at the question: an answer not given.
        reason = "not dialled: " + why + ", not confirmed";
        return false;
    }
    if (typed->find_first_not_of(' ') == std::string::npos) {
        reason = "not dialled: " + why + ", not confirmed";
        return false;
    }
    if (stationDigits(*typed) != last) {
        reason = "not dialled: the digits typed were not the number's last four";
        return false;
    }
    return true;
}

// Why a number is to be confirmed before it is dialled; empty when not.
std::string toConfirm(const FaxSettings& settings, const Recipient& recipient,
                      const std::optional<KnownStation>& known) {
    if (!confirmNewNumbers(settings)) return {};
    if (!known) return "a number never faxed before";
    if (known->name != recipient.name) {
        return "its phone book entry changed since the last fax (\"" + printable(known->name) + "\" then, \"" +
               printable(recipient.name) + "\" now)";
    }
    return {};
}

// What the send taught of the station that answers the number.
void learnStation(const Recipient& recipient, const std::optional<KnownStation>& known, const SendResult& result) {
    if (result.wrongStation || (result.end != SendEnd::Sent && result.station.empty())) return;
    std::string error;
    const std::string now = journalTime(std::time(nullptr));
    if (!updateStations(
            stationsPath(),
            [&](std::vector<KnownStation>& list) {
                noteStationReached(list, recipient.number, result.station, recipient.name, now);
            },
            error)) {
        say("Note: FAX cannot keep the station that answered: " + printable(error) + ".");
        return;
    }
    if (!result.station.empty() && (!known || known->station.empty())) {
        say("FAX keeps " + printable(result.station) + " as the station that answers " + printable(recipient.label()) +
            "; a later fax there is stopped when another answers.");
    }
}

// A fax the line did not send stays in the outbox, unless a server holds it.
bool staysInOutbox(const SendResult& result) {
    // HeldToRetry and Unknown are not kept, although sendStatus gives 1 for both.
    return result.end == SendEnd::NotSent || (result.end == SendEnd::Interrupted && result.job.empty());
}

// A send on a line that dials, as the plan and fax.conf make it.
struct Dialling {
    const FaxSettings& settings;
    FaxLine& line;
    const std::vector<std::string>& documents;
    const SendPlan& plan;
    fs::path outbox;
    CoverChoice cover;
    std::string kept;
};

// The fax not sent, kept in the outbox with the try's time and reason.
void keepInOutbox(const Dialling& d, const Outgoing& fax, const SendResult& result) {
    const std::string reason = result.reason.empty() ? "not sent" : result.reason;
    std::string error;
    if (!d.plan.outboxJob.empty()) {
        // A call cut short may have gone in part: no send-due tries it again
        // by itself.
        if (!noteFailedTry(d.outbox, d.plan.outboxJob, reason, error, result.end == SendEnd::Interrupted)) {
            say("Cannot note the try in the outbox: " + printable(error));
        }
        return;
    }
    // The user's documents, not the pages: the cover is made again at the
    // next send, for its date.
    const FailedTry failed{reason, fax.pages != nullptr ? fax.pages->pageCount() : 0};
    const QueuedResult queued =
        queueInOutbox(d.outbox, fax.documents, fax.number, fax.dialString, &failed, std::nullopt, d.kept);
    if (!queued.ok) {
        for (const std::string& line : queued.lines) say(line);
        say("The fax could not be kept in the outbox either.");
        return;
    }
    say("The fax stays in the outbox, with why it was not sent (" + printable(reason) +
        "); send it again from the outbox page of FAX options (O). It is in");
    say("  " + printable(queued.job.string()));
}

// The journal's result for how a send ended.
const char* journalResult(SendEnd end) {
    // NotSent and Unknown leave the switch for the failed result below. With no default label, a
    // compiler can warn when a new end is added and not handled.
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

// Fills in what is known before the call; noteSend adds the job, the pages, the result and the
// reason afterwards. Files are listed without their directories.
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
// then how it ended (unless that was the last try itself), with its
// transmission report when the fax went to a line that dials; a job left
// on the server is noted, to be told how it ends (with the station
// `expected`, to be compared then).
void noteSend(JournalEntry entry, const SendResult& result, const ReducedPage* firstPage = nullptr, bool report = false,
              const std::string& expected = {}) {
    entry.job = result.job;
    entry.pages = result.pages;
    entry.station = result.station;
    for (const std::string& reason : result.failedTries) {
        JournalEntry tried = entry;
        tried.result = kResultTryFailed;
        tried.reason = reason;
        // The try's own time on the line is the server's; FAX's wait is none of it.
        tried.seconds = 0;
        tried.ended.clear();
        noteInJournal(tried);
    }
    entry.result = journalResult(result.end);
    entry.reason = result.reason.empty() ? result.problem : result.reason;
    if (result.end == SendEnd::Queued) {
        entry.job = fs::path(result.where).filename().string();
        // The outbox counted the pages as it queued them.
        for (const OutboxJob& job : listOutbox(fs::path(result.where).parent_path())) {
            if (job.name == entry.job && entry.announced == 0) entry.announced = std::atoi(job.pages.c_str());
        }
    }
    if (result.wrongStation && result.end == SendEnd::Sent) {
        entry.reason = "wrong station: " + wrongStationWords(result.station, expected);
    }
    const bool left = result.end == SendEnd::Held || result.end == SendEnd::HeldToRetry ||
                      (result.end == SendEnd::Interrupted && !result.job.empty());
    // The first page is kept for the report made when the server tells the end.
    if (report) reportForEntry(entry, firstPage, left && !result.job.empty());
    if (result.end != SendEnd::HeldToRetry || result.failedTries.empty()) noteInJournal(entry);
    if (!result.job.empty() && left) {
        entry.result = kResultQueued;
        // The station expected, to be compared when the job is told.
        entry.station = expected;
        std::string error;
        if (!addPendingJob(pendingJobsPath(), entry, error)) {
            say("Note: FAX cannot note job " + result.job + " to tell how it ends: " + printable(error) + ".");
        }
    }
}

// The sent documents kept for a resend; said when they cannot be.
std::string keepForResend(const FaxSettings& settings, const std::vector<std::string>& documents) {
    const KeepBound bound = keepBound(settings);
    if (bound.days <= 0 || bound.megabytes == 0) return {};
    std::string why;
    std::vector<std::string> pushedOut;
    const std::string kept = keepDocuments(keptDirectory(), documents, bound, std::time(nullptr), why, &pushedOut);
    if (kept.empty()) say("Note: the documents are not kept for a resend: " + printable(why) + ".");
    // Younger than keep.days, removed for keep.megabytes: said and journalled.
    for (const std::string& set : pushedOut) {
        const std::string words = "the documents kept " + keptWhen(set) + " were removed before keep.days (" +
                                  std::to_string(bound.days) + ") for keep.megabytes (" +
                                  std::to_string(bound.megabytes) + " MB); they can no longer be sent again";
        say("Note: " + printable(words) + ".");
        JournalEntry e;
        e.time = journalTime(std::time(nullptr));
        e.direction = "send";
        e.line = "kept";
        e.result = kResultDocumentsRemoved;
        e.reason = words;
        e.kept = set;
        noteInJournal(e);
    }
    return kept;
}

// The documents kept for a resend of the fax: the plan's, or kept now.
std::string keptFor(const FaxSettings& settings, const std::vector<std::string>& documents, const SendPlan& plan,
                    const fs::path& outbox) {
    if (!plan.kept.empty() || !plan.keep) return plan.kept;
    const std::string kept = keepForResend(settings, documents);
    // Kept once for an outbox job, whichever try goes: the journal's resend
    // of a try then finds the job by them.
    std::string error;
    if (!kept.empty() && !plan.outboxJob.empty() && !noteKept(outbox, plan.outboxJob, kept, error)) {
        say("Note: the outbox job does not name its kept documents: " + printable(error) + ".");
    }
    return kept;
}

// Each recipient's fax queued in the outbox as it is: no pages, no cover,
// no guard; the outbox's own words said.
int queueFaxes(FaxLine& line, const std::vector<std::string>& documents, const std::vector<Recipient>& recipients,
               const SendPlan& plan) {
    int status = 0;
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

// The documents as fax pages, in `dir`, the user told how long they are
// on the line; nothing when they cannot be made or are not to go (said).
std::optional<PreparedSet> faxPages(const Dialling& d, const std::string& dir, std::size_t recipients) {
    say("Converting to fax pages...");
    PreparedSet prepared = prepareDocuments(d.documents, dir, fineResolution(d.settings));
    if (!prepared.ok) {
        // Ctrl-C is what became of the fax; anything else is why none was sent.
        if (prepared.problem.rfind("Interrupted", 0) == 0) {
            say(prepared.problem);
        } else {
            sayError(prepared.problem);
            say("Nothing was sent.");
        }
        return std::nullopt;
    }
    if (!confirmLength(prepared, d.cover.wanted ? 1 : 0, d.line.speed(), recipients)) return std::nullopt;
    return prepared;
}

// The recipient's pages: the documents' behind a cover page of its own
// when one is wanted; nothing when the cover cannot be made (said, and
// in the journal with its report).
std::optional<PreparedSet> pagesFor(const Dialling& d, const PreparedSet& prepared, const std::string& dir,
                                    std::size_t index, const Recipient& recipient, JournalEntry entry) {
    PreparedSet set = prepared;
    if (!d.cover.wanted) return set;
    PreparedDocument cover;
    std::string problem;
    if (!makeCover(d.settings, dir, index, recipient, d.cover, prepared.pageCount(), cover, problem)) {
        say("Not sent to " + printable(recipient.label()) + ": " + printable(problem) + ".");
        entry.result = kResultFailed;
        entry.reason = problem;
        entry.ended = entry.time;
        reportForEntry(entry, nullptr);
        noteInJournal(entry);
        return std::nullopt;
    }
    set.documents.insert(set.documents.begin(), cover);
    return set;
}

// The station FAX has reached at the number before, if any.
std::optional<KnownStation> knownStation(const Recipient& recipient) {
    std::vector<KnownStation> stations;
    std::string error;
    if (!readStations(stationsPath(), stations, error)) {
        say("Note: the stations FAX has reached cannot be read (" + printable(error) +
            "); the station that answers is not checked.");
    }
    return findStation(stations, recipient.number);
}

// Whether the number may be dialled, confirmed where fax.conf asks for
// it (confirm-new); a fax refused is said, kept in the outbox and noted.
bool mayDial(const Dialling& d, const Recipient& recipient, const std::optional<KnownStation>& known,
             const Outgoing& fax, const JournalEntry& entry) {
    const std::string why = toConfirm(d.settings, recipient, known);
    if (why.empty()) return true;
    SendResult refused;
    refused.number = recipient.number;
    refused.label = recipient.label();
    if (confirmNumber(recipient, why, refused.reason)) return true;
    refused.problem = "Not sent to " + printable(recipient.label()) + ": " + refused.reason + ".";
    report(refused);
    keepInOutbox(d, fax, refused);
    noteSend(entry, refused);
    return false;
}

// One recipient's fax on the line, its pages made; the exit status.
int dialOne(const Dialling& d, const Recipient& recipient, const PreparedSet& set, JournalEntry entry) {
    entry.announced = set.pageCount();
    const std::optional<KnownStation> known = knownStation(recipient);
    Outgoing fax{d.documents, recipient.number, recipient.dialString, &set, recipient.label(), d.plan.at};
    if (known) fax.expectedStation = known->station;
    fax.strictStation = strictStationCheck(d.settings);
    if (!mayDial(d, recipient, known, fax, entry)) return 1;
    const auto start = std::chrono::steady_clock::now();
    entry.time = journalTime(std::time(nullptr));
    if (d.plan.claim != nullptr) d.plan.claim->calling(d.line.journalName());
    const SendResult result = d.line.send(fax);
    entry.ended = journalTime(std::time(nullptr));
    const int status = report(result);
    if (status != 0 && staysInOutbox(result)) keepInOutbox(d, fax, result);
    entry.seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    if (result.callSeconds >= 0) {
        // The line's own call, not the waits of its retries around it.
        entry.time = journalTime(result.callBegan);
        entry.seconds = result.callSeconds;
    }
    std::optional<ReducedPage> firstPage;
    if (!set.documents.empty() && !set.documents.front().pages.empty()) {
        std::string why;
        firstPage = reducePage(set.documents.front().pages.front(), why);
    }
    noteSend(entry, result, firstPage ? &*firstPage : nullptr, true, fax.expectedStation);
    learnStation(recipient, known, result);
    return status;
}

int dialFaxes(const Dialling& d, const std::vector<Recipient>& recipients) {
    if (!d.line.usable()) {
        say("Nothing was sent.");
        return 1;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        sayError("Cannot make a scratch directory: " + printable(scratch.error()));
        return 1;
    }
    const std::optional<PreparedSet> prepared = faxPages(d, scratch.path(), recipients.size());
    if (!prepared) return 1;
    int status = 0;
    for (std::size_t r = 0; r < recipients.size(); ++r) {
        if (interrupted()) return 1;
        const Recipient& recipient = recipients[r];
        const JournalEntry entry = sendEntry(d.line, recipient, d.documents, d.kept);
        const std::optional<PreparedSet> set = pagesFor(d, *prepared, scratch.path(), r + 1, recipient, entry);
        status |= set ? dialOne(d, recipient, *set, entry) : 1;
    }
    return status;
}

}  // namespace

SendOutcome sendFax(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
                    const std::vector<Recipient>& recipients, const SendPlan& plan) {
    if (!line.dials()) return {queueFaxes(line, documents, recipients, plan), false};
    const fs::path outbox = outboxDirectory(settings);
    const CoverChoice cover = chooseCover(settings, plan.coverText);
    const Dialling d{settings, line, documents, plan, outbox, cover, keptFor(settings, documents, plan, outbox)};
    return {dialFaxes(d, recipients), true};
}

}  // namespace vestral::fax
