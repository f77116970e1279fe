/*
 * Translates between the program's terms and those of the efax script: settings and numbers become
 * the script's words, and its output, logs and page files become results. The functions keep no
 * state, so they can be called in any order on whatever text has been collected. The log readers
 * look for fixed phrases and return an empty value when nothing matches. efaxReasonLines() picks
 * the telling lines, which modemResult() and reasonWords() then boil down to a cause, while
 * filesEndingWith() gives listEfaxReceived() the sorted names its grouping relies on.
 */
#include "fax/lines/efax_script.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "fax/lines/efax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

bool digitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// A directory that cannot be opened gives an empty list, and an error midway ends the walk with
// what was found so far. An empty suffix matches every name, and the entry's type is not checked
// here. Directory order is unspecified, hence the sort.
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Takes only the leading W and P marks off: "PW5551234" gives the number "5551234" and the setting
// DIALPREFIX=P, while "W5551234" gives the same number and no setting. Such letters further in
// stay in the number.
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

std::vector<std::string> efaxIdentitySettings(const FaxSettings& settings) {
    std::vector<std::string> words;
    if (!settings.stationNumber.empty()) words.push_back("FROM=\"" + settings.stationNumber + "\"");
    if (!settings.stationName.empty()) words.push_back("NAME=\"" + settings.stationName + "\"");
    // Another class value adds no word at all, which differs from class 2, where CLASSINIT is
    // assigned an empty value.
    const std::string modemClass = efaxSetting(settings, EfaxSetting::Class);
    if (modemClass == "1") words.push_back("CLASSINIT=-o1");
    if (modemClass == "2") words.push_back("CLASSINIT=");
    if (modemClass == "2.0") words.push_back("CLASSINIT=-o0");
    return words;
}

// Rewrites NAME=value for a shell, with the value in single quotes so that $, backquotes and
// backslashes stay literal. One pair of enclosing double quotes, as efaxIdentitySettings() writes,
// is taken off first. A word without "=" is returned unchanged.
std::string assignmentWord(std::string_view word) {
    const auto equals = word.find('=');
    if (equals == std::string_view::npos) return std::string(word);
    std::string_view value = word.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out(word.substr(0, equals + 1));
    out += '\'';
    for (char c : value) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes, so the string is closed, an
            // escaped quote added and the string opened again: A'B becomes 'A'\''B'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::optional<int> retryDelay(std::string_view line) {
    constexpr std::string_view kWill = "Will try again in ";
    const auto at = line.find(kWill);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + kWill.size());
    int seconds = 0;
    std::size_t i = 0;
    // Six digits at most keep the sum within an int. With a seventh, the rest no longer starts
    // with " second" and the line is refused. "Will try again in 300 seconds" gives 300.
    for (; i < rest.size() && i < 6 && rest[i] >= '0' && rest[i] <= '9'; ++i) seconds = seconds * 10 + (rest[i] - '0');
    if (i == 0 || rest.substr(i).rfind(" second", 0) != 0) return std::nullopt;
    return seconds;
}

std::vector<std::string> sentPages(std::string_view log) {
    std::vector<std::string> pages;
    std::size_t at = 0;
    while ((at = log.find("sent -> ", at)) != std::string_view::npos) {
        at += 8;
        std::size_t end = at;
        while (end < log.size() && log[end] != ' ' && log[end] != '\n' && log[end] != '\r') ++end;
        if (end > at) pages.emplace_back(log.substr(at, end - at));
        // Going on from the end of the name moves the search forward even when the name was empty.
        at = end;
    }
    return pages;
}

std::string reasonWords(std::string_view line) {
    if (line.rfind("efax: ", 0) == 0) line.remove_prefix(6);
    // The time of the message: "53:10 " or "16:53:10 ".
    std::size_t i = 0;
    while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == ':')) ++i;
    // The colon is required so that a line starting with a plain number, as in "3 pages failed",
    // keeps it.
    if (i > 0 && i < line.size() && line[i] == ' ' && line.substr(0, i).find(':') != std::string_view::npos) {
        line.remove_prefix(i + 1);
    }
    return std::string(line);
}

