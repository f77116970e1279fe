/*
 * Sends and receives faxes by running efax-0.9a on a modem, keeping received ones in efax-gtk's
 * faxin directory. The functions in efaxgtk build its command lines, read its output back into a
 * RunLog and turn a finished faxin/current into a fax directory of its own; EfaxGtkLine and
 * FaxinFaxes decide on top of them what to run next. A send loops over calls: what readRun finds
 * in one call's output settles which pages are left and whether to dial again. A receive hands out
 * faxes from faxin that the StoredFaxes record lacks, and answers a call when there are none. The
 * settings must pass checkSetup before a send, which relies on its checks.
 */
#include "fax/lines/efax_gtk_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/lines/efax_script.hpp"
#include "fax/lines/efax_settings.hpp"
#include "fax/lines/modem_program.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/stations.hpp"
#include "fax/settings/setting_checks.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

namespace efaxgtk {

namespace {

namespace fs = std::filesystem;

// An empty text is not digits, so callers need no check of their own for a missing field. The
// plain comparison keeps the answer independent of the locale.
bool digitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns a copy, so the result may outlive the output it was cut from. Line feeds are not
// stripped: eachLine has split on them already.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The options of efax-0.9a the line sets itself, or that would turn a
// send into something else (a shell for a data or voice call).
constexpr char kOwnOptions[] = "dxrtlhvswuneg";
// Those that take a value, for a value given as the next word.
constexpr char kValueOptions[] = "acdefghijklqrvx";

// Each line of the output, without its line end.
template <typename Each>
void eachLine(std::string_view text, Each each) {
    // A line feed at the very end adds no empty last line, while empty lines in between are passed
    // on: "a\r\n\nb" gives "a", "" and "b". A last line without a line feed still comes.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        start = end + 1;
    }
}

// "03:53:29" as seconds within the day.
std::optional<long> dayStamp(std::string_view stamp) {
    // Reads the first eight characters and ignores the rest, so a whole output line can be passed:
    // "03:53:29 dialing" gives 3 * 3600 + 53 * 60 + 29 = 14009. Text of another shape gives
    // nothing, which is how callers tell stamped lines from others.
    if (stamp.size() < 8 || stamp[2] != ':' || stamp[5] != ':') return std::nullopt;
    const std::string_view h = stamp.substr(0, 2), m = stamp.substr(3, 2), s = stamp.substr(6, 2);
    if (!digitsOnly(h) || !digitsOnly(m) || !digitsOnly(s)) return std::nullopt;
    const long hours = (h[0] - '0') * 10 + (h[1] - '0');
    const long minutes = (m[0] - '0') * 10 + (m[1] - '0');
    const long seconds = (s[0] - '0') * 10 + (s[1] - '0');
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    return hours * 3600 + minutes * 60 + seconds;
}

// A line without the program's name before it ("efax-0.9a: ").
std::string_view withoutProgram(std::string_view line) {
    // Cut only when no blank comes before the first ": ", so a line that has lost its prefix keeps
    // its words: "03:53:29 Error: no reply" stays whole, as the part before its ": " holds a
    // blank. The colons inside a stamp do not match, having no blank after them.
    const auto colon = line.find(": ");
    if (colon != std::string_view::npos && colon > 0 && line.substr(0, colon).find(' ') == std::string_view::npos) {
        line.remove_prefix(colon + 2);
    }
    return line;
}

// The seconds within the day of a line's stamp ("efax-0.9a: 03:53:29 ...").
std::optional<long> stampOf(std::string_view line) { return dayStamp(withoutProgram(line)); }

// Empty both when the words are missing and when nothing follows them; readRun uses that one test
// to skip either case.
std::string afterWords(std::string_view line, std::string_view words) {
    const auto at = line.find(words);
    if (at == std::string_view::npos) return {};
    return trimmed(line.substr(at + words.size()));
}

}  // namespace

// An empty device stays empty instead of becoming "/dev/", so it cannot pass for a path.
std::string devicePath(const std::string& device) {
    if (device.empty() || device.front() == '/') return device;
    return "/dev/" + device;
}

// With "/var/lock/", ttyS0 and /dev/ttyS0 both give "/var/lock/LCK..ttyS0": one modem has one lock
// name however it is written. Other programs see the modem as taken only if they arrive at the
// same name.
std::string lockFile(const std::string& lockDir, const std::string& device) {
    // efax-gtk's device is a name under /dev: elsewhere, the way there.
    std::string name = fs::path(devicePath(device)).lexically_normal().lexically_relative("/dev").string();
    if (name.empty()) name = fs::path(device).filename().string();
    // The name has to be a single file in the lock directory, so a device deeper down is
    // flattened: /dev/usb/modem becomes "LCK..usb_modem".
    std::replace(name.begin(), name.end(), '/', '_');
    std::string dir = lockDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/LCK.." + name;
}

// Both optionsProblem and commonArgs split through here, so the words that were checked are
// exactly the words efax-0.9a is given.
std::vector<std::string> optionWords(const std::string& options) { return splitWords(options); }

// Empty when the options can be used, else a text naming the first word that cannot. checkSetup
// asks it before a call and optionsCheck when the setting is entered.
std::string optionsProblem(const std::string& options) {
    const std::vector<std::string> words = optionWords(options);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() < 2 || word[0] != '-') {
            return "\"" + word + "\" is not an efax-0.9a option (-o1, -c1,3,0,2,0,0,0,0, -iS7=60 ...)";
        }
        const char letter = word[1];
        // Has to come before the test of known letters: d, x, r, l, h, v, e and g are in both
        // lists and must be refused here. A second -d or -x, for one, would compete with the
        // device and lock that commonArgs sets.
        if (std::string_view(kOwnOptions).find(letter) != std::string_view::npos) {
            return "-" + std::string(1, letter) + " is the line's own (device, lock, files, identity, header)";
        }
        if (std::string_view(kValueOptions).find(letter) == std::string_view::npos &&
            std::string_view("o").find(letter) == std::string_view::npos) {
            return "\"" + word + "\" is not an efax-0.9a option (efax-0.9a -h x lists them)";
        }
        // A value given as a word of its own.
        if (word.size() == 2) {
            // In "-c 1,3,0,2" the value is the next word; it is stepped over unread, or the loop
            // would refuse it for not starting with a dash. "-c1,3,0,2" carries its value along
            // and skips nothing.
            if (i + 1 >= words.size()) return word + " has no value";
            ++i;
        }
    }
    return {};
}

// An empty text gives an empty list, meaning no further tries; nullopt is kept for text that is
// not a list of seconds. "30 60" gives {30, 60}.
std::optional<std::vector<int>> retryDelays(const std::string& text) {
    std::vector<int> delays;
    for (const std::string& word : splitWords(text)) {
        // The length limit comes before atoi so that the number always fits an int. Five digits
        // still reach 99999, hence the separate limit of a day below.
        if (!digitsOnly(word) || word.size() > 5) return std::nullopt;
        const int seconds = std::atoi(word.c_str());
        if (seconds > 86400) return std::nullopt;
        delays.push_back(seconds);
    }
    return delays;
}

// efax-0.9a fills in the two %d itself, the page and the count of pages, so what comes back is a
// format and not finished text. The date is put in unescaped and must hold no percent sign.
std::string pageHeader(const std::string& date, const std::string& number, const std::string& name) {
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            out += c;
            // A percent sign in the number or name would otherwise be read as a conversion and
            // shift the page numbers: "100% Print" goes out as "100%% Print".
            if (c == '%') out += '%';
        }
        return out;
    };
    // The efax line's script lays its header out this way.
    return date + "     " + escaped(number) + "      " + escaped(name) + "     p. %d/%d";
}

