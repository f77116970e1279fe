/*
 * Turns the text of HylaFAX's tools (faxstat's listings, sendfax's reply, queue files, session
 * logs) into structures, and those into words for the user. Listings are split into lines and then
 * at '|' into fields, whose positions are fixed by the formats privateHylarc supplies, so the
 * formats and the parsers must change together. Lines that do not fit are skipped, as listings mix
 * status lines with rows. Job states are worded twice, at length by describeJob and briefly by
 * shortState. Nothing is kept between calls.
 */
#include "fax/lines/faxstat_output.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "fax/lines/efax_script.hpp"
#include "fax/records/send_later.hpp"

namespace vestral::fax {

namespace {

// Keeps empty fields, since the parsers go by position: "a||b" gives three fields, and a line
// without '|' gives one.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == '|') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// "n:m" of the Pages column.
void parsePair(const std::string& text, int& first, int& second) {
    const std::string t = trim(text);
    const auto colon = t.find(':');
    // "2:5" gives 2 and 5. Without a colon the whole text is the first number and the second is 0,
    // so "3" gives 3 and 0; text that is no number counts as 0.
    first = std::atoi(t.substr(0, colon).c_str());
    second = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
}

std::string clock(long epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M", &local);
    return buffer;
}

// A time as faxstat's listing shows it: the clock within a day, the day
// and hour further on ("Tue06PM").
std::string listedTime(long epoch, long now) {
    // A time already past gives a negative difference and so also shows as the clock alone.
    if (epoch - now < 24 * 3600) return clock(epoch);
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%a%I%p", &local);
    return buffer;
}

std::string dialText(const JobStatus& status) {
    std::string text = "dial " + std::to_string(status.dials);
    // A limit of 0 means none was told, and the text stays "dial 2" rather than "dial 2 of 0".
    if (status.maxDials > 0) text += " of " + std::to_string(status.maxDials);
    return text;
}

// The number of fields in privateHylarc's JobFmt. jobFromFields indexes up to the ninth without
// checking, so its caller must have compared the count with this first.
constexpr std::size_t kJobFields = 9;

JobStatus jobFromFields(const std::vector<std::string>& fields) {
    JobStatus status;
    status.state = trim(fields[1]);
    parsePair(fields[2], status.pagesSent, status.pagesTotal);
    parsePair(fields[3], status.dials, status.maxDials);
    parsePair(fields[4], status.tries, status.maxTries);
    status.scheduled = std::atol(trim(fields[5]).c_str());
    status.owner = trim(fields[6]);
    status.number = trim(fields[7]);
    // The status text comes last and may itself hold a '|'.
    std::string reason = fields[8];
    // Puts back each '|' that splitFields took out of the text: "a|b" arrives as two fields and
    // leaves as one reason.
    for (std::size_t i = 9; i < fields.size(); ++i) reason += "|" + fields[i];
    status.reason = trim(reason);
    return status;
}

// Reads the first run of digits in the name, so "fax00012.tif" gives 12. A name without digits
// leaves strtol an empty string and gives 0, which sorts it to the front.
long sequenceNumber(const std::string& file) {
    std::size_t i = 0;
    while (i < file.size() && !std::isdigit(static_cast<unsigned char>(file[i]))) ++i;
    return std::strtol(file.c_str() + i, nullptr, 10);
}

// "Jan 05 02:23:14.20" of a session log line as if it were UTC in `year`,
// in hundredths of a second; nothing when the line does not start so.
std::optional<long long> sessionStamp(const std::string& line, int year) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The stamp is exactly 18 characters, so this one test covers every fixed index used below, up
    // to 17.
    if (line.size() < 18) return std::nullopt;
    int month = -1;
    for (int m = 0; m < 12; ++m) {
        if (line.compare(0, 3, kMonths[m]) == 0) month = m;
    }
    const auto digits = [&](std::size_t at, std::size_t n, int& into) {
        into = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
            into = into * 10 + (line[i] - '0');
        }
        return true;
    };
    int day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    // The separators are tested before the digits, and the ranges last, once the numbers have been
    // read. A second of 60 is let through for a leap second.
    if (month < 0 || line[3] != ' ' || line[6] != ' ' || line[9] != ':' || line[12] != ':' || line[15] != '.' ||
        !digits(4, 2, day) || !digits(7, 2, hour) || !digits(10, 2, minute) || !digits(13, 2, second) ||
        !digits(16, 2, hundredths) || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm carries a day the month lacks into the next month, so "Feb 29" tried in a common year
    // becomes March 1 instead of failing. Hundredths are kept so that a call's length is rounded
    // only once, at the end.
    return static_cast<long long>(::timegm(&t)) * 100 + hundredths;
}

}  // namespace

