/*
 * Sends and receives faxes on a local modem by running efax's fax script and reading the lines it
 * prints. EfaxLine turns the settings into words for the script, then either sends prepared pages
 * or hands out a ModemFaxes that answers calls. During a send, SendTries and a station check
 * follow the output through callbacks given to runScript, so retries, progress and a wrong station
 * are dealt with while the script still runs. Receiving goes by the inbox and the StoredFaxes
 * record: a fax is waiting while its pages are listed there and the record does not hold it, so it
 * has to be recorded before the next one is asked for.
 */
#include "fax/lines/efax_line.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/lines/efax_logs.hpp"
#include "fax/lines/modem_program.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/stations.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Auto-answer on the first ring and wait for the modem's CONNECT.
constexpr const char* kAnswerSetting = "RXINIT=\"-jS0=1 -w\"";
// The name efax's faxes have in the record of stored faxes. source() gives it out and notStored
// looks faxes up by it, so the two must stay the same, or faxes already stored would be offered
// again.
constexpr const char* kEfaxSource = "efax";

bool checkScript() {
    if (findProgram("fax")) return true;
    say("efax's fax script is not installed (apt-get install efax).");
    return false;
}

// Appends the script's settings to `argv`, the device always first; receiving() counts on that
// place for its own insertion. On a setting that cannot be used it tells the user and returns
// false, leaving `argv` partly filled, so callers drop it then.
bool collectSettings(const FaxSettings& settings, std::vector<std::string>& argv) {
    const std::string chosen = efaxSetting(settings, EfaxSetting::Device);
    const std::string device = efaxDeviceSetting(chosen);
    if (device.empty()) {
        say("The modem device \"" + printable(chosen) + "\" is not usable; correct it with FAX options.");
        return false;
    }
    if (const std::string problem = efaxDeviceProblem(chosen); !problem.empty()) {
        say("The modem device \"" + printable(chosen) + "\" " + problem + "; correct it with FAX options.");
        return false;
    }
    argv.push_back(assignmentWord("DEV=" + device));
    const std::string modemClass = efaxSetting(settings, EfaxSetting::Class);
    // The pairs point to the strings rather than copy them, which is why the class is held in a
    // local that outlives the loop.
    for (const auto& [what, value] : {std::pair<const char*, const std::string*>{"number", &settings.stationNumber},
                                      {"name", &settings.stationName},
                                      {"class", &modemClass}}) {
        if (const std::string problem = efaxIdentityProblem(what, *value); !problem.empty()) {
            say(problem + " Correct it with FAX options.");
            return false;
        }
    }
    // The fields first: a word of the user's own in efax.options wins.
    for (const std::string& word : efaxIdentitySettings(settings)) argv.push_back(assignmentWord(word));
    // Each word is checked just before it is added, so the first bad one ends the collecting and
    // the script is not started with the rest.
    for (std::string& word : splitWords(efaxSetting(settings, EfaxSetting::Options), true)) {
        if (const std::string problem = efaxOptionProblem(word); !problem.empty()) {
            say("The efax option \"" + printable(word) + "\" " + problem + "; correct it with FAX options.");
            return false;
        }
        argv.push_back(assignmentWord(word));
    }
    return true;
}

// Starts the fax script in `dir`, its output on the screen as it comes.
std::optional<ProcessResult> runScript(const std::vector<std::string>& argv, const std::string& dir, KeyWatch* keys,
                                       ScriptLogs& logs, bool& stopped, const ModemWatch& watch = {}) {
    // Each output line passes through logs.pointed, so `logs` has to live until the run is over;
    // it is held by reference.
    const ModemProgram script{
        "the fax script", "efax", {}, [&logs](const std::string& line) { return logs.pointed(line); }};
    return runModemProgram(script, argv, dir, keys, stopped, watch);
}

