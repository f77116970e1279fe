#include "fax/lines/efax_line.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Auto-answer on the first ring and wait for the modem's CONNECT.
constexpr const char* kAnswerSetting = "RXINIT=\"-jS0=1 -w\"";
constexpr const char* kEfaxSource = "efax";
constexpr std::size_t kLogLimit = 4 * 1024 * 1024;

bool checkScript() {
    if (findProgram("fax")) return true;
    say("efax's fax script is not installed (apt-get install efax).");
    return false;
}

bool collectSettings(const FaxSettings& settings, std::vector<std::string>& argv) {
    const std::string device = efaxDeviceSetting(settings.efaxDevice);
    if (device.empty()) {
        say("The modem device \"" + printable(settings.efaxDevice) + "\" is not usable; correct it with FAX options.");
        return false;
    }
    if (const std::string problem = efaxDeviceProblem(settings.efaxDevice); !problem.empty()) {
        say("The modem device \"" + printable(settings.efaxDevice) + "\" " + problem +
            "; correct it with FAX options.");
        return false;
    }
    argv.push_back("DEV=" + device);
    for (const auto& [what, value] : {std::pair<const char*, const std::string*>{"number", &settings.efaxFrom},
                                      {"name", &settings.efaxName},
                                      {"class", &settings.efaxClass}}) {
        if (const std::string problem = efaxIdentityProblem(what, *value); !problem.empty()) {
            say(problem + " Correct it with FAX options.");
            return false;
        }
    }
    // The fields first: a word of the user's own in efax.options wins.
    const std::vector<std::string> identity = efaxIdentitySettings(settings);
    argv.insert(argv.end(), identity.begin(), identity.end());
    for (std::string& word : splitWords(settings.efaxOptions, true)) {
        if (const std::string problem = efaxOptionProblem(word); !problem.empty()) {
            say("The efax option \"" + printable(word) + "\" " + problem + "; correct it with FAX options.");
            return false;
        }
        argv.push_back(std::move(word));
    }
    return true;
}

// Starts the fax script in `dir` and copies its output to the screen as it
// comes; nothing when it cannot be started (said on the screen).
std::optional<ProcessResult> runScript(const std::vector<std::string>& argv, const std::string& dir, KeyWatch* keys,
                                       bool& stopped) {
    Child child;
    std::string error;
    if (!child.start(argv, dir, error)) {
        say("Cannot start the fax script: " + printable(error));
        return std::nullopt;
    }
    std::string pending;
    for (;;) {
        if (keys != nullptr && keys->available()) {
            const KeyWatch::Event event = keys->wait(-1, child.outputFd());
            if (event == KeyWatch::Event::Key) {
                stopped = true;
                child.terminate();
                break;
            }
        }
        std::string got;
        const bool more = child.readSome(got);
        pending += got;
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            say("  " + printable(pending.substr(0, newline)));
            pending.erase(0, newline + 1);
        }
        if (!more) break;
    }
    if (!pending.empty()) say("  " + printable(pending));
    return child.wait();
}

// The script's log lives in its working directory and goes with it: kept
// in the state directory. What to tell: the lines that say why, and where
// the whole log is.
std::vector<std::string> keepLogs(const std::string& dir, const std::string& what, bool showReasons = true) {
    std::vector<std::string> told;
    for (const std::string& log : filesEndingWith(dir, ".efax.log")) {
        std::string bytes;
        std::string error;
        if (!readRegularFile(log, kLogLimit, bytes, error)) continue;
        if (showReasons) {
            for (const std::string& line : efaxReasonLines(bytes)) told.push_back("  " + printable(line));
        }
        const fs::path kept = stateDirectory() / ("efax-" + what + "-" + timestamp("%Y%m%d-%H%M%S") + ".log");
        std::error_code ec;
        fs::create_directories(kept.parent_path(), ec);
        if (copyIntoNew(log, kept.string(), error)) {
            told.push_back("The whole log is in " + printable(kept.string()) + ".");
        } else {
            told.push_back("Cannot keep the log " + printable(kept.string()) + ": " + printable(error));
        }
        fs::remove(log, ec);
    }
    return told;
}

// The received pages (one file each) as one new file under the user's name.
bool storePages(const std::vector<std::string>& pages, const std::string& target, std::string& error) {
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
    const std::string joined = scratch.path() + "/joined.tif";
    if (!joinPages(pages, joined, error)) return false;
    return copyIntoNew(joined, target, error);
}

std::string pagesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

void removeLogs(const std::string& dir) {
    std::error_code ec;
    for (const std::string& log : filesEndingWith(dir, ".efax.log")) fs::remove(log, ec);
}

// The faxes efax received into `inbox` that `record` does not hold.
std::vector<EfaxReceived> notStored(const std::string& inbox, const StoredFaxes& record) {
    std::vector<EfaxReceived> left;
    for (EfaxReceived& fax : listEfaxReceived(inbox)) {
        if (!record.contains(kEfaxSource, fax.base)) left.push_back(std::move(fax));
    }
    return left;
}

WaitingFax waitingFax(const EfaxReceived& fax) {
    return {fax.base, efaxCallTime(fax.base), std::to_string(fax.pages.size()), "", fax.pages};
}

// The modem's received faxes for one run of R: those that came before
// first, then a call answered for each name left.
class ModemFaxes : public ReceivedFaxes {
public:
    ModemFaxes(const FaxSettings& settings, std::vector<std::string> script, std::string inbox,
               const StoredFaxes& record)
        : settings_(settings), script_(std::move(script)), inbox_(std::move(inbox)), record_(record) {}

    std::string source() const override { return kEfaxSource; }

