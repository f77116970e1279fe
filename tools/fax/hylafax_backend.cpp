/*
 * Works with a HylaFAX server through its client programs (sendfax, faxstat, faxrm) and fetches
 * received faxes by FTP with libcurl. A send joins each document into one TIFF, submits them,
 * takes the job number from sendfax's words and polls faxstat until the job ends or the wait is
 * given up. A receive lists the server's queue, drops what the fetched record already holds and
 * stores the rest oldest first, one to a name. faxstat prints in the formats of privateHylarc, so
 * those and the parsers have to change together.
 */
#include "fax/hylafax_backend.hpp"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fax/fetched_record.hpp"
#include "fax/journal.hpp"
#include "fax/process.hpp"
#include "fax/report.hpp"
#include "fax/safe_files.hpp"
#include "fax/send_later.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Also the longest time a status change stays unseen between two polls, apart from faxstat's own
// run.
constexpr int kPollMs = 2000;
// Without a terminal nobody can stop the wait: give up after this long.
constexpr auto kUnattendedLimit = std::chrono::minutes(15);
// Counted in a row: five polls without a status, so four pauses of 2 seconds (8 seconds, plus the
// faxstat runs) before the job is given up as out of sight.
constexpr int kUnreachableLimit = 5;

// Takes both line endings: "a\r\nb" gives "a" and "b". A last line without a newline counts, a
// final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in{std::string(text)};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Keeps empty fields, so column positions hold: "7||x" gives three fields, the second empty. The
// result has at least one field, even for an empty line.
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

// Strips blanks and tabs only; text of nothing else becomes empty.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "n:m" of the Pages column.
void parsePair(const std::string& text, int& first, int& second) {
    const std::string t = trim(text);
    // "3:12" gives 3 and 12. Without a colon, substr takes the whole text as the first number and
    // the second is 0; atoi makes 0 of text that is no number.
    const auto colon = t.find(':');
    first = std::atoi(t.substr(0, colon).c_str());
    second = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
}

// Local hour and minute of a time in seconds since the epoch, such as "14:05". The date is
// dropped, so a time tomorrow looks like one today.
std::string clock(long epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M", &local);
    return buffer;
}

// "dial 2 of 12", or just "dial 2" when the server gave no maximum.
std::string dialText(const JobStatus& status) {
    std::string text = "dial " + std::to_string(status.dials);
    if (status.maxDials > 0) text += " of " + std::to_string(status.maxDials);
    return text;
}

// The number of columns in privateHylarc's JobFmt; a shorter line cannot be a job.
constexpr std::size_t kJobFields = 9;

// Needs at least kJobFields fields, which parseJobList checks first, as they are indexed without a
// test. Field 0, the job number, is left to the caller.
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
    for (std::size_t i = 9; i < fields.size(); ++i) reason += "|" + fields[i];
    status.reason = trim(reason);
    return status;
}

// Each public function here that contacts the server calls this first, because host and port go
// into command words and the FTP URL as they stand.
bool checkServer(const FaxSettings& settings) {
    if (!hostProblem(settings.hylafaxHost).empty() || !portProblem(settings.hylafaxPort).empty()) {
        say("The HylaFAX server \"" + printable(settings.hylafaxHost) + ":" + printable(settings.hylafaxPort) +
            "\" is not a host name and port; correct it with FAX options.");
        return false;
    }
    return true;
}

std::string serverAddress(const FaxSettings& settings) { return settings.hylafaxHost + ":" + settings.hylafaxPort; }

// Tries the setting, then the account's login name, then USER, then "anonymous". The result is the
// FTP user and also the owner that userJobs looks for.
std::string loginName(const FaxSettings& settings) {
    if (!settings.hylafaxUser.empty()) return settings.hylafaxUser;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "anonymous";
}

// faxstat reads its formats from ~/.hylarc: a private HOME holds ours.
struct FaxstatHome {
    ScratchDir dir;
    // Remains false when the directory or the file could not be made. Callers test it before they
    // run faxstat, since without these formats the parsers would not know the columns.
    bool ok = false;
    FaxstatHome() {
        if (!dir.ok()) return;
        std::ofstream out(dir.path() + "/.hylarc");
        out << privateHylarc();
        ok = static_cast<bool>(out);
    }
    // The path is good only while this object lives, so keep it in scope across the faxstat runs.
    std::vector<std::string> environment() const { return {"HOME=" + dir.path()}; }
};