// The script's tries of one send, from what it prints: each retry said as
// it comes (the script waits minutes before it), and at the end which
// pages went on which call, as the script sends only those left.
class SendTries {
public:
    SendTries(const FaxSettings& settings, std::vector<std::string> pages, bool keys)
        : pages_(std::move(pages)), keys_(keys) {
        // One try more than there are waits, as the first call has no wait before it: two waits
        // make 3 tries, eleven make 12. The fallbacks are for when efax.options does not set the
        // lists.
        failTries_ = 1 + static_cast<int>(scriptWords(settings, "FAILRETRIES", 2));
        busyTries_ = 1 + static_cast<int>(scriptWords(settings, "BUSYRETRIES", 11));
    }

    // Follows the script's lines in the order they come: first how a call ended (busy or errors),
    // then the delay before the next. The ending sets reason_ and busy_, which the delay line then
    // needs for its message.
    void onLine(const std::string& line, ScriptLogs& logs) {
        if (line == "Busy...") {
            reason_ = "busy";
            busy_ = true;
        } else if (line.rfind("There were errors (see ", 0) == 0) {
            // Pages are credited to the call that just ended, so this must come before the delay
            // line raises call_. emplace keeps the first call a page went on if it is named again.
            for (const std::string& page : sentPages(logs.lastCopied())) {
                callOf_.emplace(page, call_);
            }
            reason_ = logs.lastReason().empty() ? "errors in the call" : logs.callReason();
            busy_ = false;
        } else if (const std::optional<int> delay = retryDelay(line)) {
            // From here on call_ is the number of the coming try, not of the one that failed; the
            // message, waitingToRetry and the "stopped before try" reason all read it that way.
            ++call_;
            logs.newTry();
            // The wait itself is measured on the steady clock, which a change of the system's time
            // does not move; the wall clock is used just for the time shown. A delay of 300
            // seconds read at 14:58 is shown as 15:03.
            waitUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(*delay);
            const std::time_t at = std::time(nullptr) + *delay;
            std::tm local{};
            localtime_r(&at, &local);
            // "HH:MM" and its closing null take 6 of the 8 bytes; a longer format needs a larger
            // buffer.
            char clock[8];
            std::strftime(clock, sizeof clock, "%H:%M", &local);
            say("Try " + std::to_string(call_) + " of " + std::to_string(busy_ ? busyTries_ : failTries_) + " at " +
                clock + ", after: " + printable(reason_) + ".");
            // The hint is given at the first wait alone, and not at all where no key can be read.
            if (keys_ && !told_) say("Press any key to stop waiting; the fax then stays in the outbox.");
            told_ = true;
        }
    }

    // efax's header line of each page as it begins ("header:[... p. 4/5]",
    // numbered within the call) as "page 4 of 5" of the whole fax; empty
    // for any other line.
    std::string progress(const std::string& line) {
        // Sent pages are counted before the header test, as they may be on lines that have no
        // header. With 5 pages of which 3 went on the first call, the second call's "p. 1/2" gives
        // "page 4 of 5". went_ is a set, so a page reported twice counts once, and the min keeps
        // the number from passing the total.
        for (const std::string& page : sentPages(line)) went_.insert(page);
        if (line.find(" header:[") == std::string::npos) return {};
        const std::size_t page = std::min(went_.size() + 1, pages_.size());
        return "page " + std::to_string(page) + " of " + std::to_string(pages_.size());
    }

    // True from a delay line until its delay has run out. During the first call it is false, as no
    // delay has been read yet.
    bool waitingToRetry() const { return call_ > 1 && std::chrono::steady_clock::now() < waitUntil_; }
    int call() const { return call_; }
    const std::string& reason() const { return reason_; }

