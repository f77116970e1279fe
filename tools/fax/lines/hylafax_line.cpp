#include "fax/lines/hylafax_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/lines/server_events.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/send_later.hpp"
#include "fax/records/stations.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 2000;
// Without a terminal nobody can stop the wait: give up after this long.
constexpr auto kUnattendedLimit = std::chrono::minutes(15);
constexpr int kUnreachableLimit = 5;
constexpr std::size_t kLongestEvent = 4096;

// sendfax is looked for only when `sends` is true: receiving needs just faxstat for the list,
// since libcurl does the fetching.
bool clientInstalled(bool sends) {
    if ((!sends || findProgram("sendfax")) && findProgram("faxstat")) return true;
    say("HylaFAX's client programs are not installed (apt-get install hylafax-client).");
    return false;
}

// sendfax with one multi-page TIFF a document; the job number, or a result
// that ends the send.
SendResult submit(const FaxSettings& settings, const Outgoing& fax, std::string& job) {
    SendResult result;
    result.number = fax.number;
    result.label = fax.label;
    result.server = serverAddress(settings);
    std::vector<std::string> argv = {"sendfax", "-n", "-h", serverAddress(settings)};
    if (const std::string user = hylafaxSetting(settings, HylafaxSetting::User); !user.empty()) {
        argv.push_back("-o");
        argv.push_back(user);
    }
    // The pages are made at this resolution; the user's options come after.
    argv.push_back(fineResolution(settings) ? "-m" : "-l");
    if (fax.at) {
        argv.push_back("-a");
        argv.push_back(hylafaxSendTime(*fax.at, std::time(nullptr)));
    }
    for (std::string& word : splitWords(hylafaxSetting(settings, HylafaxSetting::SendfaxOptions)))
        argv.push_back(std::move(word));
    argv.push_back("-d");
    argv.push_back(fax.number);
    for (std::size_t i = 0; i < fax.pages->documents.size(); ++i) {
        const PreparedDocument& document = fax.pages->documents[i];
        // One multi-page TIFF a document, beside its pages.
        const std::string joined =
            fs::path(document.pages.front()).parent_path().string() + "/doc" + std::to_string(i + 1) + ".tif";
        std::string error;
        if (!joinPages(document.pages, joined, error)) {
            result.problem = "Cannot send \"" + printable(document.name) + "\": " + printable(error);
            result.reason = printable(error);
            return result;
        }
        argv.push_back(joined);
    }

    say("Sending to " + printable(fax.label.empty() ? fax.number : fax.label) + " through the HylaFAX server " +
        printable(serverAddress(settings)) + "...");
    const ProcessResult submitted = runCaptured(argv);
    // sendfax has copied them to the server; the next recipient's go beside.
    for (std::size_t i = argv.size() - fax.pages->documents.size(); i < argv.size(); ++i) ::unlink(argv[i].c_str());
    const std::optional<std::string> id = parseRequestId(submitted.output);
    if (interrupted()) {
        result.end = SendEnd::Interrupted;
        result.job = id.value_or("");
        result.reason = "interrupted while handing the fax to the server";
        return result;
    }
    if (!submitted.started) {
        result.problem = "Cannot start sendfax: " + printable(submitted.startError);
        result.reason = result.problem;
        return result;
    }
    if (!id) {
        result.problem = "The server did not take the fax. sendfax said:";
        result.told = outputLines(submitted.output);
        const std::string first = trim(submitted.output.substr(0, submitted.output.find('\n')));
        result.reason = "the server did not take it" + (first.empty() ? "" : ": " + printable(first));
        return result;
    }
    say("Submitted as job " + *id + ".");
    job = *id;
    return result;
}