namespace {

// What a send and an answer share. The first element is the program's name as argv[0]. The user's
// options can stand among the line's own because optionsProblem has refused the letters set here.
std::vector<std::string> commonArgs(const LineSetup& setup) {
    // Progress to standard error, the modem's words too: one stream, in order.
    std::vector<std::string> args = {"efax-0.9a", "-v", "ewinc", "-d", devicePath(setup.device)};
    args.push_back("-x");
    args.push_back(lockFile(setup.lockDir, setup.device));
    for (const std::string& word : optionWords(setup.options)) args.push_back(word);
    // Without a number the option is left out whole, as an empty value after -l would hand over an
    // empty identity.
    if (!setup.stationNumber.empty()) {
        args.push_back("-l");
        args.push_back(setup.stationNumber);
    }
    return args;
}

}  // namespace

// The pages go last, after -t and its number, since efax-0.9a takes the words that follow as the
// files to send. Each is one argument of its own and needs no quoting. Bare file names work only
// if the program runs in the pages' directory, as EfaxGtkLine::send arranges.
std::vector<std::string> sendArgs(const LineSetup& setup, const std::string& header, const std::string& number,
                                  const std::vector<std::string>& pages) {
    std::vector<std::string> args = commonArgs(setup);
    args.push_back("-h");
    args.push_back(header);
    args.push_back("-t");
    args.push_back(number);
    args.insert(args.end(), pages.begin(), pages.end());
    return args;
}

// `pattern` is the start of the names the pages get. fileCurrent looks for "current." and three
// digits, so a receive into faxin/current has to pass "current".
std::vector<std::string> answerArgs(const LineSetup& setup, const std::string& pattern, bool share) {
    std::vector<std::string> args = commonArgs(setup);
    args.push_back("-r" + pattern);
    // As efax-gtk's standby: the modem answers after the rings, efax-0.9a
    // waits for its CONNECT.
    args.push_back("-jS0=" + (digitsOnly(setup.rings) ? setup.rings : std::string("1")));
    if (share) args.push_back("-s");
    args.push_back("-w");
    return args;
}

// Pages add up over the output, while station, modem, error and ending keep the last value seen.
// Pass the output of one call at a time: with several joined, an old error would stand beside a
// new ending.
RunLog readRun(std::string_view output) {
    RunLog log;
    eachLine(output, [&](std::string_view line) {
        if (std::string page = afterWords(line, " sent page "); !page.empty()) log.sent.push_back(page);
        if (std::string page = afterWords(line, " failed page "); !page.empty()) log.failed.push_back(page);
        if (std::string page = afterWords(line, " page saved to "); !page.empty()) log.saved.push_back(page);
        if (line.find("The remote ID is") != std::string_view::npos) log.station = afterWords(line, "The remote ID is");
        if (line.find(" response \"") != std::string_view::npos) {
            // A response in which modemResult finds no result leaves the earlier one standing, so
            // a later unremarkable answer does not wipe out a BUSY.
            if (const std::string result = modemResult(line); !result.empty()) log.modem = result;
        }
        if (const std::string error = afterWords(line, " Error: "); !error.empty()) log.error = error;
        if (line.find(" finished - ") != std::string_view::npos) {
            log.finished = true;
            log.ending = afterWords(line, " finished - ");
            // Set afresh by each such line, so the last one decides: an earlier success does not
            // survive a later "finished - " with another ending.
            log.success = line.find(" finished - success") != std::string_view::npos;
        }
    });
    return log;
}

// The tests look at the start of the words, after program name and stamp are gone, so "command "
// in the middle of a message does not hide it. This governs what is shown; readRun and the kept
// log still get the hidden lines.
bool shownLine(std::string_view line) {
    const std::string words = lineWords(line);
    for (const std::string_view chatter : {"command ", "response \"", "waiting "}) {
        if (words.rfind(chatter, 0) == 0) return false;
    }
    return !words.empty() && words.rfind("compiled ", 0) != 0 && words.find(" Copyright ") == std::string::npos;
}

// Keeps the time stamp, unlike lineWords, for lines shown while a call is running.
std::string withoutProgramName(std::string_view line) { return std::string(withoutProgram(line)); }

std::string lineWords(std::string_view line) {
    line = withoutProgram(line);
    // Eight characters of stamp and one blank: "03:53:29 dialing 123" becomes "dialing 123".
    // Without the stamp, equal messages from different tries compare equal, which toldOf needs.
    if (dayStamp(line) && line.size() > 8 && line[8] == ' ') line.remove_prefix(9);
    return trimmed(line);
}

// Goes from the most telling source to the least: busy, the modem's own result, the last error,
// the ending, then the exit status. EfaxGtkLine::send compares the result with "busy" to choose
// its list of delays, so that word must stay the same in both places.
std::string failureReason(int exitCode, const RunLog& log) {
    if (exitCode == 1 || log.modem == "BUSY") return "busy";
    if (!log.modem.empty()) return log.modem;
    if (!log.error.empty()) return log.error;
    // "unrecoverable error" says less than the exit status does, so it is passed over: with status
    // 4 and nothing else logged the reason is "the modem is not responding".
    if (!log.ending.empty() && log.ending != "unrecoverable error") return log.ending;
    switch (exitCode) {
    case 2:
        return "efax-0.9a failed";
    case 3:
        return "a modem protocol error";
    case 4:
        return "the modem is not responding";
    case 5:
        return "efax-0.9a was ended by a signal";
    default:
        break;
    }
    return exitCode < 0 ? "efax-0.9a was ended by a signal" : "efax-0.9a ended with status " + std::to_string(exitCode);
}

// The output carries times of day without a date, so the date is worked out backwards from `now`.
// That holds only if this is called within a day of the call's end.
std::optional<CallTime> callTime(std::string_view output, std::time_t now) {
    std::optional<long> dialled;
    std::optional<long> ended;
    eachLine(output, [&](std::string_view line) {
        const std::optional<long> stamp = stampOf(line);
        if (!stamp) return;
        // The first dialling counts as the beginning and the last ending after it as the end; an
        // ending seen before any dialling belongs to no call.
        if (!dialled && line.find(" dialing ") != std::string_view::npos) dialled = stamp;
        if (dialled && line.find(" finished - ") != std::string_view::npos) ended = stamp;
    });
    if (!dialled || !ended) return std::nullopt;
    std::tm local{};
    localtime_r(&now, &local);
    const long nowInDay = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    // A call is shorter than a day: one across midnight wraps.
    const long seconds = (*ended - *dialled + 86400) % 86400;
    // The same wrap for the time since the end: read at 00:01:05 the call above ended 5 seconds
    // ago, so it began 95 seconds before `now`.
    const long endedAgo = (nowInDay - *ended + 86400) % 86400;
    return CallTime{now - endedAgo - seconds, seconds};
}

