/*
 * Runs efax's external `fax` script as a child process to send prepared pages over a modem and to
 * answer calls. Settings are checked first and turned into NAME=value words placed before the
 * script's command, because the script would act on stray characters in them. The script's output
 * is echoed line by line and later searched for efax's closing status, while its log files supply
 * the reasons for a failure. Received pages stay in an inbox directory, and a record of base names
 * already stored decides which faxes still wait. That record must be loaded before the inbox is
 * compared with it, and a fax is added only once its pages are stored.
 */
#include "fax/efax_backend.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "fax/documents.hpp"
#include "fax/fetched_record.hpp"
#include "fax/journal.hpp"
#include "fax/process.hpp"
#include "fax/report.hpp"
#include "fax/safe_files.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Auto-answer on the first ring and wait for the modem's CONNECT.
constexpr const char* kAnswerSetting = "RXINIT=\"-jS0=1 -w\"";
// The source under which base names go into the fetched record; lookups and additions must use the
// same one, or stored faxes would show up as waiting again.
constexpr const char* kEfaxSource = "efax";
constexpr std::size_t kLogLimit = 4 * 1024 * 1024;

// Data the script documents for the modem, the line and the header; the
// command settings (GS, NICE, NOTIFY, TSTAMP, LOOKUP, ...) are left out.
constexpr std::string_view kOptionNames[] = {
    "FROM",       "NAME",       "PAGE",        "RES",         "LOCK",  "INIT",    "RESET",
    "SPKR",       "CLASSINIT",  "FCINIT",      "TXCAP",       "RXCAP", "RXINIT",  "TXINIT",
    "DIALPREFIX", "DIALSUFFIX", "BUSYRETRIES", "FAILRETRIES", "VERB",  "VERBLOG", "ANSRINGS",
};

// A list of what is allowed, so a character nobody thought of is refused: `$`, `;`, a backquote, a
// quote or a lone backslash all fail. A blank passes only inside double quotes. The cast matters
// because std::isalnum is undefined for negative char values.
bool safeValueChar(char c, bool quoted) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    if (quoted && c == ' ') return true;
    return std::string_view("+-.,:/=_@%&#*^~").find(c) != std::string_view::npos;
}

bool checkScript() {
    if (findProgram("fax")) return true;
    say("efax's fax script is not installed (apt-get install efax).");
    return false;
}

// Appends to argv in a fixed order: DEV=, the identity fields, then the user's own words. It stops
// at the first problem after saying it, so on false argv may already hold some words and must not
// be run.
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
    // Must be the first word added, and a single one: receiveWithEfax inserts its answer setting
    // at index 2, directly behind "fax" and this.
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
    // Holds the text after the last newline, since a read can end in the middle of a line. With
    // "ab\ncd" read, "ab" is shown and "cd" waits for the rest.
    std::string pending;
    for (;;) {
        if (keys != nullptr && keys->available()) {
            // Waits on the keyboard and the script's output together, so a key can end the wait
            // while the script is silent. Without a usable KeyWatch the loop goes straight to
            // reading.
            const KeyWatch::Event event = keys->wait(-1, child.outputFd());
            if (event == KeyWatch::Event::Key) {
                stopped = true;
                child.terminate();
                break;
            }
        }
        std::string got;
        // The end of output is acted on only after the text that came with this read has been
        // shown.
        const bool more = child.readSome(got);
        pending += got;
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            say("  " + printable(pending.substr(0, newline)));
            pending.erase(0, newline + 1);
        }
        if (!more) break;
    }
    // The script's last line may lack a newline; this also shows what was pending when a key
    // stopped the call.
    if (!pending.empty()) say("  " + printable(pending));
    return child.wait();
}

// Gives paths including `dir`, sorted by name because directory order is unspecified. An empty
// suffix matches every entry, and entries are not checked for being regular files. A directory
// that cannot be opened gives an empty list, not an error.
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test comes first because the subtraction is unsigned and would wrap for a name
        // shorter than the suffix.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The script's log lives in its working directory and goes with it: kept