// faxwatch as installed: Debian's /usr/sbin/faxwatch is a wrapper that
// bind-mounts the server's configuration first, which a user cannot do and
// root should not have done for it; the program itself lies beside.
std::optional<std::string> findFaxwatch() {
    const std::optional<std::string> onPath = findProgram("faxwatch");
    std::error_code error;
    if (onPath && fs::canonical(*onPath, error).filename() != "hylafax_wrapper") return onPath;
    const std::string real = "/usr/lib/hylafax/bin/faxwatch";
    if (::access(real.c_str(), X_OK) == 0) return real;
    return std::nullopt;
}

// The server's events for the jobs, read as they come from faxwatch, which
// is started before the job is submitted so that none is missed. Without
// faxwatch (a client-only machine) or where the server's call back is
// blocked, nothing comes, and the job's listing alone tells.
class EventFeed {
public:
    explicit EventFeed(const FaxSettings& settings) {
        const std::optional<std::string> program = findFaxwatch();
        std::string error;
        if (program) on_ = child_.startLineByLine({*program, "-h", serverAddress(settings), kJobTrigger}, error);
    }

    int fd() const { return on_ ? child_.outputFd() : -1; }

    // What has come for `job`, with what came before its number was known.
    std::vector<ServerEvent> take(const std::string& job) {
        std::string text;
        if (on_ && !child_.readSome(text)) on_ = false;
        partial_ += text;
        std::size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            if (auto event = parseServerEvent(partial_.substr(0, newline))) events_.push_back(std::move(*event));
            partial_.erase(0, newline + 1);
        }
        // No event is this long: what never ends its line is not one.
        if (partial_.size() > kLongestEvent) partial_.clear();
        std::vector<ServerEvent> mine;
        std::erase_if(events_, [&](ServerEvent& event) {
            if (event.job != job) return false;
            mine.push_back(std::move(event));
            return true;
        });
        // Other jobs' events are of no use once this one's number is known.
        events_.clear();
        return mine;
    }

private:
    Child child_;
    bool on_ = false;
    std::string partial_;
    std::vector<ServerEvent> events_;
};

// The called station's identity, from the job's queue file once a page has
// gone (the server writes it there then), compared with the one expected
// and said loudly when it is another: the server owns the call.
class StationWatch {
public:
    StationWatch(const FaxSettings& settings, const Outgoing& fax, const std::string& job)
        : settings_(settings), fax_(fax), job_(job) {}

    void check(const JobStatus& status, SendResult& result) {
        const bool ended = status.state == "D" || status.state == "F";
        if (known_ || (status.pagesSent <= askedAt_ && !ended) || (ended && askedAtEnd_)) return;
        askedAt_ = status.pagesSent;
        askedAtEnd_ = ended;
        const std::optional<std::string> station = jobStationOnServer(settings_, job_);
        if (!station) return;
        known_ = true;
        result.station = *station;
        say(result.station.empty() ? std::string("The station gave no identity.")
                                   : "Answered as " + printable(result.station) + ".");
        if (fax_.expectedStation.empty() ||
            compareStations(fax_.expectedStation, result.station, fax_.strictStation) != StationMatch::Different) {
            return;
        }
        result.wrongStation = true;
        const std::string who = printable(fax_.label.empty() ? fax_.number : fax_.label);
        say("*** WRONG STATION: job " + job_ + " to " + who + " was " +
            wrongStationWords(result.station, fax_.expectedStation) + ". ***");
        say("*** The server owns the call: FAX cannot stop the pages it sends. faxrm -h " +
            printable(serverAddress(settings_)) + " " + job_ + " removes the job. ***");
    }

private:
    const FaxSettings& settings_;
    const Outgoing& fax_;
    std::string job_;
    int askedAt_ = 0;
    bool askedAtEnd_ = false;
    bool known_ = false;  // the queue file has said
};