namespace {

// Fourteen digits are a date and time with a full year, twelve the same with a two-digit one.
// "current" and the ".current-" directories fail this test, which keeps a fax still coming in or
// being moved out of listFaxin.
bool faxId(const std::string& name) { return (name.size() == 14 || name.size() == 12) && digitsOnly(name); }

// A file that cannot be opened gives the same empty text as an empty one. Reading stops once 4 MiB
// are in, so a huge file in faxin cannot fill the memory; what lies beyond is dropped without a
// word.
std::string readSmall(const std::string& path) {
    std::string error;
    const int fd = openRegularFile(path, error);
    if (fd < 0) return {};
    std::string bytes;
    char buffer[8192];
    ssize_t got = 0;
    while (bytes.size() < 4 * 1024 * 1024 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// Looks for a TIFF whose first directory gives an ImageLength of 0. Anything it cannot follow,
// such as another format, a broken offset or a missing tag, counts as not empty: fileCurrent
// deletes empty pages, so doubt has to keep the file.
bool emptyPage(const std::string& path) {
    // A page of lines is kilobytes; a page of none, a header.
    struct stat st {};
    // Settles the usual page by its size, without reading it.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 4096) return false;
    const std::string bytes = readSmall(path);
    if (bytes.empty()) return true;
    const auto number = [&](std::size_t at, std::size_t size) -> std::optional<std::uint32_t> {
        if (at + size > bytes.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
            value |= bytes[0] == 'I' ? byte << (8 * i) : byte << (8 * (size - 1 - i));
        }
        return value;
    };
    const std::string_view magic(bytes.data(), std::min<std::size_t>(4, bytes.size()));
    // The lengths are spelled out because both marks contain a zero byte, at which a view made
    // from the plain literal would end. Eight bytes are the least a TIFF header takes.
    if (bytes.size() < 8 || (magic != std::string_view("II*\0", 4) && magic != std::string_view("MM\0*", 4))) {
        return false;
    }
    const std::optional<std::uint32_t> ifd = number(4, 4);
    const std::optional<std::uint32_t> entries = ifd ? number(*ifd, 2) : std::nullopt;
    if (!entries) return false;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes: with the directory at
        // 8, the third entry (i = 2) begins at 8 + 2 + 24 = 34.
        const std::size_t entry = *ifd + 2 + 12 * static_cast<std::size_t>(i);
        const std::optional<std::uint32_t> tag = number(entry, 2);
        const std::optional<std::uint32_t> type = number(entry + 2, 2);
        if (!tag || !type) return false;
        // ImageLength, a SHORT or a LONG.
        if (*tag == 257) {
            // The value stands in the entry itself, from byte 8. Type 3 is a SHORT and fills just
            // the first two bytes of the field; read as four in an M file, 1 would come out as
            // 65536.
            const std::optional<std::uint32_t> rows = number(entry + 8, *type == 3 ? 2 : 4);
            return rows && *rows == 0;
        }
    }
    return false;
}

// Oldest first, and empty when the directory is missing or cannot be read; EfaxGtkLine::answered
// checks the directory itself so that it can tell the two apart.
std::vector<KeptFax> listFaxin(const std::string& faxin) {
    std::vector<KeptFax> faxes;
    std::error_code ec;
    for (fs::directory_iterator it(faxin, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        std::error_code kind;
        // Links are left out, so a fax directory is a real one inside faxin and not a way to
        // somewhere else.
        if (!faxId(id) || !it->is_directory(kind) || it->is_symlink(kind)) continue;
        KeptFax fax;
        fax.id = id;
        for (const std::string& file : filesEndingWith(it->path().string(), "")) {
            const std::string leaf = fs::path(file).filename().string();
            // A page is the directory's name, a dot and three digits, as in
            // 20240131120500/20240131120500.001. The log in the same directory and other files
            // fall through here.
            if (leaf.size() != id.size() + 4 || leaf.compare(0, id.size(), id) != 0 || leaf[id.size()] != '.' ||
                !digitsOnly(leaf.substr(id.size() + 1))) {
                continue;
            }
            struct stat st {};
            // lstat does not follow a link, so a link named like a page is not taken for a regular
            // file.
            if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !emptyPage(file)) fax.pages.push_back(file);
        }
        // A directory without a usable page is no fax; listing it would hand FaxinFaxes::store
        // nothing to copy.
        if (fax.pages.empty()) continue;
        const std::string log = readSmall(it->path().string() + "/" + kAnswerLog);
        if (!log.empty()) {
            const RunLog run = readRun(log);
            fax.station = run.station;
            // A call that ended badly is not by itself a fax cut short: if lastPageSequel finds
            // that the last page was followed by the end, `cutShort` stays empty. A fax without a
            // log has it empty too, as nothing speaks against it.
            if (!run.success) {
                fax.cutShort =
                    lastPageSequel(log) == PageSequel::End
                        ? std::string()
                        : "the call ended with errors (" +
                              (run.error.empty() ? std::string("efax-0.9a did not end it well") : run.error) + ")";
            }
        }
        faxes.push_back(std::move(fax));
    }
    // A 12-digit ID has a two-digit year of this century: as 20YY it sorts with the others.
    std::sort(faxes.begin(), faxes.end(), [](const KeptFax& a, const KeptFax& b) {
        const auto key = [](const std::string& id) { return id.size() == 12 ? "20" + id : id; };
        return key(a.id) < key(b.id);
    });
    return faxes;
}

// "20240131120509" and "240131120509" both give "2024-01-31 12:05"; the seconds are dropped. A
// name of another shape comes back as it is.
std::string receivedTime(const std::string& id) {
    const std::string full = id.size() == 12 && digitsOnly(id) ? "20" + id : id;
    if (full.size() != 14 || !digitsOnly(full)) return id;
    return full.substr(0, 4) + "-" + full.substr(4, 2) + "-" + full.substr(6, 2) + " " + full.substr(8, 2) + ":" +
           full.substr(10, 2);
}

// Three outcomes: an ID when the pages were filed; an empty string with `error` untouched when no
// page had come; an empty string with `error` set when they could not be filed. Callers pass an
// empty `error` and must test it before the ID. `now` gives the fax its name and so its place in
// the order.
std::string fileCurrent(const std::string& faxin, std::time_t now, std::string_view log, std::string& error) {
    const std::string current = faxin + "/current";
    std::vector<std::string> pages;
    for (const std::string& file : filesEndingWith(current, "")) {
        const std::string leaf = fs::path(file).filename().string();
        // Eight characters of "current." and three digits make 11, as in "current.001"; these are
        // the names that the pattern given to answerArgs leads to.
        if (leaf.size() == 11 && leaf.rfind("current.", 0) == 0 && digitsOnly(leaf.substr(8))) pages.push_back(file);
    }
    std::error_code ec;
    // Answered, but no page came: efax-0.9a leaves a page of no lines.
    for (auto it = pages.begin(); it != pages.end();) {
        if (emptyPage(*it)) {
            fs::remove(*it, ec);
            it = pages.erase(it);
        } else {
            ++it;
        }
    }
    if (pages.empty()) {
        // Takes the directory away only if nothing is left in it, so files that are not pages are
        // not lost.
        fs::remove(current, ec);
        return {};
    }
    // Built under a name efax-gtk does not list, then renamed: whole at once.
    const std::string building = faxin + "/.current-" + std::to_string(::getpid());
    fs::remove_all(building, ec);
    // For the owner alone, and the mode stays with the directory when it is renamed to its final
    // name.
    if (::mkdir(building.c_str(), 0700) != 0) {
        error = "cannot make " + building + ": " + std::strerror(errno);
        return {};
    }
    // A name already taken moves the fax on by one second, up to 60 times: with 20240131120000
    // there, 20240131120001 is tried next. An existing fax is never written into.
    for (int tries = 0; tries < 60; ++tries, ++now) {
        std::tm local{};
        localtime_r(&now, &local);
        char id[16];
        std::strftime(id, sizeof id, "%Y%m%d%H%M%S", &local);
        const std::string target = faxin + "/" + id;
        if (fs::exists(target, ec)) continue;
        for (const std::string& page : pages) {
            // Keeps the page's number and changes the name before it: current.002 becomes
            // 20240131120500.002, the form listFaxin asks for.
            const std::string to = building + "/" + id + fs::path(page).extension().string();
            fs::rename(page, to, ec);
            if (ec) {
                error = "cannot move " + page + ": " + ec.message();
                return {};
            }
        }
        // Written before the rename, so that a fax has its log from the moment it can be listed;
        // listFaxin takes the station and the cut-short note from it.
        if (!log.empty()) {
            std::ofstream out(building + "/" + kAnswerLog, std::ios::binary);
            out << log;
        }
        if (::rename(building.c_str(), target.c_str()) != 0) {
            error = "cannot rename " + building + " to " + target + ": " + std::strerror(errno);
            return {};
        }
        // `current` has to go: FaxinFaxes::answer takes an existing one for a receive in progress
        // and would refuse the next call.
        fs::remove(current, ec);
        return id;
    }
    error = "no free name for the fax in " + faxin;
    return {};
}

}  // namespace efaxgtk

namespace {

namespace fs = std::filesystem;
using efaxgtk::LineSetup;
using efaxgtk::RunLog;

// Also the key under which StoredFaxes knows these faxes, together with their ID. With another
// word here, each fax already stored would count as new.
constexpr const char* kSource = "efax-gtk";
constexpr const char* kProgram = "efax-0.9a";
// A faxin/current whose pages have not changed this long was left by an
// efax-0.9a that was ended during a call.
constexpr std::chrono::minutes kAbandoned{10};

bool checkProgram() {
    if (findProgram(kProgram)) return true;
    say("efax-gtk's efax-0.9a is not installed (apt-get install efax-gtk).");
    return false;
}

// Each setting of the line's own, checked before anything is dialled.
bool checkSetup(const LineSetup& setup) {
    // Says the first problem it meets and stops there. The checks read and look but change
    // nothing, so they can be repeated before each use.
    if (const std::string problem = efaxDeviceProblem(setup.device); !problem.empty()) {
        say("The modem device \"" + printable(setup.device) + "\" " + problem + "; correct it with FAX options.");
        return false;
    }
    if (const std::string problem = efaxgtk::optionsProblem(setup.options); !problem.empty()) {
        say("The efax-0.9a options: " + printable(problem) + "; correct them with FAX options.");
        return false;
    }
    for (const auto& [what, value] :
         {std::pair<const char*, const std::string*>{"busy", &setup.busyRetries}, {"fail", &setup.failRetries}}) {
        // EfaxGtkLine::send takes the value out of retryDelays without looking, and may do so
        // because a list that cannot be read ends here.
        if (!efaxgtk::retryDelays(*value)) {
            say(std::string("The ") + what + " retries \"" + printable(*value) +
                "\" are not seconds between tries; correct them with FAX options.");
            return false;
        }
    }
    for (const auto& [what, value] :
         {std::pair<const char*, const std::string*>{"number", &setup.stationNumber}, {"name", &setup.stationName}}) {
        if (const std::string problem = efaxIdentityProblem(what, *value); !problem.empty()) {
            say(problem + " Correct it with FAX options.");
            return false;
        }
    }
    struct stat st {};
    // The lock directory must be there already and is not made: it is shared with other programs,
    // and a lock in a new directory of our own would keep nobody off the modem.
    if (::stat(setup.lockDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        say("The lock directory \"" + printable(setup.lockDir) + "\" is not a directory; correct it with FAX options.");
        return false;
    }
    // efax-0.9a runs in another directory than FAX, so a relative path would mean two places.
    // Whether the directory exists is left to receiving(), which makes it.
    if (setup.faxin.empty() || setup.faxin.front() != '/') {
        say("The faxin directory \"" + printable(setup.faxin) + "\" is not a full path; correct it with FAX options.");
        return false;
    }
    return true;
}

// One run of efax-0.9a in `dir`, its lines for the user shown as they
// come; a key that stops it lets it hang up and end on its own.
std::optional<ProcessResult> runEfax(const std::vector<std::string>& argv, const std::string& dir, KeyWatch& keys,
                                     bool& stopped, const ModemWatch& watch) {
    // The first function picks the lines to show and the second trims them. Callers read an empty
    // result as efax-0.9a not having started, and otherwise go by the exit code and the lines
    // their `watch` collected.
    const ModemProgram efax{kProgram, kProgram, [](const std::string& line) { return efaxgtk::shownLine(line); },
                            [](const std::string& line) { return efaxgtk::withoutProgramName(line); }, true};
    return runModemProgram(efax, argv, dir, &keys, stopped, watch);
}

// The whole output of a call kept in the state directory; where it is.
std::string keepLog(const std::string& what, const std::string& output) {
    const fs::path dir = stateDirectory();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string stamp = timestamp("%Y%m%d-%H%M%S");
    std::string path = (dir / ("efax-gtk-" + what + "-" + stamp + ".log")).string();
    // Two calls may end within the same second; the later log gets "-2", then "-3", instead of
    // replacing the first.
    for (int n = 2; fs::exists(path, ec); ++n) {
        path = (dir / ("efax-gtk-" + what + "-" + stamp + "-" + std::to_string(n) + ".log")).string();
    }
    std::ofstream out(path, std::ios::binary);
    out << output;
    // An empty path tells the caller that no log could be written; toldOf then leaves out the line
    // that would point to it.
    return out ? path : std::string();
}

// What to tell of a failed call: the lines that say why, and where the log is.
std::vector<std::string> toldOf(const std::string& output, const std::string& logPath) {
    std::vector<std::string> told;
    for (const std::string& line : efaxReasonLines(output)) {
        // Modem responses are hidden while the call runs but let through here, since a word such
        // as NO CARRIER is often the reason itself.
        if (!efaxgtk::shownLine(line) && line.find(" response \"") == std::string::npos) continue;
        const std::string words = "  " + printable(efaxgtk::lineWords(line));
        // Each try says the same of the pages it did not send: once is enough.
        if (std::find(told.begin(), told.end(), words) == told.end()) told.push_back(words);
    }
    if (!logPath.empty()) told.push_back("efax-0.9a's whole log is in " + printable(logPath) + ".");
    return told;
}

std::string clockAt(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char clock[8];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    return clock;
}

std::string pagesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// Waits `seconds` for the next try; false when a key or a signal ended the wait.
bool waitForTry(KeyWatch& keys, int seconds) {
    // Measured on the steady clock, so setting the system time does not stretch or cut the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (interrupted()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // Waits in slices of at most half a second, so a signal is noticed soon even during a
        // delay of 1200 seconds. For 1200 ms left the slices are about 500, 500 and 200.
        const int step = static_cast<int>(std::min<long long>(left.count(), 500));
        if (keys.available()) {
            if (keys.wait(step) == KeyWatch::Event::Key) return false;
        } else {
            ::usleep(static_cast<useconds_t>(step) * 1000);
        }
    }
}

// The faxes in faxin that `record` does not hold.
std::vector<efaxgtk::KeptFax> notStored(const std::string& faxin, const StoredFaxes& record) {
    std::vector<efaxgtk::KeptFax> left;
    for (efaxgtk::KeptFax& fax : efaxgtk::listFaxin(faxin)) {
        // Keeps listFaxin's order, so the first one left is the oldest fax. The list is a
        // temporary of this loop, which is why its entries can be moved out.
        if (!record.contains(kSource, fax.id)) left.push_back(std::move(fax));
    }
    return left;
}

// Filled by position, so the order here must follow WaitingFax's fields; several neighbours are
// strings, and the compiler would not notice two of them swapped.
WaitingFax waitingFax(const efaxgtk::KeptFax& fax) {
    return {fax.id,
            efaxgtk::receivedTime(fax.id),
            std::to_string(fax.pages.size()),
            fax.station,
            fax.station.empty() ? std::string() : stationNameInBook(fax.station),
            fax.pages,
            fax.cutShort};
}

// The newest change of the files in `dir`.
std::time_t newestChange(const std::string& dir) {
    // The directory's own time counts as well, as it moves when a file is added or removed. 0 when
    // nothing can be read.
    struct stat own {};
    std::time_t newest = ::stat(dir.c_str(), &own) == 0 ? own.st_mtime : 0;
    for (const std::string& file : filesEndingWith(dir, "")) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) newest = std::max(newest, st.st_mtime);
    }
    return newest;
}