// in the state directory, with the lines that tell why shown here.
// Returns the reason lines joined, for the journal.
std::string keepLogs(const std::string& dir, const std::string& what, bool showReasons = true) {
    std::string reasons;
    for (const std::string& log : filesEndingWith(dir, ".efax.log")) {
        std::string bytes;
        std::string error;
        // A log that cannot be read is passed over and stays where it is.
        if (!readRegularFile(log, kLogLimit, bytes, error)) continue;
        for (const std::string& line : efaxReasonLines(bytes)) {
            if (showReasons) say("  " + printable(line));
            reasons += (reasons.empty() ? "" : "; ") + line;
        }
        const fs::path kept = stateDirectory() / ("efax-" + what + "-" + timestamp("%Y%m%d-%H%M%S") + ".log");
        // The result of making the directory is not looked at: if it failed, the copy below fails
        // too and gives the reason.
        std::error_code ec;
        fs::create_directories(kept.parent_path(), ec);
        if (copyIntoNew(log, kept.string(), error)) {
            say("The whole log is in " + printable(kept.string()) + ".");
        } else {
            say("Cannot keep the log " + printable(kept.string()) + ": " + printable(error));
        }
        fs::remove(log, ec);
    }
    return reasons;
}

bool digitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The received pages (one file each) as one new file under the user's name.
bool storePages(const std::vector<std::string>& pages, const std::string& target, std::string& error) {
    // A single page needs no joining, so tiffcp is required only for faxes of several pages.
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
    // Joined in the scratch directory first, so nothing appears under the user's name if joining
    // fails. `scratch` must live until the copy is done.
    const std::string joined = scratch.path() + "/joined.tif";
    if (!joinPages(pages, joined, error)) return false;
    return copyIntoNew(joined, target, error);
}

std::string pagesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

}  // namespace

// Takes the leading W and P marks off and turns a P into a pulse dialling prefix: "WP5550100"
// gives the number "5550100" and the setting DIALPREFIX=P. Marks further on in the number are left
// in place.
EfaxNumber efaxNumber(std::string_view cleaned) {
    EfaxNumber result;
    std::size_t i = 0;
    bool pulse = false;
    while (i < cleaned.size() && (cleaned[i] == 'W' || cleaned[i] == 'P')) {
        if (cleaned[i] == 'P') pulse = true;
        ++i;
    }
    result.number = std::string(cleaned.substr(i));
    if (pulse) result.settings.push_back("DIALPREFIX=P");
    return result;
}

// Gives the device relative to /dev, or an empty string when it is unusable. "/dev/ttyS0" becomes
// "ttyS0", "ttyS0" stays, and "/opt/modem" becomes "../../opt/modem", which from /dev leads back
// to the root. "/dev/" alone leaves nothing and so counts as unusable.
std::string efaxDeviceSetting(std::string_view device) {
    if (device.empty()) return {};
    const bool safe = std::all_of(device.begin(), device.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-';
    });
    if (!safe) return {};
    if (device.rfind("/dev/", 0) == 0) return std::string(device.substr(5));
    if (device[0] == '/') return "../.." + std::string(device);
    return std::string(device);
}

// Returns the end of a sentence that the caller starts with the device's name, or an empty string
// when there is no problem. stat follows symbolic links, so a link to a modem is accepted.
std::string efaxDeviceProblem(const std::string& device) {
    if (efaxDeviceSetting(device).empty()) return "is not a device name";
    // The first character exists: an empty device was turned away by the check above.
    const std::string path = device[0] == '/' ? device : "/dev/" + device;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "does not exist" : std::string("cannot be checked: ") + std::strerror(errno);
    }
    if (!S_ISCHR(st.st_mode)) return "is not a character device (a modem is one)";
    return {};
}