std::string modemResult(std::string_view line) {
    // The first of these the modem says is the call's end; the order puts
    // the longer words first ("NO DIALTONE" before a "NO DIAL" cut short).
    static constexpr std::string_view kResults[] = {"NO DIALTONE", "NO DIAL TONE", "NO ANSWER", "NO CARRIER", "BUSY"};
    // If a line holds two of these, the order of the array decides, not their place in the line.
    // Both spellings of the missing dial tone come back as "NO DIALTONE", so callers need to
    // compare with one.
    for (const std::string_view result : kResults) {
        if (line.find(result) != std::string_view::npos)
            return std::string(result == "NO DIAL TONE" ? "NO DIALTONE" : result);
    }
    return {};
}

// Entry i is the call that carried page i + 1. Neighbouring pages of the same call are joined: {1,
// 1, 2} gives "pages 1-2 on the first call, page 3 on the second". When one call carried
// everything, or the list is empty, the result is empty; all_of() does not reach front() on an
// empty list.
std::string callsOfPages(const std::vector<int>& callOfPage) {
    static constexpr const char* kOrdinals[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    if (std::all_of(callOfPage.begin(), callOfPage.end(), [&](int c) { return c == callOfPage.front(); })) return {};
    std::string words;
    std::size_t start = 0;
    while (start < callOfPage.size()) {
        std::size_t end = start;
        while (end + 1 < callOfPage.size() && callOfPage[end + 1] == callOfPage[start]) ++end;
        const int call = callOfPage[start];
        const std::string pages = start == end ? "page " + std::to_string(start + 1)
                                               : "pages " + std::to_string(start + 1) + "-" + std::to_string(end + 1);
        const std::string which =
            call >= 1 && call <= 6 ? std::string(kOrdinals[call - 1]) : "number " + std::to_string(call);
        words += (words.empty() ? "" : ", ") + pages + " on the " + which + (words.empty() ? " call" : "");
        start = end + 1;
    }
    return words;
}

bool efaxSucceeded(std::string_view output) {
    // Each run of efax ends with "done, returning N (...)"; only the last counts.
    const auto at = output.rfind("returning ");
    return at != std::string_view::npos && output.substr(at, 11) == "returning 0";
}

namespace {

// The seconds within the hour of an efax line's stamp ("efax: 53:10 ..."
// or "efax: 16:53:10 ..."); nothing for a line without one.
std::optional<long> stampInHour(std::string_view line) {
    if (line.rfind("efax: ", 0) == 0) line.remove_prefix(6);
    std::size_t i = 0;
    while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == ':')) ++i;
    const std::string_view stamp = line.substr(0, i);
    const auto colon = stamp.rfind(':');
    // Exactly two characters must follow the last colon and at least one must precede it, which
    // also keeps `colon - 1` below from wrapping.
    if (colon == std::string_view::npos || colon < 1 || stamp.size() - colon != 3) return std::nullopt;
    const auto before = stamp.rfind(':', colon - 1);
    // In "16:53:10" the minutes lie between the two colons, in "53:10" they start the stamp; both
    // give 53 * 60 + 10 = 3190. The hour is dropped, as not every stamp has one.
    const std::string_view minutes = stamp.substr(before == std::string_view::npos ? 0 : before + 1,
                                                  colon - (before == std::string_view::npos ? 0 : before + 1));
    const std::string_view seconds = stamp.substr(colon + 1);
    if (minutes.size() != 2 || !digitsOnly(minutes) || !digitsOnly(seconds)) return std::nullopt;
    const long m = (minutes[0] - '0') * 10 + (minutes[1] - '0');
    const long s = (seconds[0] - '0') * 10 + (seconds[1] - '0');
    if (m > 59 || s > 59) return std::nullopt;
    return m * 60 + s;
}

}  // namespace