// The received faxes for one run of R: those in faxin first, then a call
// answered for each name left, into faxin as efax-gtk keeps it.
class FaxinFaxes : public ReceivedFaxes {
public:
    // `record` is kept by reference and must outlive this object. It is asked again on each call,
    // so a fax entered there in the meantime is no longer offered.
    FaxinFaxes(LineSetup setup, const StoredFaxes& record) : setup_(std::move(setup)), record_(record) {}

    std::string source() const override { return kSource; }

    // Nothing here marks a fax as handed out: until it is in the record, the next call finds it
    // again. `name` matters only for the messages while waiting for a call.
    NextFax next(const std::string& name) override {
        NextFax next;
        std::vector<efaxgtk::KeptFax> faxes = notStored(setup_.faxin, record_);
        if (faxes.empty()) {
            // Set for failure before the call is tried, so that each early way out of answer()
            // ends the run; answer() takes `failed` back when the user stopped the wait.
            next.endRun = true;
            next.failed = true;
            if (!answer(name, next)) return next;
            faxes = notStored(setup_.faxin, record_);
            if (faxes.empty()) return next;
        }
        // A fresh value, as endRun and failed were set for the case that no fax came and would end
        // the run in spite of this one.
        next = NextFax{};
        next.fax = waitingFax(faxes.front());
        return next;
    }