// Indents a program's own words under our message, without its blank lines.
void showOutput(const std::string& output) {
    for (const std::string& line : splitLines(output)) {
        if (!trim(line).empty()) say("  " + printable(line));
    }
}

// What writeToFd needs, passed through libcurl's untyped pointer; error brings the reason for a
// failed write back out.
struct FetchTarget {
    int fd = -1;
    std::string error;
};

// libcurl takes any count other than the one it offered as a failed write and ends the transfer,
// so a failure returns 0 and leaves its reason in the target.
std::size_t writeToFd(char* data, std::size_t size, std::size_t count, void* target) {
    auto* t = static_cast<FetchTarget*>(target);
    return writeAll(t->fd, data, size * count, t->error) ? size * count : 0;
}

// A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// fetchReceived reports as "interrupted".
int abortWhenInterrupted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return interrupted() ? 1 : 0; }

// RETR recvq/NAME in binary (TYPE I) into the new file `target`: an
// exclusive temporary file beside it, linked into place only when whole.
bool fetchReceived(const FaxSettings& settings, const std::string& remote, const std::string& target,
                   std::string& error) {
    // remote is put in without escaping; the caller passes only names that safeRemoteName
    // accepted, which hold no '/', '%' or '?'.
    const std::string url = "ftp://" + serverAddress(settings) + "/recvq/" + remote;
    const std::string user = loginName(settings);
    return storeExclusive(
        target,
        [&](int fd, std::string& why) {
            CURL* curl = curl_easy_init();
            if (curl == nullptr) {
                why = "libcurl could not start";
                return false;
            }
            FetchTarget sink{fd, {}};
            char message[CURL_ERROR_SIZE] = {0};
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
            // Sends the whole path in one RETR instead of changing into recvq first.
            curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
            // For an IPv4 server libcurl then asks for PASV straight away instead of trying EPSV
            // first.
            curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
            curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
            curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
            // 15 seconds to connect and 300 for the whole transfer, so a silent server cannot hold
            // the run for good.
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
            // Keeps libcurl from using signals for its timeouts, as the program has signal
            // handling of its own.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            // libcurl writes into this array during the transfer, so it must outlive
            // curl_easy_perform.
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFd);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenInterrupted);
            // Despite its name this is needed for the interrupt: libcurl calls the progress
            // function only when NOPROGRESS is 0.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            const CURLcode code = curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            if (code == CURLE_OK) return true;
            // The write error comes first: libcurl would report only that writing failed, while
            // the sink knows why. Its own message is next, and the general text for the code
            // serves when that is empty.
            if (!sink.error.empty()) {
                why = sink.error;
            } else if (code == CURLE_ABORTED_BY_CALLBACK) {
                why = "interrupted";
            } else {
                why = message[0] != '\0' ? message : curl_easy_strerror(code);
            }
            return false;
        },
        error);
}

// Takes "fax00012.tif" but not "../x" or ".hidden": the name goes into a URL, so it must be one
// plain file name. The cast is needed because isalnum is undefined for negative char values.
bool safeRemoteName(const std::string& name) {
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// The first run of digits as a number: "fax00123.tif" gives 123. A name without digits gives 0 and
// so sorts to the front.
long sequenceNumber(const std::string& file) {
    std::size_t i = 0;
    while (i < file.size() && !std::isdigit(static_cast<unsigned char>(file[i]))) ++i;
    return std::strtol(file.c_str() + i, nullptr, 10);
}

}  // namespace

// "2026/12/22 14.15.20" becomes "2026-12-22 14:15": the seconds are cut and the separators at 4, 7
// and 13 replaced. Text of another shape comes back unchanged, so it can still be shown.
std::string isoTime(const std::string& received) {
    // faxstat's "2026/12/22 14.15.20".
    if (received.size() < 16 || received[4] != '/' || received[7] != '/' || received[10] != ' ') return received;
    std::string out = received.substr(0, 16);
    out[4] = '-';
    out[7] = '-';
    out[13] = ':';
    return out;
}