// Returns a phrase to follow the quoted option, or an empty string if the word may be passed on.
// The first '=' ends the name; later ones belong to the value, and an empty value is accepted.
std::string efaxOptionProblem(std::string_view word) {
    const auto equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0) return "is not of the form NAME=value";
    const std::string_view name = word.substr(0, equals);
    if (std::find(std::begin(kOptionNames), std::end(kOptionNames), name) == std::end(kOptionNames)) {
        return "is not an efax setting FAX passes on (FAX --help lists them)";
    }
    std::string_view value = word.substr(equals + 1);
    bool quoted = false;
    if (!value.empty() && value.front() == '"') {
        // A lone quote is both the first and the last character, so the length has to be tested as
        // well.
        if (value.size() < 2 || value.back() != '"') return "has a double quote that is not closed";
        value = value.substr(1, value.size() - 2);
        quoted = true;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash before a letter or digit is a modem command (\Q4).
        if (quoted && c == '\\' && i + 1 < value.size() && std::isalnum(static_cast<unsigned char>(value[i + 1]))) {
            // Skips the letter or digit behind the backslash; in \Q4 the loop goes on with the 4.
            // A backslash before anything else, or at the end of the value, falls through to the
            // check below and is refused, so it cannot escape the closing quote.
            ++i;
            continue;
        }
        if (!safeValueChar(c, quoted)) {
            return std::string("holds '") + (c == ' ' ? std::string("a blank") : printable(std::string(1, c))) +
                   "', which the efax script would act on" + (c == ' ' ? " (put the value in double quotes)" : "");
        }
    }
    return {};
}

// Unlike the two functions above, this returns a whole sentence. An empty value is fine for each
// field, as efaxIdentitySettings then adds no word for it.
std::string efaxIdentityProblem(std::string_view what, const std::string& value) {
    if (value.empty()) return {};
    if (what == "number") {
        // The limit of 20 counts blanks and plus signs too: "+1 212 555 0100" uses 15.
        const bool ok = value.size() <= 20 && std::all_of(value.begin(), value.end(), [](char c) {
                            return (c >= '0' && c <= '9') || c == ' ' || c == '+';
                        });
        return ok ? std::string() : "The station number is digits, blanks and +, such as +1 212 555 0100.";
    }
    if (what == "class") {
        return value == "1" || value == "2" || value == "2.0" ? std::string()
                                                              : "The modem class is 1, 2 or 2.0 (or empty).";
    }
    // The name is put to the same test as a quoted option. Cutting at the first comma drops the
    // advice about the script: "holds '$', which the efax script would act on" becomes "The
    // station name holds '$'."
    const std::string problem = efaxOptionProblem("NAME=\"" + value + "\"");
    return problem.empty() ? problem : "The station name " + problem.substr(0, problem.find(',')) + ".";
}

// An empty class adds no CLASSINIT and leaves the script's choice alone, whereas class 2 passes an
// explicitly empty value. The double quotes are part of the words, so a blank in a number or name
// stays within its value.
std::vector<std::string> efaxIdentitySettings(const FaxSettings& settings) {
    std::vector<std::string> words;
    if (!settings.efaxFrom.empty()) words.push_back("FROM=\"" + settings.efaxFrom + "\"");
    if (!settings.efaxName.empty()) words.push_back("NAME=\"" + settings.efaxName + "\"");
    if (settings.efaxClass == "1") words.push_back("CLASSINIT=-o1");
    if (settings.efaxClass == "2") words.push_back("CLASSINIT=");
    if (settings.efaxClass == "2.0") words.push_back("CLASSINIT=-o0");
    return words;
}

bool efaxSucceeded(std::string_view output) {
    // Each run of efax ends with "done, returning N (...)"; only the last counts.
    const auto at = output.rfind("returning ");
    // Eleven characters are the ten of "returning " and the first digit of the code. Output cut
    // off before that digit, or without any such line, counts as failure.
    return at != std::string_view::npos && output.substr(at, 11) == "returning 0";
}

