/*
 * Gives the settings their meaning: where files are kept, what a text value selects, and whether a
 * value is allowed. Settings stay text and are converted when asked for, with a fallback for text
 * that does not fit. officeValueProblem applies the same digit limits as keepBound and
 * journalYears, so a number it accepts is one they can convert; the limits must be changed
 * together.
 */
#include "fax/settings/fax_settings.hpp"

#include <cstdlib>
#include <utility>

namespace vestral::fax {

namespace {

// An empty HOME counts as unset, and both give "/".
std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path("/");
}

// XDG variables count only when they hold an absolute path.
std::filesystem::path xdgDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    return homeDirectory() / fallback;
}

}  // namespace

// An unknown word here means fine, since only "normal" turns it off. The two tests below are the
// other way round: only the exact word turns them on.
bool fineResolution(const FaxSettings& settings) { return settings.resolution != "normal"; }
bool strictStationCheck(const FaxSettings& settings) { return settings.stationCheck == "strict"; }
bool confirmNewNumbers(const FaxSettings& settings) { return settings.confirmNew == "yes"; }

namespace {

// The limit on length keeps std::stoi from overflowing and throwing: 5 digits reach 99999 at most.
// Signs, blanks and empty text fail.
bool allDigits(const std::string& value, std::size_t most) {
    return !value.empty() && value.size() <= most && value.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Each bound is set by itself: a value that does not fit leaves that field as KeepBound
// initialises it.
KeepBound keepBound(const FaxSettings& settings) {
    KeepBound bound;
    if (allDigits(settings.keepDays, 5)) bound.days = std::stoi(settings.keepDays);
    if (allDigits(settings.keepMegabytes, 6)) bound.megabytes = std::stoul(settings.keepMegabytes);
    return bound;
}

int journalYears(const FaxSettings& settings) {
    // "0" gives 0, which is not the fallback; empty text or "1000", with its four digits, gives 7.
    return allDigits(settings.journalYears, 3) ? std::stoi(settings.journalYears) : 7;
}

// Empty means no objection, which is also the answer for a name not tested here. Whether the name
// exists is for the caller to find out.
std::string officeValueProblem(std::string_view name, const std::string& value) {
    if (name == "resolution" && value != "fine" && value != "normal") {
        return "resolution is fine or normal, not \"" + value + "\"";
    }
    if (name == "cover" && value != "never" && value != "always" && value != "ask") {
        return "cover is never, always or ask, not \"" + value + "\"";
    }
    if (name == "station-check" && value != "on" && value != "strict") {
        return "station-check is on or strict, not \"" + value + "\"";
    }
    if (name == "confirm-new" && value != "no" && value != "yes") {
        return "confirm-new is no or yes, not \"" + value + "\"";
    }
    if (name == "keep.days" && !allDigits(value, 5)) return "keep.days is a number of days, not \"" + value + "\"";
    if (name == "keep.megabytes" && !allDigits(value, 6)) {
        return "keep.megabytes is a number of megabytes, not \"" + value + "\"";
    }
    // Unlike the other numbers, this one may be empty.
    if (name == "inbox.remind" && !value.empty() && !allDigits(value, 6)) {
        return "inbox.remind is a number of minutes, not \"" + value + "\"";
    }
    if (name == "journal.years" && !allDigits(value, 3)) {
        return "journal.years is a number of years (0: for ever), not \"" + value + "\"";
    }
    return {};
}

std::filesystem::path settingsPath() { return xdgDirectory("XDG_CONFIG_HOME", ".config") / "vestral" / "fax.conf"; }

std::filesystem::path defaultOutbox() { return xdgDirectory("XDG_DATA_HOME", ".local/share") / "vestral" / "outbox"; }

std::filesystem::path stateDirectory() { return xdgDirectory("XDG_STATE_HOME", ".local/state") / "vestral"; }

std::filesystem::path efaxReceiveDirectory() {
    return xdgDirectory("XDG_DATA_HOME", ".local/share") / "vestral" / "received";
}

std::filesystem::path inboxDirectory(const FaxSettings& settings) {
    // A path from the settings is used as written: "~" is not expanded, and a relative path
    // depends on the working directory.
    return settings.inbox.empty() ? stateDirectory() / "inbox" : std::filesystem::path(settings.inbox);
}

std::filesystem::path outboxDirectory(const FaxSettings& settings) {
    return settings.outbox.empty() ? defaultOutbox() : std::filesystem::path(settings.outbox);
}

// Splits at blanks and tabs outside double quotes. The text a "b c"d "" gives three words: a, then
// b cd, then an empty one; with `keepQuotes` the quotes stay in the words. A backslash has no
// special meaning.
std::vector<std::string> splitWords(std::string_view text, bool keepQuotes) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // Set by the quote itself, so that "" counts as a word although it adds no character.
            inWord = true;
            if (keepQuotes) word += c;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // The clear() after the move gives `word` a known state again before it is reused.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Adds the last word, which no blank ended. A quote left open is no error: the rest of the
    // text belongs to that word.
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace vestral::fax