    // Which pages went on which call; `done`: the last call sent the rest.
    std::string summary(bool done) const {
        // One entry for each page in the fax's order: the call it went on, or 0 where none is
        // known. callOf_ is filled when a call ends with errors, so the pages of a last, good call
        // are missing from it and get call_ when `done`. Three pages with the first sent on call 1
        // and the rest on call 2 give 1, 2, 2.
        std::vector<int> calls;
        for (const std::string& page : pages_) {
            const auto it = callOf_.find(page);
            calls.push_back(it != callOf_.end() ? it->second : done ? call_ : 0);
        }
        if (!done && std::find(calls.begin(), calls.end(), 0) != calls.end()) {
            // Some went, some did not: say those that went.
            std::string went;
            int count = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i] == 0) continue;
                // Page numbers are places in the whole fax, counted from 1: calls of 1, 1, 0 give
                // "the recipient has pages 1, 2 already".
                went += (went.empty() ? "" : ", ") + std::to_string(i + 1);
                ++count;
            }
            // No page is known to have gone: the empty text makes send() leave this part out of
            // its message.
            if (count == 0) return {};
            return std::string("the recipient has ") + (count == 1 ? "page " : "pages ") + went + " already";
        }
        // Reached when the fax was sent, and also when every page was credited to a call though
        // the run did not end well.
        return callsOfPages(calls);
    }

private:
    // How many waits a retry setting of the script's lists (its words).
    static std::size_t scriptWords(const FaxSettings& settings, const std::string& name, std::size_t fallback) {
        // The "=" is part of the match, so a longer name with the same beginning is not taken for
        // this one. A value of "60 60 60" counts as 3 waits, and an empty value as none, which
        // leaves a single try.
        for (const std::string& word : splitWords(efaxSetting(settings, EfaxSetting::Options))) {
            if (word.rfind(name + "=", 0) == 0) return splitWords(word.substr(name.size() + 1)).size();
        }
        return fallback;
    }

    // File names without a directory, in the order of the fax. callOf_ and went_ are keyed by the
    // same names, so two pages of one name would be counted as one.
    std::vector<std::string> pages_;
    bool keys_;
    std::map<std::string, int> callOf_;
    std::set<std::string> went_;  // the pages efax said it sent, on any call
    int call_ = 1;
    int failTries_ = 3;
    int busyTries_ = 12;
    bool busy_ = false;
    bool told_ = false;
    std::string reason_;
    std::chrono::steady_clock::time_point waitUntil_{};
};

// The received pages (one file each) as one new file under the user's name.
bool storePages(const std::vector<std::string>& pages, const std::string& target, std::string& error) {
    // A single page is copied as it is, so tiffcp is needed just for faxes of several pages.
    if (pages.size() == 1) return copyIntoNew(pages.front(), target, error);
    ScratchDir scratch;
    if (!scratch.ok()) {
        error = scratch.error();
        return false;
    }
    if (!findProgram("tiffcp")) {
        error = "the fax has " + std::to_string(pages.size()) + " pages and tiffcp (libtiff-tools) is not installed";
        return false;
    }
    // The pages are joined in the scratch directory and copied out afterwards, so a join that
    // fails has written nothing at the user's `target`. `scratch` must stay alive until the copy
    // is done.
    const std::string joined = scratch.path() + "/joined.tif";
    if (!joinPages(pages, joined, error)) return false;
    return copyIntoNew(joined, target, error);
}

std::string pagesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// The faxes efax received into `inbox` that `record` does not hold.
std::vector<EfaxReceived> notStored(const std::string& inbox, const StoredFaxes& record) {
    // The directory is read anew on each call, so comparing the result before and after an
    // answered call shows what that call brought.
    std::vector<EfaxReceived> left;
    for (EfaxReceived& fax : listEfaxReceived(inbox)) {
        if (!record.contains(kEfaxSource, fax.base)) left.push_back(std::move(fax));
    }
    return left;
}

// Why an answered call brought no fax: the kept logs' last reason, else
// the script's own, else how it ended.
std::string noFaxReason(const ScriptLogs& logs, const ProcessResult& run) {
    // The reasons go from the most telling to the least. Among the script's own lines the last one
    // that fits wins, as each overwrites `said`.
    if (!logs.lastReason().empty()) return printable(logs.lastReason());
    std::string said;
    for (const std::string& line : efaxReasonLines(run.output)) {
        // The script's pointer to its log is no reason of its own.
        if (line.find("returning") == std::string::npos && line.find("(see ") == std::string::npos) said = line;
    }
    if (!said.empty()) return printable(said);
    // A negative exit code stands for an end by signal, and only then is run.signal told; status 0
    // without a fax falls through to the plain words.
    if (run.exitCode < 0) return "no fax came (the fax script was ended by signal " + std::to_string(run.signal) + ")";
    if (run.exitCode > 0) return "no fax came (the fax script ended with status " + std::to_string(run.exitCode) + ")";
    return "no fax came";
}