// The job's states as the server changes them, until it is done, failed,
// or the user stops watching: the listing every few seconds, the server's
// events the moment they come (dialling, the answer, each page).
SendResult follow(const FaxSettings& settings, const Outgoing& fax, const std::string& job, SendResult result,
                  EventFeed& feed) {
    StationWatch station(settings, fax, job);
    result.job = job;
    FaxstatHome home;
    if (!home.ok) {
        result.end = SendEnd::Held;
        result.problem = "Cannot follow the job (no scratch directory)";
        return result;
    }
    KeyWatch keys;
    if (keys.available()) say("Press any key to stop waiting; the job stays queued.");
    const auto start = std::chrono::steady_clock::now();
    std::string last;
    JobStatus known;
    bool heard = false;  // an event of this job came: the events tell the call
    int unreachable = 0;
    std::vector<int> reached;  // the pages sent when each failed try ended
    for (;;) {
        const ProcessResult r =
            runCaptured({"faxstat", "-s", "-d", "-h", serverAddress(settings)}, {}, home.environment());
        if (interrupted()) break;
        const std::optional<JobStatus> status = parseJobStatus(r.output, job);
        if (!status) {
            if (++unreachable >= kUnreachableLimit) {
                result.end = SendEnd::Unknown;
                result.problem = "Lost sight of job " + job + " on the server; faxstat said:";
                result.told = outputLines(r.output.empty() ? r.startError : r.output);
                return result;
            }
        } else {
            unreachable = 0;
            known = *status;
            std::string line = describeJob(job, *status);
            // Without events the modem's own line tells that it dials.
            if (status->state == "R" && status->pagesSent <= 0 && modemSendsJob(r.output, job)) {
                line = describeEvent({ServerEvent::Kind::Calling, job, status->number, 0}, 0, status->pagesTotal,
                                     status->dials + 1, status->maxDials)
                           .value_or(line);
            }
            const bool changed = line != last;
            if (changed && !(heard && status->state == "R")) say(printable(line));
            last = line;
            result.pages = status->pagesSent;
            station.check(*status, result);
            if (status->state == "D" || status->state == "F") {
                result.end = status->state == "D" ? SendEnd::Sent : SendEnd::NotSent;
                result.endShown = true;
                // Each call is a fax of its own at the recipient's.
                if (status->state == "D") result.calls = pagesByCall(reached, status->pagesTotal);
                if (status->state == "F") {
                    result.reason = status->reason.empty() ? "the server gave it up" : printable(status->reason);
                }
                return result;
            }
            if (status->state == "S" && changed) {
                heard = false;
                reached.push_back(status->pagesSent);
                result.failedTries.push_back(status->reason.empty() ? "try failed" : status->reason);
                // A failed try: the retries can take hours; nobody is made to
                // watch them unless they ask to.
                result.end = SendEnd::HeldToRetry;
                if (!keys.available()) return result;
                say("Press W to wait for the next try; any other key returns (job " + job + " stays queued).");
                if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) break;
                if (keys.lastKey() != 'w' && keys.lastKey() != 'W') return result;
                say("Waiting for the next try of job " + job + "...");
            }
        }
        if (!keys.available() && std::chrono::steady_clock::now() - start > kUnattendedLimit) break;
        // Until the next listing, the events as they come; the call's end
        // is listed at once.
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollMs);
        bool ended = false, stop = false;
        while (!ended && !stop && !interrupted()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const KeyWatch::Event event = keys.wait(static_cast<int>(left.count()), feed.fd());
            if (event == KeyWatch::Event::Key) stop = true;
            if (event != KeyWatch::Event::Readable) continue;
            for (const ServerEvent& e : feed.take(job)) {
                heard = true;
                if (e.kind == ServerEvent::Kind::PageSent) known.pagesSent = std::max(known.pagesSent, e.page);
                const int dial = known.dials + (known.pagesSent > 0 ? 0 : 1);
                if (const auto said = describeEvent(e, known.pagesSent, known.pagesTotal, dial, known.maxDials)) {
                    say(printable(*said));
                }
                if (e.kind == ServerEvent::Kind::AttemptEnded) ended = true;
            }
        }
        if (stop || interrupted()) break;
    }
    result.end = interrupted() ? SendEnd::Interrupted : SendEnd::Held;
    return result;
}