    bool store(const WaitingFax& fax, const std::string& name, std::string& error) override {
        // A single page is copied as it is, so most of the work below, and tiffcp with it, is
        // needed only from two pages on.
        if (fax.files.size() == 1) return copyIntoNew(fax.files.front(), name, error);
        if (!findProgram("tiffcp")) {
            error = "the fax has " + pagesText(fax.files.size()) + " and tiffcp (libtiff-tools) is not installed";
            return false;
        }
        ScratchDir scratch;
        if (!scratch.ok()) {
            error = scratch.error();
            return false;
        }
        const std::string joined = scratch.path() + "/joined.tif";
        if (joinPages(fax.files, joined, error)) return copyIntoNew(joined, name, error);
        // A call cut off while a page came leaves that page unreadable: the
        // pages before it are the fax.
        if (fax.cutShort.empty() || fax.files.size() < 2) return false;
        // With pages 1 to 3 this keeps 1 and 2. Just the last page is given up; if an earlier one
        // is broken too, the second try fails as well.
        const std::vector<std::string> whole(fax.files.begin(), fax.files.end() - 1);
        // The second try has an error text of its own, so on failure the caller still gets the
        // first one, about the whole fax.
        std::string again;
        // The && belongs to the second branch: one page left is copied directly, several are
        // joined and the result copied only if the join worked.
        if (!(whole.size() == 1 ? copyIntoNew(whole.front(), name, again)
                                : joinPages(whole, joined, again) && copyIntoNew(joined, name, again))) {
            return false;
        }
        // describe() reads this, so it tells of the missing page only if store() ran before it on
        // the same object.
        brokenLast_.insert(fax.id);
        return true;
    }