// The fax's base becomes its id, the key that cutShort_ and stations_ are searched by. The sender
// stays empty here; next() fills it in for a call answered in this run.
WaitingFax waitingFax(const EfaxReceived& fax) {
    return {fax.base, efaxCallTime(fax.base), std::to_string(fax.pages.size()), "", "", fax.pages, {}};
}

// The modem's received faxes for one run of R: those that came before
// first, then a call answered for each name left.
class ModemFaxes : public ReceivedFaxes {
public:
    // `record` is kept by reference and must outlive this object. It is asked again at each
    // next(), so what the caller adds to it in between counts.
    ModemFaxes(const FaxSettings& settings, std::vector<std::string> script, std::string inbox,
               const StoredFaxes& record)
        : settings_(settings), script_(std::move(script)), inbox_(std::move(inbox)), record_(record) {}

    std::string source() const override { return kEfaxSource; }

    // Gives the first fax the record does not hold, and waits for a call only when there is none.
    // The same fax comes back at each call until it is recorded, so the caller must record it
    // before asking for another.
    NextFax next(const std::string& name) override {
        NextFax next;
        std::vector<EfaxReceived> faxes = notStored(inbox_, record_);
        if (faxes.empty()) {
            // Nothing received yet: answer the next call.
            const std::string stamp = "fax-" + timestamp("%Y%m%d-%H%M%S");
            // A second call within the same second would otherwise write over the first one's
            // pages: when fax-20270105-035333.001 exists, the base becomes fax-20270105-035333-2,
            // then -3. An error from exists() counts as not there and ends the search.
            std::string callBase = stamp;
            std::error_code ec;
            for (int n = 2; fs::exists(inbox_ + "/" + callBase + ".001", ec); ++n) {
                callBase = stamp + "-" + std::to_string(n);
            }
            // A copy, so that the next call starts again from the plain settings without this
            // call's "receive" and base name.
            std::vector<std::string> argv = script_;
            argv.push_back("receive");
            argv.push_back(callBase);
            say("Waiting for a fax call on " + printable(efaxSetting(settings_, EfaxSetting::Device)) + " for " +
                printable(name) + ".");
            if (keys_.available()) say("Press any key to stop waiting.");
            bool stopped = false;
            ScriptLogs logs(inbox_, "receive");
            const std::time_t began = std::time(nullptr);
            const std::optional<ProcessResult> run = runScript(argv, inbox_, &keys_, logs, stopped);
            // Set for the ways out that bring no fax; they are taken back below once there is one.
            // A new early return in between therefore ends the run as failed unless it says
            // otherwise.
            next.endRun = true;
            next.failed = true;
            // Counts from the start of the script, so the wait for the ring is in it as well as
            // the call.
            next.seconds = static_cast<long>(std::time(nullptr) - began);
            if (!run) {
                next.result = kResultFailed;
                next.reason = "the fax script did not start";
                return next;
            }
            // The pages in the inbox decide, not the script's exit status: a call that broke off
            // or was interrupted after a page still yields its fax.
            faxes = notStored(inbox_, record_);
            if (faxes.empty()) {
                if (interrupted()) {
                    say("Interrupted; no fax received for " + printable(name) + ".");
                } else if (stopped) {
                    say("Stopped waiting; no fax received for " + printable(name) + ".");
                } else {
                    say("No fax received for " + printable(name) + ".");
                }
                // A call that failed keeps its logs; one stopped keeps those
                // the script named.
                const bool failedCall = !interrupted() && !stopped;
                for (const std::string& line : logs.keep(failedCall, failedCall)) say(line);
                // Stopping by a key ends the run but is no failure, and its result and reason stay
                // as they were.
                next.failed = !stopped;
                if (interrupted()) {
                    next.result = kResultInterrupted;
                    next.reason = "interrupted while waiting for a fax";
                } else if (failedCall) {
                    next.result = kResultFailed;
                    next.reason = noFaxReason(logs, *run);
                }
                next.files = logs.keptFiles();
                return next;
            }
            const bool clean = efaxSucceeded(run->output);
            if (!clean) {
                say("efax reported errors in the call; the pages that came are kept.");
                // Nothing unrecorded was in the inbox before the call, so all that is listed now
                // is taken to be from it and gets the same mark. The mark is kept by id because
                // describe() and incomplete() are asked later, without the run's output.
                for (const EfaxReceived& fax : faxes) cutShort_[fax.base] = lastPageSequel(run->output);
            }
            for (const std::string& line : logs.keep(!clean, false)) say(line);
            const std::string station = remoteStation(run->output);
            for (const EfaxReceived& fax : faxes) stations_[fax.base] = station;
        }
        next.endRun = false;
        next.failed = false;
        // One fax at a time; any others stay in the inbox and are found by the next call of
        // next().
        next.fax = waitingFax(faxes.front());
        // A fax that came before this run has no entry, so its sender stays empty.
        if (const auto station = stations_.find(next.fax->id); station != stations_.end()) {
            next.fax->sender = station->second;
            next.fax->senderName = stationNameInBook(station->second);
        }
        return next;
    }

