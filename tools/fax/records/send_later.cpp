/*
 * Turns what a user writes as a sending time into a moment, and a moment back into words for the
 * user, the schedule and sendfax. The text is split into lower-case words, matched against a day
 * and a clock time, and built up in local time by mktime. Callers pass the present moment in;
 * nothing here reads the clock. The schedule's text holds minutes and no seconds.
 */
#include "fax/records/send_later.hpp"

#include <cctype>
#include <vector>

namespace vestral::fax {

namespace {

std::string lower(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(lower(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(lower(word));
    return out;
}

// "7:30" has its colon at 1 and is 4 long, so it passes; "7:3" and "123:00" do not. The digits are
// checked before stoi, which would throw on other text.
bool clockTime(const std::string& word, int& hour, int& minute) {
    const auto colon = word.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || word.size() != colon + 3) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i != colon && !std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    }
    hour = std::stoi(word.substr(0, colon));
    minute = std::stoi(word.substr(colon + 1));
    return hour < 24 && minute < 60;
}

std::time_t at(std::time_t now, int daysAhead, int hour, int minute) {
    std::tm local{};
    ::localtime_r(&now, &local);
    // mktime carries a day past the month's end over: 31 December plus one is 1 January.
    local.tm_mday += daysAhead;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // Lets mktime find out whether summer time holds on the target day, so the clock time stays as
    // asked across a change.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string format(std::time_t when, const char* pattern) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // The longest pattern used here gives 16 characters; when a text does not fit, strftime leaves
    // the buffer undefined.
    char text[40];
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

}  // namespace

std::optional<std::time_t> parseSendTime(std::string_view text, std::time_t now, std::string& problem) {
    std::vector<std::string> w = words(text);
    if (!w.empty() && w.front() == "at") w.erase(w.begin());
    int day = -1;  // -1: not said
    int hour = 0;
    int minute = 0;
    bool haveTime = false;
    for (const std::string& word : w) {
        if ((word == "today" || word == "tomorrow") && day < 0) {
            day = word == "today" ? 0 : 1;
        } else if (!haveTime && clockTime(word, hour, minute)) {
            haveTime = true;
        } else {
            // A second day, a second time or an unknown word voids a time already found: "18:00
            // 19:00" is refused whole.
            haveTime = false;
            break;
        }
    }
    if (!haveTime) {
        problem = "\"" + std::string(text) +
                  "\" is not a time to send at: give a time of day such as 18:00, or tomorrow 07:30.";
        return std::nullopt;
    }
    if (day < 0) {
        const std::time_t today = at(now, 0, hour, minute);
        // A time equal to now counts as past and goes to tomorrow.
        return today > now ? today : at(now, 1, hour, minute);
    }
    const std::time_t when = at(now, day, hour, minute);
    if (when <= now) {
        problem = "Today at " + format(when, "%H:%M") + " is past; give a later time, or tomorrow.";
        return std::nullopt;
    }
    return when;
}

std::string describeSendTime(std::time_t when, std::time_t now) {
    const std::string day = format(when, "%Y-%m-%d");
    if (day == format(now, "%Y-%m-%d")) return format(when, "%H:%M");
    // Just the date is compared; noon keeps clear of clock changes near midnight.
    if (day == format(at(now, 1, 12, 0), "%Y-%m-%d")) return "tomorrow " + format(when, "%H:%M");
    return format(when, "%Y-%m-%d %H:%M");
}

std::string scheduleText(std::time_t when) { return format(when, "%Y-%m-%d %H:%M"); }

std::optional<std::time_t> parseScheduleText(std::string_view text) {
    const std::string t(text);
    std::tm local{};
    // The length refuses trailing text, which sscanf alone would let through.
    if (t.size() != 16 || std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                                      &local.tm_hour, &local.tm_min) != 5) {
        return std::nullopt;
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

std::string hylafaxSendTime(std::time_t when, std::time_t now) {
    // Rounded up, so the fax does not go early: 61 seconds give 120 / 60 = 2 minutes, 60 give 1.
    const long minutes = when > now ? static_cast<long>((when - now + 59) / 60) : 0;
    return "now + " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace vestral::fax
