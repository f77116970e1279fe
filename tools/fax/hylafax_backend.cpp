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
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fax/process.hpp"
#include "fax/report.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 2000;
// Without a terminal nobody can stop the wait: give up after this long.
constexpr auto kUnattendedLimit = std::chrono::minutes(15);
constexpr int kUnreachableLimit = 5;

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

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "n:m" of the Pages column.
void parsePair(const std::string& text, int& first, int& second) {
    const std::string t = trim(text);
    const auto colon = t.find(':');
    first = std::atoi(t.substr(0, colon).c_str());
    second = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
}

std::string stateName(const std::string& state) {
    if (state == "D") return "done";
    if (state == "F") return "failed";
    if (state == "R") return "sending";
    if (state == "S") return "sleeping until the next try";
    if (state == "W") return "waiting for a modem";
    if (state == "P") return "pending";
    if (state == "B") return "blocked by another job to the same number";
    if (state == "T") return "suspended";
    return "state " + state;
}

bool validHost(const std::string& host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

bool validPort(const std::string& port) {
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool checkServer(const FaxSettings& settings) {
    if (!validHost(settings.hylafaxHost) || !validPort(settings.hylafaxPort)) {
        say("The HylaFAX server \"" + printable(settings.hylafaxHost) + ":" + printable(settings.hylafaxPort) +
            "\" is not a host name and port; correct it with FAX options.");
        return false;
    }
    return true;
}

std::string serverAddress(const FaxSettings& settings) { return settings.hylafaxHost + ":" + settings.hylafaxPort; }

std::string loginName(const FaxSettings& settings) {
    if (!settings.hylafaxUser.empty()) return settings.hylafaxUser;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "anonymous";
}

// faxstat reads its formats from ~/.hylarc: a private HOME holds ours.
struct FaxstatHome {
    ScratchDir dir;
    bool ok = false;
    FaxstatHome() {
        if (!dir.ok()) return;
        std::ofstream out(dir.path() + "/.hylarc");
        out << privateHylarc();
        ok = static_cast<bool>(out);
    }
    std::vector<std::string> environment() const { return {"HOME=" + dir.path()}; }
};

void showOutput(const std::string& output) {
    for (const std::string& line : splitLines(output)) {
        if (!trim(line).empty()) say("  " + printable(line));
    }
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// RETR recvq/NAME in binary (TYPE I) into `target`, through a temporary
// file so that a broken transfer leaves no half fax under the name.
bool fetchReceived(const FaxSettings& settings, const std::string& remote, const std::string& target,
                   std::string& error) {
    const std::string partial = target + ".part";
    FILE* file = std::fopen(partial.c_str(), "wbe");
    if (file == nullptr) {
        error = partial + ": " + std::strerror(errno);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        std::fclose(file);
        std::remove(partial.c_str());
        error = "libcurl could not start";
        return false;
    }
    char message[CURL_ERROR_SIZE] = {0};
    const std::string url = "ftp://" + serverAddress(settings) + "/recvq/" + remote;
    const std::string user = loginName(settings);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const bool closed = std::fclose(file) == 0;
    if (code != CURLE_OK || !closed) {
        std::remove(partial.c_str());
        error = code != CURLE_OK ? (message[0] != '\0' ? message : curl_easy_strerror(code)) : std::strerror(errno);
        return false;
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        error = target + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

bool safeRemoteName(const std::string& name) {
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

long sequenceNumber(const std::string& file) {
    std::size_t i = 0;
    while (i < file.size() && !std::isdigit(static_cast<unsigned char>(file[i]))) ++i;
    return std::strtol(file.c_str() + i, nullptr, 10);
}

}  // namespace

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

std::optional<JobStatus> parseJobStatus(std::string_view faxstatOutput, std::string_view jobId) {
    for (const std::string& line : splitLines(faxstatOutput)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 5 || trim(fields[0]) != jobId) continue;
        JobStatus status;
        status.state = trim(fields[1]);
        parsePair(fields[2], status.pagesSent, status.pagesTotal);
        // The status text may itself hold a '|'.
        std::string reason = fields[4];
        for (std::size_t i = 5; i < fields.size(); ++i) reason += "|" + fields[i];
        status.reason = trim(reason);
        return status;
    }
    return std::nullopt;
}

std::string modemActivity(std::string_view faxstatOutput, std::string_view jobId) {
    const std::string needle = "job " + std::string(jobId);
    for (const std::string& line : splitLines(faxstatOutput)) {
        if (line.rfind("Modem ", 0) != 0) continue;
        const auto colon = line.find("): ");
        if (colon == std::string::npos) continue;
        const std::string activity = line.substr(colon + 3);
        const auto at = activity.find(needle);
        if (at == std::string::npos) continue;
        const std::size_t end = at + needle.size();
        if (end < activity.size() && std::isdigit(static_cast<unsigned char>(activity[end]))) continue;
        return activity;
    }
    return {};
}

std::string describeJob(std::string_view jobId, const JobStatus& status, std::string_view modem) {
    std::string line = "Job " + std::string(jobId) + ": " + stateName(status.state);
    if (status.state == "R") {
        // Until a modem reports the job, the server is still setting up the call.
        if (modem.empty()) {
            line = "Job " + std::string(jobId) + ": dialing";
        } else if (status.pagesTotal > 0 && status.pagesSent < status.pagesTotal) {
            line += " page " + std::to_string(status.pagesSent + 1) + " of " + std::to_string(status.pagesTotal);
        } else {
            line += ", ending the call";
        }
        if (!modem.empty()) line += " (" + std::string(modem) + ")";
    } else if (status.state == "D") {
        line += ", " + std::to_string(status.pagesSent) + " of " + std::to_string(status.pagesTotal) + " pages sent";
    } else if (status.state == "F") {
        line += status.reason.empty() ? "" : ": " + status.reason;
    } else if (!status.reason.empty()) {
        line += " (" + status.reason + ")";
    }
    return line;
}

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
        error = text.empty() ? "faxstat printed nothing" : text;
        return std::nullopt;
    }
    return faxes;
}

void sortNewestFirst(std::vector<ReceivedFax>& faxes) {
    std::stable_sort(faxes.begin(), faxes.end(), [](const ReceivedFax& a, const ReceivedFax& b) {
        return sequenceNumber(a.file) > sequenceNumber(b.file);
    });
}

std::string privateHylarc() {
    return "JobFmt: \"%j|%a|%P|%D|%s\"\n"
           "RcvFmt: \"%f|%z|%p|%Y|%s\"\n";
}

int sendWithHylafax(const FaxSettings& settings, const std::vector<std::string>& documents, const std::string& number) {
    if (!checkServer(settings)) return 1;
    if (!findProgram("sendfax") || !findProgram("faxstat")) {
        say("HylaFAX's client programs are not installed (apt-get install hylafax-client).");
        return 1;
    }
    std::vector<std::string> argv = {"sendfax", "-n", "-h", serverAddress(settings)};
    for (std::string& word : splitWords(settings.sendfaxOptions)) argv.push_back(std::move(word));
    argv.push_back("-d");
    argv.push_back(number);
    for (const std::string& document : documents) argv.push_back(fs::absolute(document).string());

    say("Sending to " + number + " through the HylaFAX server " + printable(serverAddress(settings)) + "...");
    const ProcessResult submitted = runCaptured(argv);
    if (!submitted.started) {
        say("Cannot start sendfax: " + printable(submitted.startError));
        return 1;
    }
    const std::optional<std::string> job = parseRequestId(submitted.output);
    if (!job) {
        say("The server did not take the fax. sendfax said:");
        showOutput(submitted.output);
        return 1;
    }
    say("Submitted as job " + *job + ".");

    FaxstatHome home;
    if (!home.ok) {
        say("Cannot follow the job (no scratch directory); it stays queued as job " + *job + ".");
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
        const std::optional<JobStatus> status = parseJobStatus(r.output, *job);
        if (!status) {
            if (++unreachable >= kUnreachableLimit) {
                say("Lost sight of job " + *job + " on the server; faxstat said:");
                showOutput(r.output.empty() ? r.startError : r.output);
                return 1;
            }
        } else {
            unreachable = 0;
            const std::string line = describeJob(*job, *status, modemActivity(r.output, *job));
            if (line != last) say(printable(line));
            last = line;
            if (status->state == "D") return 0;
            if (status->state == "F") return 1;
        }
        if (!keys.available() && std::chrono::steady_clock::now() - start > kUnattendedLimit) {
            say("Stopped waiting; job " + *job + " stays queued on the server.");
            return 0;
        }
        if (keys.wait(kPollMs) == KeyWatch::Event::Key) {
            say("Stopped waiting; job " + *job + " stays queued on the server (faxstat -s shows it).");
            return 0;
        }
    }
}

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
    const ProcessResult r = runCaptured({"faxstat", "-r", "-h", serverAddress(settings)}, {}, home.environment());
    std::string error;
    std::optional<std::vector<ReceivedFax>> listed = parseReceiveList(r.output, error);
    if (!listed) {
        say("Cannot list the received faxes on " + printable(serverAddress(settings)) + ": " +
            printable(r.started ? error : r.startError));
        return 1;
    }
    std::vector<ReceivedFax> faxes;
    for (const ReceivedFax& fax : *listed) {
        if (!fax.inProgress && safeRemoteName(fax.file)) faxes.push_back(fax);
    }
    sortNewestFirst(faxes);
    if (faxes.empty()) {
        say("The server " + printable(serverAddress(settings)) + " holds no received faxes.");
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int stored = 0;
    bool failed = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i >= faxes.size()) {
            say("No more received faxes: nothing stored in " + printable(names[i]) + ".");
            continue;
        }
        const ReceivedFax& fax = faxes[i];
        if (!fetchReceived(settings, fax.file, names[i], error)) {
            say("Cannot fetch " + printable(fax.file) + " into " + printable(names[i]) + ": " + printable(error));
            failed = true;
            continue;
        }
        ++stored;
        say("Stored " + printable(fax.file) + " (" + printable(fax.pages) + (fax.pages == "1" ? " page" : " pages") +
            ", received " + printable(fax.received) + (fax.sender.empty() ? "" : " from " + printable(fax.sender)) +
            ") in " + printable(names[i]) + ".");
    }
    curl_global_cleanup();
    return stored > 0 && !failed ? 0 : 1;
}

}  // namespace vestral::fax