    bool store(const WaitingFax& fax, const std::string& name, std::string& error) override {
        return storePages(fax.files, name, error);
    }

    // A call that ended with errors: whether it ended before the sender's
    // last page is what the sender said after the last page that came.
    std::string describe(const WaitingFax& fax) const override {
        // With no entry in cutShort_ the fax is described plainly: it came in a call without
        // errors or before this run. Otherwise the sequel chooses the words, and Unheard leaves
        // the switch for the cautious text at the end.
        const std::string pages = pagesText(fax.files.size());
        const std::string from = fax.sender.empty() ? "" : " from " + printable(withName(fax.senderName, fax.sender));
        const auto cut = cutShort_.find(fax.id);
        if (cut == cutShort_.end()) return "a fax of " + pages + from;
        switch (cut->second) {
        case PageSequel::More:
            return "an incomplete fax of " + pages + from + " (the sender announced more than " + pages +
                   "; the call ended before the rest came)";
        case PageSequel::End:
            return "a fax of " + pages + from + " (all the sender sent; the errors came after)";
        case PageSequel::Unheard:
            break;
        }
        return "a fax of " + pages + from +
               " that may be incomplete (the call ended with errors before the sender said whether more pages "
               "were to follow)";
    }
    std::string incomplete(const WaitingFax& fax) const override {
        // End counts as complete, since the errors came after the sender's last page. The cases
        // must agree with those in describe(), or the user would be told two different things
        // about one fax.
        const auto cut = cutShort_.find(fax.id);
        if (cut == cutShort_.end() || cut->second == PageSequel::End) return {};
        return cut->second == PageSequel::More
                   ? "the sender announced more pages; the call ended before the rest came"
                   : "the call ended with errors before the sender said whether more pages were to follow";
    }
    std::string stays() const override { return "in " + inbox_; }
    std::string waitsWhere() const override { return ""; }
    // Counted afresh, so a fax recorded since the last next() is no longer in the number.
    std::size_t stillWaiting() override { return notStored(inbox_, record_).size(); }

private:
    FaxSettings settings_;
    std::vector<std::string> script_;
    std::string inbox_;
    const StoredFaxes& record_;
    KeyWatch keys_;
    std::map<std::string, PageSequel> cutShort_;
    std::map<std::string, std::string> stations_;  // the calling station of this run's call
};

// Holds its own copy of the settings and builds the script's words anew for each send and each
// receiving, after checking the script and settings again, so neither relies on usable() having
// been called.
class EfaxLine : public FaxLine {
public:
    explicit EfaxLine(const FaxSettings& settings) : settings_(settings) {}

    bool dials() const override { return true; }

    // The speed efax.options sets; efax asks the modem otherwise.
    LineSpeed speed() const override {
        // A speed that is set fills both of LineSpeed's values; without one they keep their
        // defaults.
        if (const std::optional<int> set = efaxSendSpeed(efaxSetting(settings_, EfaxSetting::Options)))
            return {*set, *set};
        return {};
    }