// Returns the sentence to show, or nothing when the host will do. A leading '-' is refused because
// it could pass for an option, and '/', '@' and blanks because they would change the meaning of
// the FTP URL. 253 is the longest a DNS name can be.
std::string hostProblem(const std::string& host) {
    if (host.empty()) return "The host is a name or an address, such as localhost or 192.168.1.5.";
    const bool ok = host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
                    std::all_of(host.begin(), host.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
                               c == '[' || c == ']';
                    });
    return ok ? std::string() : "The host is a name or an address: letters, digits, '.', '-', [ ] and ':'.";
}

// At most five digits are converted, so strtol cannot overflow. Empty or non-digit text counts as
// 0 and fails the range test, as "0" and "70000" do.
std::string portProblem(const std::string& port) {
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long value = digits ? std::strtol(port.c_str(), nullptr, 10) : 0;
    return value >= 1 && value <= 65535 ? std::string() : "The port is a number from 1 to 65535, such as 4559.";
}

// An empty name is allowed: loginName then falls back to the account's own.
std::string userProblem(const std::string& user) {
    if (user.empty()) return {};
    const bool ok =
        user.size() <= 32 && user.front() != '-' && std::all_of(user.begin(), user.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '@';
        });
    return ok ? std::string() : "The user is a login name: letters, digits, '.', '_', '-', '@' (or empty).";
}