    std::string describe(const WaitingFax& fax) const override {
        const std::string from = fax.sender.empty() ? "" : " from " + printable(withName(fax.senderName, fax.sender));
        // For three files with the last one broken this says "a fax of 2 pages" and names page 3
        // as left out.
        if (brokenLast_.count(fax.id) > 0) {
            return "a fax of " + pagesText(fax.files.size() - 1) + from + " that may be incomplete (" +
                   printable(fax.cutShort) + "; page " + std::to_string(fax.files.size()) +
                   " came broken and was left out)";
        }
        if (!fax.cutShort.empty())
            return "a fax of " + pagesText(fax.files.size()) + from + " that may be incomplete (" +
                   printable(fax.cutShort) + ")";
        return "a fax of " + pagesText(fax.files.size()) + from;
    }
    std::string stays() const override { return "in " + setup_.faxin; }
    std::string waitsWhere() const override { return ""; }
    std::size_t stillWaiting() override { return notStored(setup_.faxin, record_).size(); }

private:
    // Answers the next call into faxin; false (with `next` said) when no
    // fax came or none could be waited for.
    bool answer(const std::string& name, NextFax& next) {
        const std::string current = setup_.faxin + "/current";
        std::error_code ec;
        // An existing `current` is one of three things: empty, a standby waiting for its call;
        // with files changed in the last ten minutes, a call in progress; with older files, the
        // rest of an ended run. The first two are left alone, as a second efax-0.9a there would
        // mix its pages with theirs.
        if (fs::exists(current, ec)) {
            // Waiting for a call, efax-gtk's standby holds an empty current
            // for hours; pages unchanged that long were left by an ended one.
            const std::time_t changed = newestChange(current);
            const bool pages = !filesEndingWith(current, "").empty();
            // Pages changed 9 minutes ago still count as in use; from 600 seconds on they are
            // filed. An empty directory is refused at any age.
            if (!pages || std::time(nullptr) - changed < std::chrono::seconds(kAbandoned).count()) {
                say("A fax is received into " + printable(current) +
                    (pages ? " now" : " (efax-gtk's standby, or another FAX, waits for a call there)") +
                    "; try again when it has ended" + (pages ? "." : ", or remove the empty directory if none runs."));
                next.result = kResultFailed;
                next.reason = "another receive uses " + current;
                return false;
            }
            // Left by an efax-0.9a ended during a call: what came is kept.
            std::string error;
            // Dated by the last change and not by the present, so the fax sorts and shows under
            // the time it came. The text given as its log holds no "finished - success", so
            // readRun does not report a success for it.
            const std::string id = efaxgtk::fileCurrent(setup_.faxin, changed,
                                                        "FAX: efax-0.9a was ended before the call was over\n", error);
            if (!error.empty()) {
                say("Cannot keep what " + printable(current) + " holds: " + printable(error) + ".");
                next.result = kResultFailed;
                next.reason = error;
                return false;
            }
            if (!id.empty()) {
                say("The pages an ended receive left in " + printable(current) + " are the fax " + id + ".");
                // Counts as a fax received though no call was answered: next() lists faxin again
                // and finds it there.
                return true;
            }
        }
        // mkdir fails if the directory has appeared since the test above, so of two programs that
        // start together just one gets to wait here.
        if (::mkdir(current.c_str(), 0700) != 0) {
            say("Cannot make " + printable(current) + ": " + std::strerror(errno) + ".");
            next.result = kResultFailed;
            next.reason = "cannot make " + current;
            return false;
        }
        say("Waiting for a fax call on " + printable(setup_.device) + " for " + printable(name) + ".");
        if (keys_.available()) say("Press any key to stop waiting.");
        bool stopped = false;
        std::string output;
        bool answered = false;
        ModemWatch watch;
        watch.onLine = [&](const std::string& line) {
            // Kept whole, hidden lines included: it becomes the fax's log, or the log the user is
            // pointed to when no fax came.
            output += line + '\n';
            if (line.find("fax call answered") != std::string::npos) answered = true;
        };
        // Only the wait: a key in a call that came is swallowed.
        watch.keyStops = [&] { return !answered; };
        const std::time_t began = std::time(nullptr);
        // Runs inside `current`, so the pages land there under the bare pattern "current", where
        // fileCurrent looks for them.
        const std::optional<ProcessResult> run =
            runEfax(efaxgtk::answerArgs(setup_, "current", false), current, keys_, stopped, watch);
        next.seconds = static_cast<long>(std::time(nullptr) - began);
        if (!run) {
            // An empty `current` left behind would be taken for a waiting standby and block the
            // next receive.
            fs::remove(current, ec);
            next.result = kResultFailed;
            next.reason = "efax-0.9a did not start";
            return false;
        }
        std::string error;
        // Comes before any look at how the run ended, so pages that arrived are kept even after an
        // error, a signal or a key.
        const std::string id = efaxgtk::fileCurrent(setup_.faxin, std::time(nullptr), output, error);
        if (!error.empty()) {
            say("Cannot keep the received pages: " + printable(error) + "; they stay in " + printable(current) + ".");
            next.result = kResultFailed;
            next.reason = error;
            return false;
        }
        // A fax with errors is a received fax all the same; listFaxin reads the errors from its
        // log again and notes them in `cutShort`.
        if (!id.empty()) {
            const RunLog log = efaxgtk::readRun(output);
            if (!log.success) say("efax-0.9a reported errors in the call; the pages that came are kept.");
            return true;
        }
        if (interrupted()) {
            say("Interrupted; no fax received for " + printable(name) + ".");
            next.result = kResultInterrupted;
            next.reason = "interrupted while waiting for a fax";
        } else if (stopped && !answered) {
            say("Stopped waiting; no fax received for " + printable(name) + ".");
            // Stopping the wait is the user's choice and no failure. `endRun` stays set, so no
            // further call is waited for.
            next.failed = false;
        } else {
            say("No fax received for " + printable(name) + ".");
            const std::string logPath = keepLog("receive", output);
            for (const std::string& line : toldOf(output, logPath)) say(line);
            if (!logPath.empty()) next.files.push_back(logPath);
            next.result = kResultFailed;
            // Nothing was filed, so the reason has to come from the output and the exit status.
            next.reason = efaxgtk::failureReason(run->exitCode, efaxgtk::readRun(output));
        }
        return false;
    }

    LineSetup setup_;
    // Belongs to the caller of receiving() and must outlive this object.
    const StoredFaxes& record_;
    KeyWatch keys_;
    std::set<std::string> brokenLast_;  // stored without their broken last page
};

class EfaxGtkLine : public FaxLine {
public:
    explicit EfaxGtkLine(LineSetup setup) : setup_(std::move(setup)) {}

    bool dials() const override { return true; }

    // The speed the -c option sets; efax-0.9a asks the modem otherwise.
    LineSpeed speed() const override {
        // Takes both spellings, "-c1,3,0,2" and "-c 1,3,0,2", and goes by the first one
        // efaxSendSpeed can read. The value is handed over as a TXCAP setting because that is the
        // form the function reads.
        const std::vector<std::string> words = efaxgtk::optionWords(setup_.options);
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].rfind("-c", 0) != 0) continue;
            const std::string caps = words[i].size() > 2    ? words[i].substr(2)
                                     : i + 1 < words.size() ? words[i + 1]
                                                            : "";
            if (const std::optional<int> set = efaxSendSpeed("TXCAP=" + caps)) return {*set, *set};
        }
        return {};
    }

    // The program is looked for first; if it is missing, the settings are not checked and the user
    // gets that one message.
    bool usable() override { return checkProgram() && checkSetup(setup_); }

    SendResult send(const Outgoing& fax) override;

    std::string journalName() const override { return std::string(kSource) + " " + setup_.device; }

    std::optional<std::vector<WaitingFax>> waiting(std::string& error) override {
        // Loaded anew on each call, so faxes stored by another run in the meantime are left out. A
        // record that cannot be read is an error and not an empty one, or every fax would show as
        // waiting.
        StoredFaxes record(storedFaxesPath());
        if (!record.load(error)) return std::nullopt;
        std::vector<WaitingFax> rows;
        for (const efaxgtk::KeptFax& fax : notStored(setup_.faxin, record)) rows.push_back(waitingFax(fax));
        return rows;
    }

    std::optional<std::vector<AnsweredFax>> answered(std::string& error) override {
        // listFaxin gives an empty list for a missing directory, which would look like no faxes;
        // here that becomes an error.
        struct stat st {};
        if (::stat(setup_.faxin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "efax-gtk's faxin " + setup_.faxin + " is not a directory";
            return std::nullopt;
        }
        std::vector<AnsweredFax> faxes;
        // Unlike waiting(), this lists stored faxes too and leaves the comparison to the caller;
        // source and ID together are the same key notStored asks the record for.
        for (const efaxgtk::KeptFax& kept : efaxgtk::listFaxin(setup_.faxin)) {
            AnsweredFax fax;
            fax.source = kSource;
            fax.remote = kept.id;
            fax.received = efaxgtk::receivedTime(kept.id);
            fax.pages = static_cast<int>(kept.pages.size());
            fax.station = kept.station;
            fax.cutShort = kept.cutShort;
            fax.files = kept.pages;
            faxes.push_back(std::move(fax));
        }
        return faxes;
    }

    std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes& record) override {
        // A null result means the reason has been said already. The settings are checked before
        // the directory is made, so a faxin that is no full path is not created somewhere by
        // accident.
        if (!usable()) return nullptr;
        std::error_code ec;
        fs::create_directories(setup_.faxin, ec);
        if (ec) {
            say("Cannot make the faxin directory " + printable(setup_.faxin) + ": " + ec.message() + ".");
            return nullptr;
        }
        return std::make_unique<FaxinFaxes>(setup_, record);
    }

private:
    LineSetup setup_;
};