// The colon is part of what is compared, so a tag that merely begins another tag does not match
// it. The first matching line wins; a missing tag and one with an empty value both give an empty
// string.
std::string queueFileValue(std::string_view queueFile, std::string_view tag) {
    const std::string head = std::string(tag) + ":";
    for (const std::string& line : splitLines(queueFile)) {
        if (line.starts_with(head)) return trim(std::string_view(line).substr(head.size()));
    }
    return {};
}

// The log's stamps carry neither year nor zone, so both are worked out from `ended`, the job's end
// in seconds since the epoch. The last SESSION END line is matched against it to find the year,
// then the difference that remains gives the zone.
std::optional<CallTimes> sessionLogTimes(std::string_view sessionLog, long ended) {
    if (ended <= 0) return std::nullopt;
    std::string begin, end;
    for (const std::string& line : splitLines(sessionLog)) {
        // The first beginning and the last end are kept, so a log with several sessions is timed
        // as one span.
        if (line.find("]: SESSION BEGIN") != std::string::npos && begin.empty()) begin = line;
        if (line.find("]: SESSION END") != std::string::npos) end = line;
    }
    if (begin.empty() || end.empty()) return std::nullopt;
    const std::time_t anchor = static_cast<std::time_t>(ended);
    std::tm utc{};
    ::gmtime_r(&anchor, &utc);
    // The year that puts the end nearest the job's end: a call at New Year.
    std::optional<long long> endAt;
    int year = 0;
    // Three years are tried because the server's zone can put the stamp on the other side of New
    // Year. With `ended` at 00:10 UTC on January 1, 2027, an end stamped "Dec 31 19:10" lies
    // nearest in 2026.
    for (int y = utc.tm_year + 1900 - 1; y <= utc.tm_year + 1900 + 1; ++y) {
        const auto at = sessionStamp(end, y);
        if (!at) return std::nullopt;
        if (!endAt || std::llabs(*at / 100 - ended) < std::llabs(*endAt / 100 - ended)) {
            endAt = at;
            year = y;
        }
    }
    std::optional<long long> beginAt = sessionStamp(begin, year);
    if (!beginAt) return std::nullopt;
    // A beginning later than the end can only mean that the year changed during the call: "Dec 31
    // 23:58" to "Jan 01 00:03".
    if (*beginAt > *endAt) beginAt = sessionStamp(begin, year - 1);
    // The server's clock runs at its own zone's time, whole quarter hours off.
    const long long offset = (*endAt / 100 - ended + (*endAt / 100 >= ended ? 450 : -450)) / 900 * 900;
    // The offset was rounded to the nearest 900 seconds, with 450 added away from zero because
    // division truncates: 3590 becomes 3600 and -3590 becomes -3600. A gap under 450 seconds
    // between the log's end and the job's end thus counts as no offset. No time zone lies more
    // than 14 hours from UTC, so a larger result means the log and `ended` do not belong together.
    if (std::llabs(offset) > 14 * 3600) return std::nullopt;
    CallTimes times;
    times.began = static_cast<long>(*beginAt / 100 - offset);
    // Rounds to the nearest second: 4249 hundredths give 42 and 4250 give 43. The zone offset
    // cancels out in the difference.
    times.seconds = static_cast<long>((*endAt - *beginAt + 50) / 100);
    return times;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in{std::string(text)};
    while (std::getline(in, line)) {
        // getline removes only the newline, so the '\r' of a CRLF ending goes here. Blank lines
        // inside the text are kept, while a final newline adds no empty line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string isoTime(const std::string& received) {
    // faxstat's "2026/12/22 14.15.20".
    if (received.size() < 16 || received[4] != '/' || received[7] != '/' || received[10] != ' ') return received;
    // "2026/12/22 14.15.20" becomes "2026-12-22 14:15": the cut drops the seconds, and index 13 is
    // the dot between hour and minute.
    std::string out = received.substr(0, 16);
    out[4] = '-';
    out[7] = '-';
    out[13] = ':';
    return out;
}

std::optional<std::string> parseRequestId(std::string_view sendfaxOutput) {
    for (const std::string& line : splitLines(sendfaxOutput)) {
        const auto at = line.find("request id is ");
        if (at == std::string::npos) continue;
        std::string id;
        // 14 is the length of "request id is ". Reading ends at the first character that is no
        // digit, and a line with no digits there does not end the search.
        for (std::size_t i = at + 14; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
            id += line[i];
        }
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

std::optional<JobStatus> parseJobStatus(std::string_view faxstatOutput, std::string_view jobId) {
    for (const auto& [id, status] : parseJobList(faxstatOutput)) {
        // Ids are compared as text, so a leading zero or a blank in `jobId` would find nothing.
        if (id == jobId) return status;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, JobStatus>> parseJobList(std::string_view faxstatOutput) {
    std::vector<std::pair<std::string, JobStatus>> jobs;
    for (const std::string& line : splitLines(faxstatOutput)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < kJobFields) continue;
        const std::string id = trim(fields[0]);
        // Drops the heading row, which has enough fields but no number in the first.
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        jobs.emplace_back(id, jobFromFields(fields));
    }
    return jobs;
}

std::string describeJob(std::string_view jobId, const JobStatus& status) {
    const std::string head = "Job " + std::string(jobId) + ": ";
    const std::string pages = std::to_string(status.pagesTotal) + (status.pagesTotal == 1 ? " page" : " pages");
    const std::string& s = status.state;
    if (s == "P") {
        // Only a time more than a minute ahead is named; a job due now or within 60 seconds reads
        // as plainly queued.
        const long now = static_cast<long>(std::time(nullptr));
        return head + "queued" +
               (status.scheduled > now + 60 ? ", to be sent at " + describeSendTime(status.scheduled, now) : "");
    }
    if (s == "W") return head + "queued, waiting for a free modem";
    if (s == "B") return head + "queued behind another job to the same number";
    if (s == "T") return head + "suspended";
    if (s == "R") {
        // The server runs a job before it dials (the documents are made ready).
        if (status.dials <= 0) return head + "getting the call ready";
        if (status.pagesSent <= 0) return head + "calling (" + dialText(status) + "), 0 of " + pages + " sent";
        // The page under way is the one after those sent: with 2 of 5 sent this says "sending page
        // 3 of 5".
        if (status.pagesSent < status.pagesTotal) {
            return head + "sending page " + std::to_string(status.pagesSent + 1) + " of " +
                   std::to_string(status.pagesTotal);
        }
        return head + "all " + pages + " sent, ending the call";
    }
    if (s == "S") {
        return head + (status.reason.empty() ? "try failed" : status.reason) + "; sleeping until the next try at " +
               clock(status.scheduled) + " after " + dialText(status);
    }
    if (s == "D") return head + "done, " + std::to_string(status.pagesSent) + " of " + pages + " sent";
    if (s == "F") {
        return head + "failed" + (status.reason.empty() ? "" : ": " + status.reason) + " (after " + dialText(status) +
               ")";
    }
    // A state not handled above is shown as the server gave it, so the user still sees something.
    return head + "state " + s + (status.reason.empty() ? "" : " (" + status.reason + ")");
}

bool modemSendsJob(std::string_view faxstatOutput, std::string_view jobId) {
    const std::string tail = "): Sending job " + std::string(jobId);
    for (const std::string& line : splitLines(faxstatOutput)) {
        // The tail must end the line, so job 12 is not found in "Sending job 123". The length test
        // comes first because the subtraction after it is unsigned and would wrap on a shorter
        // line.
        if (line.rfind("Modem ", 0) == 0 && line.size() > tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// Tells an empty queue (an empty list) from a failed query (nothing, with `error` set). Rows count
// only after the "Filename" heading, so status lines before it are never taken for faxes.
std::optional<std::vector<ReceivedFax>> parseReceiveList(std::string_view faxstatOutput, std::string& error) {
    std::vector<ReceivedFax> faxes;
    bool header = false;
    for (const std::string& line : splitLines(faxstatOutput)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 6) continue;
        if (trim(fields[0]) == "Filename") {
            header = true;
            continue;
        }
        if (!header) continue;
        ReceivedFax fax;
        fax.file = trim(fields[0]);
        fax.inProgress = trim(fields[1]) == "*";
        fax.pages = trim(fields[2]);
        fax.received = trim(fields[3]);
        fax.error = trim(fields[4]);
        // The sender's identity comes last and may itself hold a '|'.
        std::string sender = fields[5];
        for (std::size_t i = 6; i < fields.size(); ++i) sender += "|" + fields[i];
        fax.sender = trim(sender);
        if (!fax.file.empty()) faxes.push_back(fax);
    }
    if (!header) {
        // faxstat prints no heading over an empty queue, only the server's
        // status: nothing waits. Anything else is an error.
        for (const std::string& line : splitLines(faxstatOutput)) {
            if (line.rfind("HylaFAX scheduler on ", 0) == 0) return faxes;
        }
        std::string text;
        for (const std::string& line : splitLines(faxstatOutput)) {
            // Joins the lines that are not blank into one, so that whatever faxstat complained of
            // fits a single message.
            if (!trim(line).empty()) text += (text.empty() ? "" : " ") + trim(line);
        }
        error = text.empty() ? "faxstat printed nothing" : text;
        return std::nullopt;
    }
    return faxes;
}

void sortOldestFirst(std::vector<ReceivedFax>& faxes) {
    // Compares numbers, not names: 99999 comes before 100000, which a comparison of text would
    // reverse. Faxes with equal numbers keep faxstat's order.
    std::stable_sort(faxes.begin(), faxes.end(), [](const ReceivedFax& a, const ReceivedFax& b) {
        return sequenceNumber(a.file) < sequenceNumber(b.file);
    });
}

// The order of these fields is what jobFromFields and parseReceiveList index by. The free text,
// which may contain the separator, has to stay last in each row, as only the last field is joined
// together again.
std::string privateHylarc() {
    return "JobFmt: \"%j|%a|%P|%D|%T|%Z|%o|%e|%s\"\n"
           "RcvFmt: \"%f|%z|%p|%Y|%e|%s\"\n";
}

std::string shortState(const JobStatus& status) {
    const std::string& s = status.state;
    const long now = static_cast<long>(std::time(nullptr));
    if (s == "P") return status.scheduled > now + 60 ? "queued for " + listedTime(status.scheduled, now) : "queued";
    if (s == "W") return "waiting for a modem";
    if (s == "B") return "blocked";
    if (s == "T") return "suspended";
    // Unlike describeJob, this says "calling" even before the first dial.
    if (s == "R") return status.pagesSent > 0 ? "sending" : "calling";
    if (s == "S") return "next try " + listedTime(status.scheduled, now);
    if (s == "D") return "done";
    if (s == "F") return "failed";
    return "state " + s;
}

// `reached` holds the total of pages sent by the end of each call, not the pages of that call
// alone. With {1} and a total of 3, page 1 gets call 1 and pages 2 and 3 get call 2, the one after
// the last listed.
std::string pagesByCall(const std::vector<int>& reached, int total) {
    std::vector<int> callOfPage;
    int call = 1;
    for (const int pages : reached) {
        while (static_cast<int>(callOfPage.size()) < std::min(pages, total)) callOfPage.push_back(call);
        // The count goes up even for a call that sent nothing new: {1, 1} with 3 pages puts pages
        // 2 and 3 on the third call.
        ++call;
    }
    while (static_cast<int>(callOfPage.size()) < total) callOfPage.push_back(call);
    return callsOfPages(callOfPage);
}

}  // namespace vestral::fax