// The phrase is 14 characters long, so the digits start at at + 14: "request id is 42 (group..."
// gives "42". A line with the phrase but no digit after it is passed over, and the search goes on.
std::optional<std::string> parseRequestId(std::string_view sendfaxOutput) {
    for (const std::string& line : splitLines(sendfaxOutput)) {
        const auto at = line.find("request id is ");
        if (at == std::string::npos) continue;
        std::string id;
        for (std::size_t i = at + 14; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
            id += line[i];
        }
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

// Nothing comes back both when faxstat failed and when the job is not listed; the caller cannot
// tell these apart and counts either as a poll without an answer.
std::optional<JobStatus> parseJobStatus(std::string_view faxstatOutput, std::string_view jobId) {
    for (const auto& [id, status] : parseJobList(faxstatOutput)) {
        if (id == jobId) return status;
    }
    return std::nullopt;
}

// Picks the job lines out of all that faxstat prints: enough columns, and a job number of digits
// only. Headings and server status lines fail one of these tests and are skipped.
std::vector<std::pair<std::string, JobStatus>> parseJobList(std::string_view faxstatOutput) {
    std::vector<std::pair<std::string, JobStatus>> jobs;
    for (const std::string& line : splitLines(faxstatOutput)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < kJobFields) continue;
        const std::string id = trim(fields[0]);
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        jobs.emplace_back(id, jobFromFields(fields));
    }
    return jobs;
}

// One line for the user on where a job stands. sendWithHylafax also compares it with the previous
// one to see whether anything changed, so a value that differs at each poll, such as a running
// clock, would make it print every time.
std::string describeJob(std::string_view jobId, const JobStatus& status) {
    const std::string head = "Job " + std::string(jobId) + ": ";
    const std::string pages = std::to_string(status.pagesTotal) + (status.pagesTotal == 1 ? " page" : " pages");
    const std::string& s = status.state;
    if (s == "P") {
        const long now = static_cast<long>(std::time(nullptr));
        // A time is named only when it is over a minute away: due in 30 seconds is just "queued",
        // due in two hours adds the hour and minute.
        return head + "queued" + (status.scheduled > now + 60 ? ", to be sent at " + clock(status.scheduled) : "");
    }
    if (s == "W") return head + "queued, waiting for a free modem";
    if (s == "B") return head + "queued behind another job to the same number";
    if (s == "T") return head + "suspended";
    if (s == "R") {
        // The server runs a job before it dials (the documents are made ready).
        if (status.dials <= 0) return head + "getting the call ready";
        // The tests go from the start of a call to its end, each relying on the one before. With 5
        // pages, 0 sent is "calling", 2 sent is "sending page 3 of 5", and 5 sent falls through to
        // "ending the call".
        if (status.pagesSent <= 0) return head + "calling (" + dialText(status) + "), 0 of " + pages + " sent";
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
    // A state letter not handled above is shown as it came, so it is not hidden from the user.
    return head + "state " + s + (status.reason.empty() ? "" : " (" + status.reason + ")");
}

// An empty list means the queue is empty; no list means faxstat failed, with its words in error.
// The heading line, whose first column is "Filename", tells the two apart.
std::optional<std::vector<ReceivedFax>> parseReceiveList(std::string_view faxstatOutput, std::string& error) {
    std::vector<ReceivedFax> faxes;
    bool header = false;
    for (const std::string& line : splitLines(faxstatOutput)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 5) continue;
        if (trim(fields[0]) == "Filename") {
            header = true;
            continue;
        }
        // Lines above the heading are not faxes, even if they happen to have enough columns.
        if (!header) continue;
        ReceivedFax fax;
        fax.file = trim(fields[0]);
        fax.inProgress = trim(fields[1]) == "*";
        fax.pages = trim(fields[2]);
        fax.received = trim(fields[3]);
        fax.sender = trim(fields[4]);
        if (!fax.file.empty()) faxes.push_back(fax);
    }
    if (!header) {
        // An empty queue still has its heading; anything else is an error.
        std::string text;
        for (const std::string& line : splitLines(faxstatOutput)) {
            if (!trim(line).empty()) text += (text.empty() ? "" : " ") + trim(line);
        }
        // The server's complaint may run over several lines; they are joined with blanks into one
        // for the message.
        error = text.empty() ? "faxstat printed nothing" : text;
        return std::nullopt;
    }
    return faxes;
}

// Age is judged by the number in the file name, so "fax9.tif" comes before "fax10.tif", which a
// sort by text would turn round. Equal numbers keep the server's order.
void sortOldestFirst(std::vector<ReceivedFax>& faxes) {
    std::stable_sort(faxes.begin(), faxes.end(), [](const ReceivedFax& a, const ReceivedFax& b) {
        return sequenceNumber(a.file) < sequenceNumber(b.file);
    });
}

// The key under which faxes of this server stand in the fetched record, and the line named in the
// journal. Looking up and adding must use the same text, or stored faxes would be offered again.
std::string hylafaxSource(const FaxSettings& settings) { return "hylafax " + serverAddress(settings); }

// Only for messages, as a command the user can type; the runs made here build their own argument
// lists.
std::string faxstatCommand(const FaxSettings& settings) { return "faxstat -s -h " + serverAddress(settings); }

// The column order is fixed by the parsers: jobFromFields reads nine columns by position and
// parseReceiveList five. The status text comes last in JobFmt because it may hold a '|' itself.
std::string privateHylarc() {
    return "JobFmt: \"%j|%a|%P|%D|%T|%Z|%o|%e|%s\"\n"
           "RcvFmt: \"%f|%z|%p|%Y|%s\"\n";
}

// Lists without fetching. It filters and sorts as receiveWithHylafax does, so what is announced
// here is what a receive would store, in the same order; change both together.
std::optional<std::vector<ReceivedFax>> waitingOnServer(const FaxSettings& settings, std::string& error) {
    if (!checkServer(settings)) {
        error = "the server's address is not usable";
        return std::nullopt;
    }
    FetchedRecord record(fetchedRecordPath());
    if (!record.load(error)) return std::nullopt;
    FaxstatHome home;
    if (!home.ok) {
        error = "no scratch directory";
        return std::nullopt;
    }
    const ProcessResult r = runCaptured({"faxstat", "-r", "-h", serverAddress(settings)}, {}, home.environment());
    std::optional<std::vector<ReceivedFax>> listed = parseReceiveList(r.output, error);
    if (!listed) {
        // If faxstat never ran, the parser could only complain about missing output; the real
        // reason replaces that.
        if (!r.started) error = r.startError;
        return std::nullopt;
    }
    const std::string source = hylafaxSource(settings);
    std::vector<ReceivedFax> faxes;
    for (const ReceivedFax& fax : *listed) {
        // Leaves out faxes still coming in, names that cannot go into the URL, and faxes already
        // stored.
        if (!fax.inProgress && safeRemoteName(fax.file) && !record.contains(source, fax.file)) faxes.push_back(fax);
    }
    sortOldestFirst(faxes);
    return faxes;
}

// With -d faxstat lists finished jobs as well, so a caller can learn how an earlier fax ended. The
// jobs of all users are included.
std::optional<std::vector<std::pair<std::string, JobStatus>>> serverJobListing(const FaxSettings& settings,
                                                                               std::string& error) {
    if (!checkServer(settings)) {
        error = "the server's address is not usable";
        return std::nullopt;
    }
    FaxstatHome home;
    if (!home.ok) {
        error = "no scratch directory";
        return std::nullopt;
    }
    const ProcessResult r =
        runCaptured({"faxstat", "-s", "-d", "-h", serverAddress(settings)}, {}, home.environment());
    // The scheduler line shows that the server answered. Without this test a failed connection
    // would look like a server with no jobs.
    if (!r.started || r.output.find("HylaFAX scheduler") == std::string::npos) {
        error = r.started ? trim(r.output.substr(0, r.output.find('\n'))) : r.startError;
        if (error.empty()) error = "faxstat printed nothing";
        return std::nullopt;
    }
    return parseJobList(r.output);
}

// Asks without -d, so finished jobs are not requested, and keeps only the jobs whose owner is
// exactly loginName.
std::optional<std::vector<std::pair<std::string, JobStatus>>> userJobs(const FaxSettings& settings,
                                                                       std::string& error) {
    if (!checkServer(settings)) {
        error = "the server's address is not usable";
        return std::nullopt;
    }
    FaxstatHome home;
    if (!home.ok) {
        error = "no scratch directory";
        return std::nullopt;
    }
    const ProcessResult r = runCaptured({"faxstat", "-s", "-h", serverAddress(settings)}, {}, home.environment());
    if (!r.started || r.output.find("HylaFAX scheduler") == std::string::npos) {
        error = r.started ? trim(r.output.substr(0, r.output.find('\n'))) : r.startError;
        if (error.empty()) error = "faxstat printed nothing";
        return std::nullopt;
    }
    const std::string owner = loginName(settings);
    std::vector<std::pair<std::string, JobStatus>> jobs;
    for (auto& job : parseJobList(r.output)) {
        if (job.second.owner == owner) jobs.push_back(std::move(job));
    }
    return jobs;
}

// The short form of describeJob for the same state letters. A running job is "calling" until its
// first page is through, also while the server is still getting ready.
std::string shortState(const JobStatus& status) {
    const std::string& s = status.state;
    if (s == "P") return "queued";
    if (s == "W") return "waiting for a modem";
    if (s == "B") return "blocked";
    if (s == "T") return "suspended";
    if (s == "R") return status.pagesSent > 0 ? "sending" : "calling";
    if (s == "S") return "next try " + clock(status.scheduled);
    if (s == "D") return "done";
    if (s == "F") return "failed";
    return "state " + s;
}

// Returns text to show in every case, so a caller cannot tell a removal from a refusal except by
// reading it.
std::string cancelJob(const FaxSettings& settings, const std::string& jobId) {
    if (!checkServer(settings)) return "The server's address is not usable.";
    const ProcessResult r = runCaptured({"faxrm", "-h", serverAddress(settings), jobId});
    if (!r.started) return "Cannot start faxrm: " + r.startError;
    // faxrm exits 0 either way: its words tell.
    std::string said = trim(r.output.substr(0, r.output.find('\n')));
    return said.empty() ? "faxrm said nothing." : said;
}

// Submits the fax, then follows the job. The return value is 0 when the fax was sent or was left
// queued without a failed try; outcome holds the detail. Once the server has the job, leaving this
// function does not cancel it.
int sendWithHylafax(const FaxSettings& settings, const PreparedSet& prepared, const std::string& number,
                    SendOutcome& outcome, const SendOptions& options) {
    const std::string label = printable(options.label.empty() ? number : options.label);
    // Failure is the starting value, so the early returns below need only give a reason.
    outcome.result = kResultFailed;
    if (!checkServer(settings)) {
        outcome.reason = "the server's address is not usable";
        return 1;
    }
    // faxstat is looked for before the submission too, since the job could not be followed without
    // it.
    if (!findProgram("sendfax") || !findProgram("faxstat")) {
        say("HylaFAX's client programs are not installed (apt-get install hylafax-client).");
        outcome.reason = "hylafax-client is not installed";
        return 1;
    }
    // -n leaves out the cover page, so only the prepared pages are sent.
    std::vector<std::string> argv = {"sendfax", "-n", "-h", serverAddress(settings)};
    if (!settings.hylafaxUser.empty()) {
        argv.push_back("-o");
        argv.push_back(settings.hylafaxUser);
    }
    // The pages are made at this resolution; the user's options come after.
    argv.push_back(fineResolution(settings) ? "-m" : "-l");
    const std::time_t now = std::time(nullptr);
    if (options.at) {
        argv.push_back("-a");
        argv.push_back(hylafaxSendTime(*options.at, now));
    }
    for (std::string& word : splitWords(settings.sendfaxOptions)) argv.push_back(std::move(word));
    argv.push_back("-d");
    argv.push_back(number);
    for (std::size_t i = 0; i < prepared.documents.size(); ++i) {
        // The files are doc1.tif, doc2.tif and so on, by position, so two documents of the same
        // name do not collide. A document must have at least one page, as front() is taken
        // untested.
        const PreparedDocument& document = prepared.documents[i];
        // One multi-page TIFF a document, beside its pages.
        const std::string joined =
            fs::path(document.pages.front()).parent_path().string() + "/doc" + std::to_string(i + 1) + ".tif";
        std::string error;
        if (!joinPages(document.pages, joined, error)) {
            say("Cannot send \"" + printable(document.name) + "\": " + printable(error));
            outcome.reason = error;
            return 1;
        }
        // The documents must remain the last words of argv: the loop after the submission unlinks
        // as many words from the end as there are documents. With 12 words and 2 documents those
        // are words 10 and 11, so add options further up.
        argv.push_back(joined);
    }

    say("Sending to " + label + " through the HylaFAX server " + printable(serverAddress(settings)) + "...");
    const ProcessResult submitted = runCaptured(argv);
    // sendfax has copied them to the server; the next recipient's go beside.
    for (std::size_t i = argv.size() - prepared.documents.size(); i < argv.size(); ++i) ::unlink(argv[i].c_str());
    // Read before the interrupt is looked at: the signal may come after the server took the fax,
    // and the user then needs the job number to remove it.
    const std::optional<std::string> job = parseRequestId(submitted.output);
    if (job) outcome.job = *job;
    const std::string shows = printable(faxstatCommand(settings));
    const std::string removes = "faxrm -h " + printable(serverAddress(settings));
    if (interrupted()) {
        if (job) {
            say("Interrupted: job " + *job + " stays queued on the server (" + shows + " shows it; " + removes + " " +
                *job + " removes it).");
            outcome.result = kResultQueued;
            outcome.reason = "interrupted while following it";
        } else {
            say("Interrupted while handing the fax to the server; " + shows + " shows whether it took it.");
            outcome.result = kResultInterrupted;
            outcome.reason = "interrupted while handing it to the server";
        }
        return 1;
    }
    if (!submitted.started) {
        say("Cannot start sendfax: " + printable(submitted.startError));
        outcome.reason = "cannot start sendfax: " + submitted.startError;
        return 1;
    }
    // sendfax ran but named no job; its output is shown in full and the first line kept as the
    // reason.
    if (!job) {
        say("The server did not take the fax. sendfax said:");
        showOutput(submitted.output);
        outcome.reason = trim(submitted.output.substr(0, submitted.output.find('\n')));
        if (outcome.reason.empty()) outcome.reason = "the server did not take the fax";
        return 1;
    }
    say("Submitted as job " + *job + ".");
    // From here on the server has the job, so the exits below that do not set another result leave
    // it as queued.
    outcome.result = kResultQueued;
    if (options.at) {
        // Nobody waits hours for a call: the next FAX run tells how it went.
        say("Job " + *job + " is queued on the server to be sent at " + describeSendTime(*options.at, now) +
            "; a later FAX run tells how it went (" + shows + " shows it).");
        return 0;
    }

    // Failing to follow the job is no failed send, so this returns 0.
    FaxstatHome home;
    if (!home.ok) {
        say("Cannot follow the job (no scratch directory); it stays queued as job " + *job + " (" + shows +
            " shows it).");
        return 0;
    }
    KeyWatch keys;
    if (keys.available()) say("Press any key to stop waiting; the job stays queued.");
    const auto start = std::chrono::steady_clock::now();
    std::string last;
    int unreachable = 0;
    for (;;) {
        const ProcessResult r =
            runCaptured({"faxstat", "-s", "-d", "-h", serverAddress(settings)}, {}, home.environment());
        // Tested before the output is read, so a faxstat run cut short by the signal is not
        // counted as a lost job.
        if (interrupted()) break;
        const std::optional<JobStatus> status = parseJobStatus(r.output, *job);
        if (!status) {
            if (++unreachable >= kUnreachableLimit) {
                say("Lost sight of job " + *job + " on the server; faxstat said:");
                showOutput(r.output.empty() ? r.startError : r.output);
                outcome.reason = "lost sight of the job on the server";
                return 1;
            }
        } else {
            // One good answer starts the count again; only an unbroken run of misses gives up.
            unreachable = 0;
            const std::string line = describeJob(*job, *status);
            const bool changed = line != last;
            if (changed) say(printable(line));
            last = line;
            if (status->state == "D") {
                outcome.result = kResultSent;
                outcome.pages = status->pagesSent;
                return 0;
            }
            if (status->state == "F") {
                outcome.result = kResultFailed;
                outcome.pages = status->pagesSent;
                outcome.reason = status->reason.empty() ? "failed" : status->reason;
                return 1;
            }
            // Asks only when the line is new. The job sleeps through many polls with the same
            // text, and without this test the question would return every 2 seconds.
            if (status->state == "S" && changed) {
                outcome.failedTries.push_back(status->reason.empty() ? "try failed" : status->reason);
                // A failed try: the retries can take hours; nobody is made to
                // watch them unless they ask to.
                if (!keys.available()) {
                    say("Job " + *job + " stays queued on the server; " + shows + " shows it.");
                    outcome.result = kResultTryFailed;
                    return 1;
                }
                say("Press W to wait for the next try; any other key returns (job " + *job + " stays queued).");
                // The wait has no time limit here. Anything but a key leaves the loop for the
                // interrupt message at the end.
                if (keys.wait(-1) != KeyWatch::Event::Key || interrupted()) break;
                if (keys.lastKey() != 'w' && keys.lastKey() != 'W') {
                    say("Stopped waiting; job " + *job + " stays queued on the server (" + shows + " shows it).");
                    outcome.result = kResultTryFailed;
                    return 1;
                }
                say("Waiting for the next try of job " + *job + "...");
            }
        }
        // With a terminal there is no such limit, because the user can stop the wait with a key.
        if (!keys.available() && std::chrono::steady_clock::now() - start > kUnattendedLimit) {
            say("Stopped waiting; job " + *job + " stays queued on the server (" + shows + " shows it).");
            return 0;
        }
        // This is the pause between two polls as well as the watch for a key.
        if (keys.wait(kPollMs) == KeyWatch::Event::Key) {
            say("Stopped waiting; job " + *job + " stays queued on the server (" + shows + " shows it).");
            return 0;
        }
        if (interrupted()) break;
    }
    // Reached only by a break on an interrupt or on a wait that ended without a key. The result is
    // still "queued", which is true of the job.
    say("Interrupted: job " + *job + " stays queued on the server (" + shows + " shows it; " + removes + " " + *job +
        " removes it).");
    outcome.reason = "interrupted while following it";
    return 1;
}

// Pairs the names with the waiting faxes, oldest first, and notes each attempt in the journal. The
// faxes are not removed from the server; the fetched record is what keeps them from being stored
// twice.
int receiveWithHylafax(const FaxSettings& settings, const std::vector<std::string>& names) {
    if (!checkServer(settings)) return 1;
    if (!findProgram("faxstat")) {
        say("HylaFAX's client programs are not installed (apt-get install hylafax-client).");
        return 1;
    }
    FaxstatHome home;
    if (!home.ok) {
        say("Cannot make a scratch directory for faxstat.");
        return 1;
    }
    FetchedRecord record(fetchedRecordPath());
    // Without the record it is unknown which faxes are stored already, so nothing is fetched.
    if (!record.loadOrSay()) return 1;
    std::string error;
    const ProcessResult r = runCaptured({"faxstat", "-r", "-h", serverAddress(settings)}, {}, home.environment());
    if (interrupted()) return 1;
    std::optional<std::vector<ReceivedFax>> listed = parseReceiveList(r.output, error);
    if (!listed) {
        say("Cannot list the received faxes on " + printable(serverAddress(settings)) + ": " +
            printable(r.started ? error : r.startError));
        return 1;
    }
    const std::string source = hylafaxSource(settings);
    std::vector<ReceivedFax> faxes;
    for (const ReceivedFax& fax : *listed) {
        if (!fax.inProgress && safeRemoteName(fax.file) && !record.contains(source, fax.file)) faxes.push_back(fax);
    }
    sortOldestFirst(faxes);
    if (faxes.empty()) {
        say("The server " + printable(serverAddress(settings)) + " holds no received faxes that are not stored yet.");
        return 1;
    }
    // Has to run before the first curl_easy_init. The loop below leaves by break and never by
    // return, so that the matching cleanup is reached.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int stored = 0;
    bool failed = false;
    // Index of the oldest fax not stored yet; it moves on only after a fax is in its file.
    std::size_t next = 0;
    for (const std::string& name : names) {
        // Names left over are each reported but are not failures: with 1 fax and 2 names the
        // result is still 0.
        if (next >= faxes.size()) {
            say("No more received faxes: nothing stored in " + printable(name) + ".");
            continue;
        }
        const ReceivedFax& fax = faxes[next];
        JournalEntry entry;
        entry.time = journalTime(std::time(nullptr));
        entry.direction = "receive";
        entry.number = fax.sender;
        // The server's page count is text; atoi gives 0 if it is not a number.
        entry.pages = entry.announced = std::atoi(fax.pages.c_str());
        entry.line = source;
        entry.files = {name};
        entry.job = fax.file;
        if (!fetchReceived(settings, fax.file, name, error)) {
            say("Cannot fetch " + printable(fax.file) + " into " + printable(name) + ": " + printable(error) +
                "; it stays on the server.");
            entry.result = kResultFailed;
            entry.reason = "cannot fetch it: " + error;
            noteInJournal(entry);
            failed = true;
            // Stops at the first failure, so a later fax is not stored ahead of an older one.
            break;
        }
        entry.result = kResultReceived;
        noteInJournal(entry);
        ++next;
        ++stored;
        // The fax is in its file by now, so a failed note does not undo it. A later run would take
        // that fax for a new one, which is why it is said.
        if (!record.add(source, fax.file, error)) say("Stored, but cannot note it as stored: " + printable(error));
        say("Stored " + printable(fax.file) + " (" + printable(fax.pages) + (fax.pages == "1" ? " page" : " pages") +
            ", received " + printable(isoTime(fax.received)) +
            (fax.sender.empty() ? "" : " from " + printable(fax.sender)) + ") in " + printable(name) + ".");
        if (interrupted()) break;
    }
    curl_global_cleanup();
    // next counts the faxes stored, so the difference is what still waits: 5 listed and 2 stored
    // leave 3. A fax that could not be fetched is among them.
    if (const std::size_t more = faxes.size() - next; more > 0) {
        say(std::to_string(more) + (more == 1 ? " more received fax waits" : " more received faxes wait") +
            " on the server; R stores the oldest next.");
    }
    // Success needs at least one stored fax and no failed fetch; an interrupt before the first one
    // gives 1.
    return stored > 0 && !failed ? 0 : 1;
}

}  // namespace vestral::fax