// Makes one call per turn of the loop and leaves it when the fax is sent, the station is wrong,
// the user or a signal stops it, or no try is left. Pages that went are not sent again: `left`
// shrinks from call to call, while `pages` stays whole for numbering.
SendResult EfaxGtkLine::send(const Outgoing& fax) {
    SendResult result;
    result.number = fax.number;
    result.label = fax.label;
    // Stands for the early return on the next line; each later way out sets its own reason or
    // clears it.
    result.reason = "the efax-gtk line could not be used";
    if (!usable()) return result;
    const std::vector<int> busyDelays = *efaxgtk::retryDelays(setup_.busyRetries);
    const std::vector<int> failDelays = *efaxgtk::retryDelays(setup_.failRetries);
    const EfaxNumber dial = efaxNumber(fax.number);
    const std::string number = (dial.settings.empty() ? "" : "P") + dial.number;
    std::vector<std::string> pages;
    for (const PreparedDocument& document : fax.pages->documents) {
        pages.insert(pages.end(), document.pages.begin(), document.pages.end());
    }
    // Plain names in the pages' own directory, for what efax-0.9a says of them.
    const std::string dir = pages.empty() ? std::string() : fs::path(pages.front()).parent_path().string();
    // Bare names are safe only when all pages share one directory, where no two can be the same
    // and efax-0.9a can run. Otherwise the full paths stay, which work from anywhere. Either way
    // the names given are the ones matched against " sent page " later.
    if (std::all_of(pages.begin(), pages.end(),
                    [&](const std::string& page) { return fs::path(page).parent_path() == dir; })) {
        for (std::string& page : pages) page = fs::path(page).filename().string();
    }
    const std::string who = printable(fax.label.empty() ? fax.number : fax.label);
    say("Sending to " + who + " with efax-0.9a on " + printable(setup_.device) + "...");

    KeyWatch keys;
    std::map<std::string, int> callOf;  // the call each page went on
    std::vector<std::string> left = pages;
    std::string output;  // every try's, for the log
    std::size_t busyTry = 0, failTry = 0;
    int call = 1;
    bool toldKeys = false;
    for (;;) {
        // The called station gives its identity before the first page: a
        // wrong one ends the call there.
        bool identified = false;
        std::string said;
        // Starts at the pages already delivered, so the count goes on across calls: with 2 of 5
        // gone, the next call begins at "page 3 of 5".
        std::size_t went = pages.size() - left.size();
        ModemWatch watch;
        // Another program holds the modem: efax-0.9a waits for its lock
        // until it is let go, and a key may stop that wait.
        bool locked = false;
        watch.onLine = [&](const std::string& line) {
            said += line + '\n';
            if (line.find(" locked or busy - waiting") != std::string::npos) {
                // Said once for each lock, as efax-0.9a may repeat its line while it waits.
                if (!locked && keys.available())
                    say("Press any key to stop waiting; the fax then stays in the outbox.");
                locked = true;
            }
            // With the modem open the wait is over; from here a key no longer stops the run, so a
            // call in progress is not cut off by mistake.
            if (line.find(" opened ") != std::string::npos) locked = false;
        };
        watch.keyStops = [&] { return locked; };
        watch.endsCall = [&](const std::string& line) {
            // A DIS without an identity line before it means the station did not name itself. That
            // counts as an empty station, so that an expected one can still be compared before a
            // page goes out.
            const bool none = !identified && line.find("received DIS") != std::string::npos;
            if (line.find("The remote ID is") == std::string::npos && !none) return false;
            identified = true;
            result.station = none ? std::string() : efaxgtk::readRun(line).station;
            // With nothing expected the call goes on, but the station is already noted in the
            // result for the caller.
            if (fax.expectedStation.empty()) return false;
            result.wrongStation =
                compareStations(fax.expectedStation, result.station, fax.strictStation) == StationMatch::Different;
            if (result.wrongStation) say("Wrong station: ending the call before the first page...");
            return result.wrongStation;
        };
        watch.shown = [&](const std::string& line) -> std::string {
            if (line.find(" header:[") == std::string::npos) return {};
            ++went;
            // Capped at the number of pages, so a header line repeated for a page sent twice
            // cannot show "page 6 of 5".
            return "page " + std::to_string(std::min(went, pages.size())) + " of " + std::to_string(pages.size());
        };
        const std::string header =
            efaxgtk::pageHeader(timestamp("%Y/%m/%d %H:%M"), setup_.stationNumber, setup_.stationName);
        bool stopped = false;
        const std::optional<ProcessResult> run =
            runEfax(efaxgtk::sendArgs(setup_, header, number, left), dir, keys, stopped, watch);
        if (!run) {
            result.reason = "efax-0.9a did not start";
            return result;
        }
        // `output` gathers all calls for the log, while `said` holds this one: readRun and
        // callTime must see a single call, or an old ending would be taken for the new one.
        output += said;
        if (stopped) {
            result.problem = "Stopped waiting for the modem, which another program holds (its lock " +
                             printable(efaxgtk::lockFile(setup_.lockDir, setup_.device)) + ").";
            result.reason = "stopped waiting for the modem's lock";
            return result;
        }
        const RunLog log = efaxgtk::readRun(said);
        // emplace keeps the first entry, so a page stays with the call that first delivered it.
        for (const std::string& page : log.sent) callOf.emplace(page, call);
        if (const std::optional<efaxgtk::CallTime> time = efaxgtk::callTime(said, std::time(nullptr))) {
            // Below zero means that no call has been timed yet, and then this one sets the
            // beginning. Calls of 40 and 30 seconds add up to 70; the waits between them are not
            // counted.
            if (result.callSeconds < 0) result.callBegan = time->began;
            result.callSeconds = std::max(0L, result.callSeconds) + time->seconds;
        }
        // Comes before the exit status is looked at: FAX ended this call itself, and its failure
        // must not lead to another try at the same wrong number.
        if (result.wrongStation) {
            const std::string words = wrongStationWords(result.station, fax.expectedStation);
            result.problem = "Not sent: the call to " + who + " was " + words + "; FAX ended it before the first page.";
            result.reason = "wrong station: " + words;
            result.told = toldOf(output, keepLog("send", output));
            return result;
        }
        if (interrupted()) {
            result.end = SendEnd::Interrupted;
            result.reason = "interrupted during the call";
            result.told = toldOf(output, keepLog("send", output));
            return result;
        }
        // One entry for each page of the fax in its order, 0 for a page not yet delivered.
        std::vector<int> calls;
        for (const std::string& page : pages) {
            const auto it = callOf.find(page);
            calls.push_back(it == callOf.end() ? 0 : it->second);
        }
        // Both must agree: a status of 0 without a logged success does not count as sent.
        if (run->exitCode == 0 && log.success) {
            result.end = SendEnd::Sent;
            result.reason.clear();
            result.pages = fax.pages->pageCount();
            // After a success each page went, even one without a " sent page " line, so the gaps
            // are put down to this call: {1, 0, 2} in call 2 becomes {1, 2, 2}.
            for (int& c : calls) c = c == 0 ? call : c;
            result.calls = callsOfPages(calls);
            return result;
        }
        const std::string reason = efaxgtk::failureReason(run->exitCode, log);
        std::vector<std::string> notSent;
        // Keeps the order of the pages, so the rest of the fax arrives in sequence.
        for (const std::string& page : left) {
            if (std::find(log.sent.begin(), log.sent.end(), page) == log.sent.end()) notSent.push_back(page);
        }
        // As the fax script: a busy line is dialled again; a call that sent
        // some pages is made again for the rest.
        const bool busy = reason == "busy";
        // Stays below zero when there is to be no further try. Zero will not do as the mark, since
        // a delay of 0 seconds is a valid setting.
        int delay = -1;
        int tries = 0;
        // Busy and broken-off calls have separate lists and counters, so a run of busy tries does
        // not use up those for the remaining pages. Two delays make three tries, the first call
        // included.
        if (busy && busyTry < busyDelays.size()) {
            delay = busyDelays[busyTry++];
            tries = 1 + static_cast<int>(busyDelays.size());
        } else if (!busy && !log.sent.empty() && !notSent.empty() && failTry < failDelays.size()) {
            delay = failDelays[failTry++];
            tries = 1 + static_cast<int>(failDelays.size());
        }
        std::string wentWords;
        {
            std::string list;
            int count = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i] == 0) continue;
                // Numbers pages by their place in the whole fax: calls of {1, 1, 0} give "pages 1,
                // 2". It tells the user what a new send would repeat.
                list += (list.empty() ? "" : ", ") + std::to_string(i + 1);
                ++count;
            }
            if (count > 0) {
                wentWords = std::string("the recipient has ") + (count == 1 ? "page " : "pages ") + list + " already";
            }
        }
        if (delay < 0) {
            result.problem = "The fax was not sent" + (wentWords.empty() ? std::string() : "; " + wentWords) + ".";
            result.reason = reason;
            result.told = toldOf(output, keepLog("send", output));
            return result;
        }
        // Holds the failures that lead on to another try; the one that ends the sending goes into
        // `reason`.
        result.failedTries.push_back(reason);
        left = notSent;
        ++call;
        say("Try " + std::to_string(call) + " of " + std::to_string(tries) + " at " +
            clockAt(std::time(nullptr) + delay) + ", after: " + printable(reason) + ".");
        if (keys.available() && !toldKeys) say("Press any key to stop waiting; the fax then stays in the outbox.");
        toldKeys = true;
        // False for a key as well as for a signal, so interrupted() is asked to tell them apart; a
        // signal has to come out as SendEnd::Interrupted.
        if (!waitForTry(keys, delay)) {
            if (interrupted()) {
                result.end = SendEnd::Interrupted;
                result.reason = "interrupted while waiting to try again";
                return result;
            }
            result.problem = "Stopped waiting for try " + std::to_string(call) +
                             (wentWords.empty() ? std::string() : "; " + wentWords) + ".";
            result.reason = "stopped before try " + std::to_string(call) + ", after: " + reason;
            result.told = toldOf(output, keepLog("send", output));
            return result;
        }
    }
}