WaitingFax waitingFax(const ReceivedFax& fax) {
    return {fax.file, isoTime(fax.received), fax.pages, fax.sender, stationNameInBook(fax.sender), {}, fax.error};
}

// The server's received faxes for one run of R, listed once.
class ServerFaxes : public ReceivedFaxes {
public:
    ServerFaxes(const FaxSettings& settings, std::vector<ReceivedFax> faxes, const StoredFaxes& record)
        : settings_(settings), faxes_(std::move(faxes)), record_(record) {}
    ServerFaxes(const ServerFaxes&) = delete;
    ServerFaxes& operator=(const ServerFaxes&) = delete;

    std::string source() const override { return hylafaxSource(settings_); }

    NextFax next(const std::string& name) override {
        NextFax next;
        if (faxes_.empty()) {
            say("The server " + printable(serverAddress(settings_)) +
                " holds no received faxes that are not stored yet.");
            next.endRun = true;
            next.failed = true;
            return next;
        }
        if (next_ >= faxes_.size()) {
            say("No more received faxes: nothing stored in " + printable(name) + ".");
            return next;
        }
        const ReceivedFax& fax = faxes_[next_];
        next.fax = waitingFax(fax);
        return next;
    }

    // Moves on only after a successful fetch, so next offers the same fax again after a failure.
    // It expects the fax that next last returned, since the position advances by one whichever id
    // is passed.
    bool store(const WaitingFax& fax, const std::string& name, std::string& error) override {
        if (!fetchReceived(settings_, fax.id, name, error)) return false;
        ++next_;
        return true;
    }

    // The server keeps why a fax did not come whole; a fax call never says
    // how many pages the sender had.
    std::string describe(const WaitingFax& fax) const override {
        const std::string about =
            printable(fax.pages) + (fax.pages == "1" ? " page" : " pages") + ", received " + printable(fax.received) +
            (fax.sender.empty() ? "" : " from " + printable(withName(fax.senderName, fax.sender)));
        if (!fax.cutShort.empty()) {
            return "the incomplete fax " + printable(fax.id) + " (" + about +
                   "; the call ended before the sender's last page: " + printable(fax.cutShort) + ")";
        }
        return printable(fax.id) + " (" + about + ")";
    }

    std::string stays() const override { return "on the server"; }
    std::string waitsWhere() const override { return " on the server"; }
    // Asked again: faxes that came in meanwhile count, the stored ones not.
    std::size_t stillWaiting() override {
        FaxstatHome home;
        std::string error;
        if (home.ok && !interrupted()) {
            if (const auto faxes = listWaiting(settings_, home, record_, error)) return faxes->size();
        }
        // Used when the server cannot be asked again: of 5 listed faxes with 2 stored, 3 remain.
        // The min keeps the unsigned subtraction from wrapping.
        return faxes_.size() - std::min(next_, faxes_.size());
    }

private:
    FaxSettings settings_;
    std::vector<ReceivedFax> faxes_;
    const StoredFaxes& record_;
    std::size_t next_ = 0;
};

class HylafaxLine : public FaxLine {
public:
    explicit HylafaxLine(const FaxSettings& settings) : settings_(settings) {}

    bool dials() const override { return true; }

    // The address is checked first and && stops there, so the user is told of one problem at a
    // time.
    bool usable() override { return checkServer(settings_) && clientInstalled(true); }

    // The receiver's speed is not known; the server sends two-dimensional
    // pages where the receiver takes them, the efax pages' 1-D otherwise.
    // The server takes the best the receiver offers; today's machines all
    // take 14400 bit/s and two-dimensional coding, so one time is said
    // (bench/fax_line_time.sh on the fax lab).
    LineSpeed speed() const override { return {14400, 14400, kTwoDimensionalShare, kServerCallSeconds}; }