    NextFax next(const std::string& name) override {
        NextFax next;
        std::vector<EfaxReceived> faxes = notStored(inbox_, record_);
        if (faxes.empty()) {
            // Nothing received yet: answer the next call.
            const std::string stamp = "fax-" + timestamp("%Y%m%d-%H%M%S");
            std::string callBase = stamp;
            std::error_code ec;
            for (int n = 2; fs::exists(inbox_ + "/" + callBase + ".001", ec); ++n) {
                callBase = stamp + "-" + std::to_string(n);
            }
            std::vector<std::string> argv = script_;
            argv.push_back("receive");
            argv.push_back(callBase);
            say("Waiting for a fax call on " + printable(settings_.efaxDevice) + " for " + printable(name) + ".");
            if (keys_.available()) say("Press any key to stop waiting.");
            bool stopped = false;
            const std::optional<ProcessResult> run = runScript(argv, inbox_, &keys_, stopped);
            next.endRun = true;
            next.failed = true;
            if (!run) return next;
            faxes = notStored(inbox_, record_);
            if (faxes.empty()) {
                if (interrupted()) {
                    say("Interrupted; no fax received for " + printable(name) + ".");
                } else if (stopped) {
                    say("Stopped waiting; no fax received for " + printable(name) + ".");
                } else {
                    say("No fax received for " + printable(name) + ".");
                    for (const std::string& line : keepLogs(inbox_, "receive")) say(line);
                }
                removeLogs(inbox_);
                next.failed = !stopped;
                return next;
            }
            if (!efaxSucceeded(run->output)) say("efax reported errors in the call; the pages that came are kept.");
            removeLogs(inbox_);
        }
        next.endRun = false;
        next.failed = false;
        next.fax = waitingFax(faxes.front());
        return next;
    }

    bool store(const WaitingFax& fax, const std::string& name, std::string& error) override {
        return storePages(fax.files, name, error);
    }

    std::string describe(const WaitingFax& fax) const override { return "a fax of " + pagesText(fax.files.size()); }
    std::string stays() const override { return "in " + inbox_; }
    std::string waitsWhere() const override { return ""; }
    std::size_t stillWaiting() override { return notStored(inbox_, record_).size(); }

private:
    FaxSettings settings_;
    std::vector<std::string> script_;
    std::string inbox_;
    const StoredFaxes& record_;
    KeyWatch keys_;
};

class EfaxLine : public FaxLine {
public:
    explicit EfaxLine(const FaxSettings& settings) : settings_(settings) {}

    bool dials() const override { return true; }

    bool usable() override {
        if (!checkScript()) return false;
        std::vector<std::string> argv;
        return collectSettings(settings_, argv);
    }

    SendResult send(const Outgoing& fax) override {
        SendResult result;
        result.number = fax.number;
        result.label = fax.label;
        const EfaxNumber dial = efaxNumber(fax.number);
        std::vector<std::string> argv = {"fax"};
        if (!checkScript() || !collectSettings(settings_, argv)) {
            result.reason = "the efax line cannot be used";
            return result;
        }
        argv.insert(argv.end(), dial.settings.begin(), dial.settings.end());
        // The script's own resolution flag, as the pages are made.
        argv.push_back(fineResolution(settings_) ? "-h" : "-l");
        argv.push_back("send");
        argv.push_back(dial.number);
        std::string dir;
        for (const PreparedDocument& document : fax.pages->documents) {
            for (const std::string& page : document.pages) {
                // Plain names in the pages' own directory: the script splits
                // and globs what it is given.
                dir = fs::path(page).parent_path().string();
                argv.push_back(fs::path(page).filename().string());
            }
        }

        say("Sending to " + printable(fax.label.empty() ? fax.number : fax.label) + " with efax on " +
            printable(settings_.efaxDevice) + "...");
        bool stopped = false;
        const std::optional<ProcessResult> run = runScript(argv, dir, nullptr, stopped);
        if (!run) {
            result.reason = "the fax script could not be started";
            return result;
        }
        if (interrupted()) {
            result.end = SendEnd::Interrupted;
            result.reason = "interrupted during the call";
            // The script's own lines above already say how the call ended.
            result.told = keepLogs(dir, "send", false);
            return result;
        }
        if (efaxSucceeded(run->output) && run->exitCode == 0) {
            result.end = SendEnd::Sent;
            result.pages = fax.pages->pageCount();
            return result;
        }
        result.problem = "The fax was not sent.";
        result.told = keepLogs(dir, "send");
        // The reason lines (indented) before the log's place, for the journal.
        for (const std::string& line : result.told) {
            if (line.rfind("  ", 0) == 0) result.reason += (result.reason.empty() ? "" : "; ") + line.substr(2);
        }
        if (result.reason.empty()) result.reason = "efax failed (exit status " + std::to_string(run->exitCode) + ")";
        return result;
    }

    std::string journalName() const override { return "efax " + settings_.efaxDevice; }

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
        std::vector<std::string> script = {"fax"};
        if (!checkScript() || !collectSettings(settings_, script)) return nullptr;
        // Ours first: a user's own RXINIT wins.
        script.insert(script.begin() + 2, kAnswerSetting);
        const std::string inbox = efaxReceiveDirectory().string();
        std::error_code ec;
        fs::create_directories(inbox, ec);
        if (ec) {
            say("Cannot make the receive directory " + printable(inbox) + ": " + ec.message() + ".");
            return nullptr;
        }
        return std::make_unique<ModemFaxes>(settings_, std::move(script), inbox, record);
    }

private:
    FaxSettings settings_;
};

}  // namespace

std::unique_ptr<FaxLine> makeEfaxLine(const FaxSettings& settings) { return std::make_unique<EfaxLine>(settings); }

}  // namespace vestral::fax