// Picks the log lines that contain a telltale word, drops repeats and keeps at most the last
// `count` in log order. With seven different lines and a count of 3, the fifth to the seventh
// remain.
std::vector<std::string> efaxReasonLines(std::string_view log, std::size_t count) {
    static constexpr std::string_view kSigns[] = {
        "BUSY",      "NO CARRIER", "NO ANSWER", "NO DIAL",    "ERROR",    "Error",       "error",
        "failed",    "can't",      "cannot",    "timed out",  "time-out", "no response", "not respond",
        "returning", "Busy",       "busy",      "disconnect", "DCN",
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        std::string line(log.substr(start, end - start));
        start = end + 1;
        // Without this, the same message ending once in CRLF and once in LF would not be seen as a
        // repeat.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Has to precede the search for signs, because "returning" is one of them and a successful
        // end would otherwise be listed as a reason.
        if (line.find("returning 0") != std::string::npos) continue;
        const bool telling = std::any_of(std::begin(kSigns), std::end(kSigns),
                                         [&](std::string_view sign) { return line.find(sign) != std::string::npos; });
        if (!telling || std::find(lines.begin(), lines.end(), line) != lines.end()) continue;
        lines.push_back(line);
    }
    // The last ones are the call's end: what finally went wrong.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

// Groups page files named base.NNN into faxes: fax-A.001, fax-A.002 and fax-B.001 give two faxes,
// with two pages and one.
std::vector<EfaxReceived> listEfaxReceived(const std::string& dir) {
    std::vector<EfaxReceived> faxes;
    for (const std::string& file : filesEndingWith(dir, "")) {
        const std::string leaf = fs::path(file).filename().string();
        const auto dot = leaf.rfind('.');
        // Four is the dot and three digits. A name that starts with its only dot has no base and
        // is skipped, as are logs and other files.
        if (dot == std::string::npos || dot == 0 || leaf.size() - dot != 4 || !digitsOnly(leaf.substr(dot + 1))) {
            continue;
        }
        struct stat st {};
        // lstat does not follow links, so a symbolic link in the inbox is never taken for a page.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string base = leaf.substr(0, dot);
        // Comparing with the last fax alone is enough because the list is sorted, which puts a
        // call's pages side by side and in page order.
        if (faxes.empty() || faxes.back().base != base) faxes.push_back({base, {}});
        faxes.back().pages.push_back(file);
    }
    // Base names are the time of the call (fax-YYYYmmdd-HHMMSS): sorted already.
    return faxes;
}

// An empty result can mean that nothing waits or that the record could not be loaded; `error` is
// there for the second case.
std::vector<EfaxReceived> waitingFromEfax(std::string& error) {
    FetchedRecord record(fetchedRecordPath());
    std::vector<EfaxReceived> left;
    if (!record.load(error)) return left;
    for (EfaxReceived& fax : listEfaxReceived(efaxReceiveDirectory().string())) {
        if (!record.contains(kEfaxSource, fax.base)) left.push_back(std::move(fax));
    }
    return left;
}

std::string efaxCallTime(const std::string& base) {
    // The 19 characters are "fax-", eight for the date, a dash at index 12 and six for the time.
    // Any other name is returned unchanged. The seconds and a suffix such as "-2" are not shown.
    if (base.size() < 19 || base.rfind("fax-", 0) != 0 || base[12] != '-') return base;
    return base.substr(4, 4) + "-" + base.substr(8, 2) + "-" + base.substr(10, 2) + " " + base.substr(13, 2) + ":" +
           base.substr(15, 2);
}

// Runs the same checks as a real call, messages included, and throws the argument list away; no
// script is started.
bool efaxLineUsable(const FaxSettings& settings) {
    if (!checkScript()) return false;
    std::vector<std::string> argv;
    return collectSettings(settings, argv);
}

int sendWithEfax(const FaxSettings& settings, const PreparedSet& prepared, const std::string& number,
                 SendOutcome& outcome, const SendOptions& options) {
    const std::string& label = options.label.empty() ? number : options.label;
    // Set before the first return, so each early exit reports a failure unless a later step
    // changes it.
    outcome.result = kResultFailed;
    if (!checkScript()) {
        outcome.reason = "the fax script is not installed";
        return 1;
    }
    const EfaxNumber dial = efaxNumber(number);
    std::vector<std::string> argv = {"fax"};
    if (!collectSettings(settings, argv)) {
        outcome.reason = "the efax settings cannot be used";
        return 1;
    }
    // Added after the user's words so that a P in this number wins over a DIALPREFIX from
    // efax.options.
    argv.insert(argv.end(), dial.settings.begin(), dial.settings.end());
    // The script's own resolution flag, as the pages are made.
    argv.push_back(fineResolution(settings) ? "-h" : "-l");
    argv.push_back("send");
    argv.push_back(dial.number);
    std::string dir;
    for (const PreparedDocument& document : prepared.documents) {
        for (const std::string& page : document.pages) {
            // Plain names in the pages' own directory: the script splits and
            // globs what it is given.
            dir = fs::path(page).parent_path().string();
            // These bare names are looked up in `dir`, which ends up as the last page's directory,
            // so all pages of a set must lie in one directory.
            argv.push_back(fs::path(page).filename().string());
        }
    }

    say("Sending to " + printable(label) + " with efax on " + printable(settings.efaxDevice) + "...");
    bool stopped = false;
    // No KeyWatch is passed, so `stopped` stays false here; an abort shows through interrupted()
    // instead.
    const std::optional<ProcessResult> run = runScript(argv, dir, nullptr, stopped);
    if (!run) {
        outcome.reason = "the fax script could not be started";
        return 1;
    }
    const ProcessResult& r = *run;
    // Tested before success, so an interrupted call is never reported as sent, whatever the script
    // printed last.
    if (interrupted()) {
        say("Interrupted: the call to " + printable(label) + " was aborted; the fax may have arrived in part.");
        // The script's own lines above already say how the call ended.
        outcome.result = kResultInterrupted;
        outcome.reason = "interrupted during the call";
        keepLogs(dir, "send", false);
        return 1;
    }
    // Both are needed: efax's last status line and the script's own exit status.
    if (efaxSucceeded(r.output) && r.exitCode == 0) {
        outcome.result = kResultSent;
        outcome.pages = prepared.pageCount();
        say("Sent " + pagesText(static_cast<std::size_t>(prepared.pageCount())) + " to " + printable(label) + ".");
        return 0;
    }
    say("The fax was not sent.");
    outcome.reason = keepLogs(dir, "send");
    // The log may be absent or hold no telling line; the journal still gets a reason.
    if (outcome.reason.empty()) outcome.reason = "efax failed (exit status " + std::to_string(r.exitCode) + ")";
    return 1;
}

// Fills each name with the oldest waiting fax and answers a call only when none waits. The first
// failure or stop ends the loop, leaving the remaining names unused.
int receiveWithEfax(const FaxSettings& settings, const std::vector<std::string>& names) {
    if (!checkScript()) return 1;
    std::vector<std::string> base = {"fax"};
    if (!collectSettings(settings, base)) return 1;
    // Ours first: a user's own RXINIT wins.
    base.insert(base.begin() + 2, kAnswerSetting);
    const std::string inbox = efaxReceiveDirectory().string();
    std::error_code ec;
    fs::create_directories(inbox, ec);
    if (ec) {
        say("Cannot make the receive directory " + printable(inbox) + ": " + ec.message() + ".");
        return 1;
    }
    FetchedRecord record(fetchedRecordPath());
    // Without the record, faxes stored earlier would count as waiting and be stored again.
    if (!record.loadOrSay()) return 1;
    std::string error;
    // Reads the inbox anew on each call and sees the record as it then is, so a fax added to it
    // below is gone from the next result.
    const auto waiting = [&] {
        std::vector<EfaxReceived> left;
        for (EfaxReceived& fax : listEfaxReceived(inbox)) {
            if (!record.contains(kEfaxSource, fax.base)) left.push_back(std::move(fax));
        }
        return left;
    };

    KeyWatch keys;
    int stored = 0;
    bool failed = false;
    for (const std::string& name : names) {
        std::vector<EfaxReceived> faxes = waiting();
        if (faxes.empty()) {
            // Nothing received yet: answer the next call.
            const std::string stamp = "fax-" + timestamp("%Y%m%d-%H%M%S");
            std::string callBase = stamp;
            // Two calls within one second would share a base name and mix their pages; the second
            // gets "-2", the next "-3". Looking for page .001 is enough to tell that a name is
            // taken.
            for (int n = 2; fs::exists(inbox + "/" + callBase + ".001", ec); ++n) {
                callBase = stamp + "-" + std::to_string(n);
            }
            std::vector<std::string> argv = base;
            argv.push_back("receive");
            argv.push_back(callBase);
            say("Waiting for a fax call on " + printable(settings.efaxDevice) + " for " + printable(name) + ".");
            if (keys.available()) say("Press any key to stop waiting.");
            bool stopped = false;
            const std::optional<ProcessResult> run = runScript(argv, inbox, &keys, stopped);
            if (!run) return 1;
            // The files in the inbox decide whether a fax came, not the script's status, so pages
            // from a call that ended badly are still stored.
            faxes = waiting();
            if (faxes.empty()) {
                if (interrupted()) {
                    say("Interrupted; no fax received for " + printable(name) + ".");
                } else if (stopped) {
                    say("Stopped waiting; no fax received for " + printable(name) + ".");
                } else {
                    // Only this case goes into the journal with its log kept; an interrupt or a
                    // key press was the user's choice.
                    say("No fax received for " + printable(name) + ".");
                    JournalEntry entry;
                    entry.time = journalTime(std::time(nullptr));
                    entry.direction = "receive";
                    entry.line = "efax " + settings.efaxDevice;
                    entry.result = kResultFailed;
                    entry.reason = keepLogs(inbox, "receive");
                    if (entry.reason.empty()) entry.reason = "no fax came";
                    noteInJournal(entry);
                }
                // Clears what is left so that a later call's keepLogs does not report old reasons.
                for (const std::string& log : filesEndingWith(inbox, ".efax.log")) fs::remove(log, ec);
                // Stopping by key is no failure in itself: if an earlier name was filled, the exit
                // status is still 0. An interrupt does count as one.
                failed = !stopped;
                break;
            }
            if (!efaxSucceeded(run->output)) say("efax reported errors in the call; the pages that came are kept.");
            for (const std::string& log : filesEndingWith(inbox, ".efax.log")) fs::remove(log, ec);
        }
        // The list cannot be empty here, and its first entry has the lowest base name.
        const EfaxReceived& fax = faxes.front();
        if (!storePages(fax.pages, name, error)) {
            say("Cannot store the fax " + printable(fax.base) + " in " + printable(name) + ": " + printable(error) +
                ". It stays in " + printable(inbox) + ".");
            // The fax has not been recorded, so it is offered again next time.
            failed = true;
            break;
        }
        // Recorded only after the copy succeeded; the other order could lose sight of a fax that
        // was never stored. A failure here is only reported, since the user already has the file.
        if (!record.add(kEfaxSource, fax.base, error)) {
            say("Stored, but cannot note it as stored: " + printable(error));
        }
        JournalEntry entry;
        entry.time = journalTime(std::time(nullptr));
        entry.direction = "receive";
        // Both counts are the number of page files found.
        entry.pages = entry.announced = static_cast<int>(fax.pages.size());
        entry.line = "efax " + settings.efaxDevice;
        entry.result = kResultReceived;
        entry.files = {name};
        entry.job = fax.base;
        noteInJournal(entry);
        ++stored;
        say("Stored a fax of " + pagesText(fax.pages.size()) + " in " + printable(name) + ".");
        // Checked after storing, so a fax that did arrive is kept before the loop ends.
        if (interrupted()) break;
    }
    if (const std::size_t more = waiting().size(); more > 0) {
        say(std::to_string(more) + (more == 1 ? " more received fax waits" : " more received faxes wait") +
            "; R stores the oldest next.");
    }
    // Success needs at least one stored fax and no failure, so a run that stored nothing returns 1
    // even when a key ended it.
    return stored > 0 && !failed ? 0 : 1;
}

}  // namespace vestral::fax