    bool usable() override {
        if (!checkScript()) return false;
        // The words are collected only for their checks and then dropped; a problem has been told
        // to the user by the time false is returned.
        std::vector<std::string> argv;
        return collectSettings(settings_, argv);
    }

    // Runs the script once, which makes its own retries, and sorts out how it ended. result.end is
    // set just for a sent and an interrupted fax; the other ways out keep its default and explain
    // themselves in reason and problem. The reason is filled in before a step that can fail, so an
    // early return already carries it.
    SendResult send(const Outgoing& fax) override {
        SendResult result;
        result.number = fax.number;
        result.label = fax.label;
        const EfaxNumber dial = efaxNumber(fax.number);
        std::vector<std::string> argv = {"fax"};
        result.reason = "the efax line could not be used";
        if (!checkScript() || !collectSettings(settings_, argv)) return result;
        // After the user's own options, so that what the number needs wins over them.
        for (const std::string& word : dial.settings) argv.push_back(assignmentWord(word));
        // The script's own resolution flag, as the pages are made.
        argv.push_back(fineResolution(settings_) ? "-h" : "-l");
        argv.push_back("send");
        argv.push_back(dial.number);
        // The script runs in this one directory and gets bare file names, so the pages of all the
        // documents must lie together in it; `dir` ends up as that of the last page.
        std::string dir;
        std::vector<std::string> leaves;
        for (const PreparedDocument& document : fax.pages->documents) {
            for (const std::string& page : document.pages) {
                // Plain names in the pages' own directory: the script splits
                // and globs what it is given.
                dir = fs::path(page).parent_path().string();
                leaves.push_back(fs::path(page).filename().string());
            }
        }
        argv.insert(argv.end(), leaves.begin(), leaves.end());

        say("Sending to " + printable(fax.label.empty() ? fax.number : fax.label) + " with efax on " +
            printable(efaxSetting(settings_, EfaxSetting::Device)) + "...");
        bool stopped = false;
        // The callbacks below hold these objects and `result` by reference, so they have to be
        // declared here, outside the callbacks, and last until runScript returns.
        ScriptLogs logs(dir, "send");
        KeyWatch keys;
        SendTries tries(settings_, leaves, keys.available());
        // The called station gives its identity before the first page: a
        // wrong one ends the call there.
        bool identified = false;
        const auto wrongStation = [&](const std::string& line) {
            // The capabilities come after the identity: without one before
            // them, the station gave none.
            if (line.find("dialing") != std::string::npos) identified = false;  // a call of its own
            // An example: after "dialing", a "received DIS" with no "remote ID ->" line before it
            // means the station gave no identity, and the empty one is compared. With the identity
            // line first, the DIS line is passed over.
            const bool none = !identified && line.find("received DIS") != std::string::npos;
            if (line.find("remote ID ->") == std::string::npos && !none) return false;
            // Set also when no identity was given, so a repeated DIS in the same call is not
            // judged a second time.
            identified = true;
            // Noted before the test for an expected station, so the result names the station even
            // when nothing is compared.
            result.station = none ? std::string() : remoteStation(line);
            if (fax.expectedStation.empty()) return false;
            // Only a clear Different ends the call; any other outcome of the comparison lets it go
            // on.
            result.wrongStation =
                compareStations(fax.expectedStation, result.station, fax.strictStation) == StationMatch::Different;
            if (result.wrongStation) say("Wrong station: ending the call before the first page...");
            return result.wrongStation;
        };
        std::string said;  // efax's lines, for the call's own time
        const ModemWatch watch{[&](const std::string& line) {
                                   said += line + '\n';
                                   tries.onLine(line, logs);
                               },
                               [&] { return tries.waitingToRetry(); }, wrongStation,
                               [&](const std::string& line) { return tries.progress(line); }};
        const std::optional<ProcessResult> run = runScript(argv, dir, &keys, logs, stopped, watch);
        result.reason = "the fax script did not start";
        if (!run) return result;
        // The script's run may span several tries and the waits between them, so the call's time
        // is read from efax's own lines and left at its default when they do not give it.
        if (const std::optional<EfaxCall> call = efaxCallTime(said, std::time(nullptr))) {
            result.callBegan = call->began;
            result.callSeconds = call->seconds;
        }
        // Asked before the other endings, because a call ended on purpose also looks like a failed
        // run and would be reported as one.
        if (result.wrongStation) {
            const std::string words = wrongStationWords(result.station, fax.expectedStation);
            result.problem = "Not sent: the call to " + printable(fax.label.empty() ? fax.number : fax.label) +
                             " was " + words + "; FAX ended it before the first page.";
            result.reason = "wrong station: " + words;
            result.told = logs.keep(true, false);
            return result;
        }
        if (stopped) {
            // With pages 1 and 2 gone on the first call, the message reads "Stopped waiting for
            // try 2; the recipient has pages 1, 2 already."
            const std::string went = tries.summary(false);
            result.problem =
                "Stopped waiting for try " + std::to_string(tries.call()) + (went.empty() ? "" : "; " + went) + ".";
            result.told = logs.keep(true, false);
            result.reason =
                "stopped before try " + std::to_string(tries.call()) + ", after: " + printable(tries.reason());
            return result;
        }
        if (interrupted()) {
            result.end = SendEnd::Interrupted;
            result.reason = "interrupted during the call";
            // The script's own lines above already say how the call ended.
            result.told = logs.keep(true, false);
            return result;
        }
        // Both are needed: efax's output must report success and the script must end with status
        // 0. The reason, which still holds the words for a script that did not start, is then
        // cleared.
        if (efaxSucceeded(run->output) && run->exitCode == 0) {
            result.end = SendEnd::Sent;
            result.reason.clear();
            result.pages = fax.pages->pageCount();
            result.calls = tries.summary(true);
            return result;
        }
        const std::string went = tries.summary(false);
        result.problem = "The fax was not sent" + (went.empty() ? std::string() : "; " + went) + ".";
        result.told = logs.keep(true, true);
        result.reason = logs.lastReason().empty() ? "efax did not report the fax sent" : logs.callReason();
        return result;
    }