std::string faxinDefault() { return "(efax-gtk's own: ~/faxin)"; }

std::string optionsCheck(const std::string& value) {
    std::string problem = efaxgtk::optionsProblem(value);
    // The cast is needed because toupper is undefined for a negative char, which a byte beyond
    // ASCII can be.
    if (!problem.empty()) problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return problem.empty() ? problem : problem + ".";
}

std::string ringsCheck(const std::string& value) {
    // 0 is refused because S0=0 switches a modem's automatic answer off, and the wait for a call
    // would never end. "05" passes.
    const bool ok = value.size() <= 2 && !value.empty() &&
                    std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                    value != "0" && value != "00";
    return ok ? std::string() : "The rings are a number from 1 to 99.";
}

std::string retriesCheck(const std::string& value) {
    // Uses the same reading as checkSetup, so a list accepted here is accepted before a call as
    // well. An empty one passes and means no further tries.
    return efaxgtk::retryDelays(value) ? std::string()
                                       : "The retries are seconds between tries, blank-separated (30 60 120).";
}

std::string deviceCheck(const std::string& value) {
    const std::string problem = efaxDeviceProblem(value);
    return problem.empty() ? problem : "The device " + problem + ".";
}

// In the order of kSettings.
enum Row { kDevice, kFaxin, kLockDir, kOptions, kRings, kBusyRetries, kFailRetries };

// value() indexes this table with a Row. A setting added here without its name at the same place
// in Row still compiles, but the ones after it are then read from the wrong row.
constexpr Setting kSettings[] = {
    {.conf = "efax-gtk.device",
     .member = nullptr,
     .label = "Modem Device:",
     .length = 255,
     .check = deviceCheck,
     .whenEmpty = nullptr,
     .fallback = "ttyS0",
     .help = "the modem device, ttyS0 or a full path"},
    // efax-gtk's WORK_SUBDIR's faxin, where it lists received faxes.
    {.conf = "efax-gtk.faxin",
     .member = nullptr,
     .label = "faxin Directory:",
     .length = 255,
     .check = directoryProblem,
     .whenEmpty = faxinDefault,
     .help = "efax-gtk's faxin directory (~/faxin): a directory\nfor each fax received; R and receive-due read it"},
    {.conf = "efax-gtk.lock-dir",
     .member = nullptr,
     .label = "Lock Directory:",
     .length = 255,
     .check = directoryProblem,
     .whenEmpty = nullptr,
     .fallback = "/var/lock",
     .help = "where the modem's UUCP lock goes, as efax-gtk's LOCK:\n(/var/lock; LCK..ttyS0)"},
    {.conf = "efax-gtk.options",
     .member = nullptr,
     .label = "More Options:",
     .length = 255,
     .check = optionsCheck,
     .whenEmpty = nullptr,
     .help = "more efax-0.9a options: -o1 (Class 1),\n-c1,3,0,2,0,0,0,0 (9600 bit/s), -iS7=60 ..."},
    {.conf = "efax-gtk.rings",
     .member = nullptr,
     .label = "Rings:",
     .length = 2,
     .check = ringsCheck,
     .whenEmpty = nullptr,
     .fallback = "1",
     .help = "the rings before R answers a call (1)"},
    {.conf = "efax-gtk.busy-retries",
     .member = nullptr,
     .label = "Busy Retries:",
     .length = 120,
     .check = retriesCheck,
     .whenEmpty = nullptr,
     .fallback = "30 60 120 300 60 600 60 60 1200 60 60",
     .help = "seconds between the tries of a busy number\n(30 60 120 300 60 600 60 60 1200 60 60)",
     .confOnly = true},
    {.conf = "efax-gtk.fail-retries",
     .member = nullptr,
     .label = "Fail Retries:",
     .length = 120,
     .check = retriesCheck,
     .whenEmpty = nullptr,
     .fallback = "300 300",
     .help = "seconds before a call for the pages a failed one left\n(300 300)",
     .confOnly = true},
};

std::string value(const FaxSettings& settings, Row row) { return settingValue(settings, kSettings[row]); }

// The line's settings as it uses them.
LineSetup setupOf(const FaxSettings& settings) {
    LineSetup setup;
    setup.device = value(settings, kDevice);
    setup.faxin = value(settings, kFaxin);
    if (setup.faxin.empty()) {
        const char* home = std::getenv("HOME");
        // HOME is used only if it is a full path; a relative one would make faxin depend on where
        // FAX was started.
        setup.faxin = std::string(home != nullptr && *home == '/' ? home : "") + "/faxin";
    }
    setup.lockDir = value(settings, kLockDir);
    setup.options = value(settings, kOptions);
    setup.rings = value(settings, kRings);
    setup.busyRetries = value(settings, kBusyRetries);
    setup.failRetries = value(settings, kFailRetries);
    // The station's number and name come from the general settings and not from this table, which
    // is why checkSetup tests them again for what efax accepts.
    setup.stationNumber = settings.stationNumber;
    setup.stationName = settings.stationName;
    return setup;
}

}  // namespace

std::unique_ptr<FaxLine> makeEfaxGtkLine(const FaxSettings& settings) {
    // The settings are copied into the line, so it neither needs `settings` to live on nor follows
    // later changes to them.
    return std::make_unique<EfaxGtkLine>(setupOf(settings));
}

// The table is constant and lives as long as the program, so the span may be kept.
std::span<const Setting> efaxGtkSettings() { return kSettings; }

}  // namespace vestral::fax