// Finds when the last call was dialled and how long it lasted, from stamps that may lack the hour.
// `now` must lie less than an hour after the call's end, or the start comes out whole hours too
// late.
std::optional<EfaxCall> efaxCallTime(std::string_view output, std::time_t now) {
    std::optional<long> dialled;
    std::optional<long> ended;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        const std::optional<long> stamp = stampInHour(line);
        if (!stamp) continue;
        if (line.find(" dialing ") != std::string_view::npos) {
            dialled = stamp;
            // A new dialling drops the end of the try before, so the two stamps belong to the same
            // call. If the last try has no end, there is no result.
            ended.reset();
        } else if (dialled && !ended && line.find("returning ") != std::string_view::npos) {
            ended = stamp;
        }
    }
    if (!dialled || !ended) return std::nullopt;
    std::tm local{};
    localtime_r(&now, &local);
    // The minute is taken from local time because some time zones are not whole hours from UTC.
    const long nowInHour = local.tm_min * 60L + local.tm_sec;
    // A call is shorter than an hour: one across it wraps.
    const long seconds = (*ended - *dialled + 3600) % 3600;
    // Dialled at 59:50 (3590) and ended at 01:20 (80), the call lasted (80 - 3590 + 3600) % 3600 =
    // 90 seconds. If it is now 02:00, it ended 40 seconds ago and began 130 seconds ago.
    const long endedAgo = (nowInHour - *ended + 3600) % 3600;
    return EfaxCall{now - endedAgo - seconds, seconds};
}

// In the T.30 fax protocol, MPS and EOM after a page announce another one and EOP marks the last.
// The latest such signal wins; other received words leave the answer as it was, and with none it
// stays Unheard.
PageSequel lastPageSequel(std::string_view output) {
    PageSequel sequel = PageSequel::Unheard;
    std::size_t at = 0;
    while ((at = output.find("received ", at)) != std::string_view::npos) {
        at += 9;
        const std::string_view word = output.substr(at, 4);
        if (word == "MPS " || word == "EOM ") sequel = PageSequel::More;
        if (word == "EOP ") sequel = PageSequel::End;
    }
    return sequel;
}

std::string remoteStation(std::string_view output) {
    // The last station named counts, so after several tries it is the one from the latest that
    // gave an ID.
    const auto at = output.rfind("remote ID ->");
    if (at == std::string_view::npos) return {};
    std::string_view rest = output.substr(at + 12);
    rest = rest.substr(0, rest.find('\n'));
    const auto first = rest.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = rest.find_last_not_of(" \t\r");
    return std::string(rest.substr(first, last - first + 1));
}

std::vector<std::string> efaxReasonLines(std::string_view log, std::size_t count) {
    // The search is case-sensitive, hence the several spellings. ScriptLogs passes only lines
    // chosen here to modemResult(), so its phrases must be covered too; "NO DIAL" covers both dial
    // tone forms.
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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("returning 0") != std::string::npos) continue;
        const bool telling = std::any_of(std::begin(kSigns), std::end(kSigns),
                                         [&](std::string_view sign) { return line.find(sign) != std::string::npos; });
        // Lines are compared whole, stamp included, so the same words at another time count as a
        // new line. A repeated line keeps its first place.
        if (!telling || std::find(lines.begin(), lines.end(), line) != lines.end()) continue;
        lines.push_back(line);
    }
    // The last ones are the call's end: what finally went wrong.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::vector<EfaxReceived> listEfaxReceived(const std::string& dir) {
    std::vector<EfaxReceived> faxes;
    for (const std::string& file : filesEndingWith(dir, "")) {
        const std::string leaf = fs::path(file).filename().string();
        const auto dot = leaf.rfind('.');
        // A page file ends in a dot and exactly three digits, such as ".001", with something
        // before the dot.
        if (dot == std::string::npos || dot == 0 || leaf.size() - dot != 4 || !digitsOnly(leaf.substr(dot + 1))) {
            continue;
        }
        struct stat st {};
        // lstat() does not follow links, so a symbolic link is skipped like a directory.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string base = leaf.substr(0, dot);
        // Comparing with the last fax is enough because the sorted list puts the pages of one fax
        // side by side, in page order.
        if (faxes.empty() || faxes.back().base != base) faxes.push_back({base, {}});
        faxes.back().pages.push_back(file);
    }
    // Base names are the time of the call (fax-YYYYmmdd-HHMMSS): sorted already.
    return faxes;
}

// "fax-" with eight digits, a dash and six digits makes the 19 characters asked for. The result
// reads YYYY-mm-dd HH:MM, without the seconds; a name of another shape is returned unchanged.
std::string efaxCallTime(const std::string& base) {
    if (base.size() < 19 || base.rfind("fax-", 0) != 0 || base[12] != '-') return base;
    return base.substr(4, 4) + "-" + base.substr(8, 2) + "-" + base.substr(10, 2) + " " + base.substr(13, 2) + ":" +
           base.substr(15, 2);
}

}  // namespace vestral::fax