    std::string journalName() const override { return "efax " + efaxSetting(settings_, EfaxSetting::Device); }

    // An unreadable record gives nullopt with `error`, which differs from an empty list: without
    // the record, faxes already stored could not be told from new ones.
    std::optional<std::vector<WaitingFax>> waiting(std::string& error) override {
        StoredFaxes record(storedFaxesPath());
        if (!record.load(error)) return std::nullopt;
        std::vector<WaitingFax> rows;
        for (const EfaxReceived& fax : notStored(efaxReceiveDirectory().string(), record)) {
            rows.push_back(waitingFax(fax));
        }
        return rows;
    }

    std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes& record) override {
        // collectSettings puts the device right after "fax", so the answer setting goes in at
        // index 2: fax, DEV=..., RXINIT=..., then the rest. Were the device no longer first, that
        // index would have to change too.
        std::vector<std::string> script = {"fax"};
        if (!checkScript() || !collectSettings(settings_, script)) return nullptr;
        // Ours first: a user's own RXINIT wins.
        script.insert(script.begin() + 2, assignmentWord(kAnswerSetting));
        const std::string inbox = efaxReceiveDirectory().string();
        std::error_code ec;
        // The script runs in this directory, so it must exist beforehand; one already there is no
        // error.
        fs::create_directories(inbox, ec);
        if (ec) {
            say("Cannot make the receive directory " + printable(inbox) + ": " + ec.message() + ".");
            return nullptr;
        }
        // `record` goes on by reference, so the caller has to keep it for as long as it uses the
        // returned object.
        return std::make_unique<ModemFaxes>(settings_, std::move(script), inbox, record);
    }

private:
    FaxSettings settings_;
};

}  // namespace

std::unique_ptr<FaxLine> makeEfaxLine(const FaxSettings& settings) { return std::make_unique<EfaxLine>(settings); }

}  // namespace vestral::fax