    SendResult send(const Outgoing& fax) override {
        EventFeed feed(settings_);
        std::string job;
        SendResult submitted = submit(settings_, fax, job);
        if (job.empty()) return submitted;
        if (fax.at) {
            // Nobody waits hours for a call: a later FAX run tells how it went.
            submitted.job = job;
            submitted.end = SendEnd::Held;
            submitted.problem = "To be sent to " + printable(fax.label.empty() ? fax.number : fax.label) + " at " +
                                describeSendTime(*fax.at, std::time(nullptr)) + " on the server's own schedule";
            return submitted;
        }
        return follow(settings_, fax, job, submitted, feed);
    }

    std::string journalName() const override { return hylafaxSource(settings_); }

    std::string jobStation(const std::string& id) override { return jobStationOnServer(settings_, id).value_or(""); }

    void jobCallTimes(JobEnd& end) override {
        if (const auto times = jobCallOnServer(settings_, end.id)) {
            end.began = times->began;
            end.seconds = times->seconds;
        }
    }

    std::optional<std::vector<JobEnd>> jobEnds(std::string& error) override {
        const auto listing = serverJobListing(settings_, error);
        if (!listing) return std::nullopt;
        std::vector<JobEnd> ends;
        for (const auto& [id, job] : *listing) {
            ends.push_back(
                {id, job.state == "D", job.state == "F", job.pagesSent, job.pagesTotal, job.scheduled, job.reason, {}});
        }
        return ends;
    }

    std::optional<std::vector<WaitingFax>> waiting(std::string& error) override {
        const auto faxes = waitingOnServer(settings_, error);
        if (!faxes) return std::nullopt;
        std::vector<WaitingFax> rows;
        for (const ReceivedFax& fax : *faxes) rows.push_back(waitingFax(fax));
        return rows;
    }

    // Returns null with the cause already said, or silently after an interruption. An empty list
    // still gives an object, whose next tells the user that nothing waits. The record is passed on
    // by reference and must outlive what is returned.
    std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes& record) override {
        if (!checkServer(settings_) || !clientInstalled(false)) return nullptr;
        FaxstatHome home;
        if (!home.ok) {
            say("Cannot make a scratch directory for faxstat.");
            return nullptr;
        }
        std::string error;
        std::optional<std::vector<ReceivedFax>> faxes = listWaiting(settings_, home, record, error);
        if (interrupted()) return nullptr;
        if (!faxes) {
            say("Cannot list the received faxes on " + printable(serverAddress(settings_)) + ": " + printable(error));
            return nullptr;
        }
        return std::make_unique<ServerFaxes>(settings_, std::move(*faxes), record);
    }

    bool schedulesItsOwnSends() const override { return true; }
    bool keepsJobs() const override { return true; }

    std::optional<std::vector<LineJob>> jobs(std::string& error) override {
        const auto jobs = userJobs(settings_, error);
        if (!jobs) return std::nullopt;
        std::vector<LineJob> rows;
        // The station is in the queue file once a page went: asked for as
        // many as a page shows.
        int asked = 0;
        constexpr int kStationsAsked = 7;
        for (const auto& [id, job] : *jobs) {
            std::string station;
            if (job.pagesSent > 0 && asked++ < kStationsAsked) station = jobStationOnServer(settings_, id).value_or("");
            // As faxstat shows them: "0:2" pages, "1:12" dials.
            rows.push_back({id, job.number, shortState(job),
                            std::to_string(job.pagesSent) + ":" + std::to_string(job.pagesTotal),
                            std::to_string(job.dials) + ":" + std::to_string(job.maxDials), printable(job.reason),
                            printable(station)});
        }
        return rows;
    }

    std::string cancel(const std::string& id) override { return cancelJob(settings_, id); }

private:
    FaxSettings settings_;
};

}  // namespace

std::unique_ptr<FaxLine> makeHylafaxLine(const FaxSettings& settings) {
    return std::make_unique<HylafaxLine>(settings);
}

}  // namespace vestral::fax
