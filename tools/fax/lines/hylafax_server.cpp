/*
 * Asks a HylaFAX server about its jobs and received faxes in two ways: faxstat and faxrm run as
 * child processes whose output is read, while queue files, session logs and the faxes themselves
 * come over FTP. Both ways reach the server by the same host:port text from the settings. The FTP
 * requests share one libcurl, loaded at the first of them, and each opens a handle of its own. A
 * faxstat run needs a FaxstatHome whose ok is true. A lookup that fails returns an empty optional,
 * while cancelJob answers in words either way.
 */
#include "fax/lines/hylafax_server.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <type_traits>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/lines/hylafax_settings.hpp"
#include "fax/lines/stored_faxes.hpp"

namespace vestral::fax {

namespace {

// libcurl hands its write callback a single pointer, so the descriptor and the place for a write
// error travel together. fetchReceived reads the error after the transfer to tell a local write
// failure from a network one.
struct FetchTarget {
    int fd = -1;
    std::string error;
};

// libcurl takes any return other than the size it offered as a failure and ends the transfer, so 0
// stops it at the first failed write.
std::size_t writeToFd(char* data, std::size_t size, std::size_t count, void* target) {
    auto* t = static_cast<FetchTarget*>(target);
    return writeAll(t->fd, data, size * count, t->error) ? size * count : 0;
}

constexpr std::size_t kQueueFileLimit = 64 * 1024;

std::size_t appendToText(char* data, std::size_t size, std::size_t count, void* target) {
    auto* text = static_cast<std::string*>(target);
    // Tested before appending, so the text never grows past 65536 bytes. A longer file makes the
    // whole transfer fail, and serverText returns nothing instead of a cut-off text.
    if (text->size() + size * count > kQueueFileLimit) return 0;
    text->append(data, size * count);
    return size * count;
}

// libcurl calls this again and again during a transfer; 1 makes perform return
// CURLE_ABORTED_BY_CALLBACK.
int abortWhenInterrupted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return interrupted() ? 1 : 0; }

// libcurl is opened only when a received fax is fetched: linked in, it and
// what it brings (TLS, Kerberos, LDAP, SSH: 28 libraries) cost every start
// of FAX, --version and the journal included, for what one call needs.
struct Curl {
    // The types come from curl.h without linking the library. Calls through these pointers go past
    // the header's setopt macro, so numeric options must be passed as long (0L, not 0).
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
};

// Loads libcurl at the first call and returns the same table ever after. A failure is kept too:
// later calls give the same reason without trying again.
const Curl* curl(std::string& error) {
    // Declared before the table because the lambda that fills the table writes the reason here.
    static std::string why;
    static const Curl* loaded = []() -> const Curl* {
        void* lib = nullptr;
        // The first name that loads is taken; the later ones are not tried, even if a function
        // turns out to be missing from it.
        for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}) {
            lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (lib != nullptr) break;
        }
        if (lib == nullptr) {
            // dlerror tells only of the latest failure, so the message is about the last name
            // tried.
            const char* message = ::dlerror();
            why = std::string("libcurl cannot be loaded (apt-get install libcurl4)") +
                  (message != nullptr ? ": " + std::string(message) : std::string());
            return nullptr;
        }
        // Static, because the pointer returned must outlive the lambda.
        static Curl found;
        // Casts the address to the type of the field it fills; a missing function leaves null
        // there and ends the chain of tests below.
        const auto symbol = [&](auto& into, const char* name) {
            into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(::dlsym(lib, name));
            return into != nullptr;
        };
        if (!symbol(found.globalInit, "curl_global_init") || !symbol(found.init, "curl_easy_init") ||
            !symbol(found.setopt, "curl_easy_setopt") || !symbol(found.perform, "curl_easy_perform") ||
            !symbol(found.cleanup, "curl_easy_cleanup") || !symbol(found.strerror, "curl_easy_strerror")) {
            why = "the libcurl found lacks the calls FAX needs";
            return nullptr;
        }
        // Global set-up has to come before the first easy handle. Inside the static's initialiser
        // it runs once per process.
        found.globalInit(CURL_GLOBAL_DEFAULT);
        return &found;
    }();
    if (loaded == nullptr) error = why;
    return loaded;
}

// How every request logs in to the server: as `user` without a password,
// straight to the file, over active FTP (the server's data connections);
// a key pressed or an end signal stops it.
void ftpRequest(const Curl& lib, CURL* handle, const std::string& url, const std::string& user) {
    // libcurl copies string options, so the strings need not outlive this call.
    lib.setopt(handle, CURLOPT_URL, url.c_str());
    lib.setopt(handle, CURLOPT_USERNAME, user.c_str());
    lib.setopt(handle, CURLOPT_PASSWORD, "");
    lib.setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    lib.setopt(handle, CURLOPT_FTP_USE_EPSV, 0L);
    lib.setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
    // Keeps libcurl from using signals for its timeouts, which could disturb the program's own
    // signal handling.
    lib.setopt(handle, CURLOPT_NOSIGNAL, 1L);
    lib.setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenInterrupted);
    // Without this libcurl never calls the progress function, and an interrupt would not end a
    // transfer.
    lib.setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

// Such names can go into a URL path without escaping: fax00012.tif passes, while an empty name,
// .hidden, a/b and a%20b do not. The cast keeps isalnum defined for bytes above 127.
bool safeRemoteName(const std::string& name) {
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

}  // namespace

std::string serverAddress(const FaxSettings& settings) {
    return hylafaxSetting(settings, HylafaxSetting::Host) + ":" + hylafaxSetting(settings, HylafaxSetting::Port);
}

// Tries the setting, the account of the real user id, then USER, so the result is not empty merely
// because the setting is. userJobs compares job owners with this same name.
std::string loginName(const FaxSettings& settings) {
    if (std::string user = hylafaxSetting(settings, HylafaxSetting::User); !user.empty()) return user;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "anonymous";
}

// Puts the settings through the same checks as their table rows, before the values reach a command
// line or URL.
bool checkServer(const FaxSettings& settings) {
    const std::string host = hylafaxSetting(settings, HylafaxSetting::Host);
    const std::string port = hylafaxSetting(settings, HylafaxSetting::Port);
    if (!hostProblem(host).empty() || !portProblem(port).empty()) {
        say("The HylaFAX server \"" + printable(host) + ":" + printable(port) +
            "\" is not a host name and port; correct it with FAX options.");
        return false;
    }
    return true;
}

// listWaiting looks up stored faxes under this exact text. With another host or port in the
// settings, faxes recorded under the old address no longer match.
std::string hylafaxSource(const FaxSettings& settings) { return "hylafax " + serverAddress(settings); }

std::string faxstatCommand(const FaxSettings& settings) { return "faxstat -s -h " + serverAddress(settings); }

// ok stays false when there is no directory, so it must be tested before environment() is used.
FaxstatHome::FaxstatHome() {
    if (!dir.ok()) return;
    std::ofstream out(dir.path() + "/.hylarc");
    out << privateHylarc();
    ok = static_cast<bool>(out);
}

std::unique_ptr<FaxstatHome> faxstatHomeFor(const FaxSettings& settings, std::string& error) {
    if (!checkServer(settings)) {
        error = "the server's address is not usable";
        return nullptr;
    }
    auto home = std::make_unique<FaxstatHome>();
    if (!home->ok) {
        error = "no scratch directory";
        return nullptr;
    }
    return home;
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(output)) {
        // Trimming only decides whether a line is blank; the line itself keeps its inner and
        // leading spaces.
        if (!trim(line).empty()) lines.push_back("  " + printable(line));
    }
    return lines;
}

void showOutput(const std::string& output) {
    for (const std::string& line : outputLines(output)) say(line);
}

// The remote name enters the URL as it stands, which suits the names listWaiting lets through.
// storeExclusive supplies the descriptor; the lambda fills it and gives the reason when it returns
// false.
bool fetchReceived(const FaxSettings& settings, const std::string& remote, const std::string& target,
                   std::string& error) {
    const std::string url = "ftp://" + serverAddress(settings) + "/recvq/" + remote;
    const std::string user = loginName(settings);
    return storeExclusive(
        target,
        [&](int fd, std::string& why) {
            // Must come before the local handle below, which hides the function of the same name.
            const Curl* lib = curl(why);
            if (lib == nullptr) return false;
            CURL* curl = lib->init();
            if (curl == nullptr) {
                why = "libcurl could not start";
                return false;
            }
            // libcurl keeps only pointers to the sink and the message buffer, so both must live
            // until perform has returned and the handle is cleaned up.
            FetchTarget sink{fd, {}};
            char message[CURL_ERROR_SIZE] = {0};
            ftpRequest(*lib, curl, url, user);
            lib->setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
            lib->setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
            // Covers the whole request, connecting included: five minutes at most.
            lib->setopt(curl, CURLOPT_TIMEOUT, 300L);
            lib->setopt(curl, CURLOPT_ERRORBUFFER, message);
            lib->setopt(curl, CURLOPT_WRITEFUNCTION, writeToFd);
            lib->setopt(curl, CURLOPT_WRITEDATA, &sink);
            const CURLcode code = lib->perform(curl);
            lib->cleanup(curl);
            if (code == CURLE_OK) return true;
            // The write error is asked first, since libcurl itself would only report that the
            // callback failed. The zeroed buffer shows whether libcurl left a detailed message;
            // otherwise its general text for the code is used.
            if (!sink.error.empty()) {
                why = sink.error;
            } else if (code == CURLE_ABORTED_BY_CALLBACK) {
                why = "interrupted";
            } else {
                why = message[0] != '\0' ? message : lib->strerror(code);
            }
            return false;
        },
        error);
}

// The first csi: line decides. "csi: FAX LAB" gives "FAX LAB", "csi:<UNSPECIFIED>" gives an empty
// string, and a file without the line gives nothing.
std::optional<std::string> queueFileStation(std::string_view queueFile) {
    for (const std::string& line : splitLines(queueFile)) {
        if (!line.starts_with("csi:")) continue;
        const std::string csi = trim(std::string_view(line).substr(4));
        // What the server writes when the station gave none.
        return csi == "<UNSPECIFIED>" ? std::string() : csi;
    }
    return std::nullopt;
}

namespace {

// Ids become part of a server path, so only plain digits pass: 12 does, 12a, -1 and an empty id do
// not.
bool jobNumber(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A small file of the server's (a queue file, a session log) as text;
// nothing when it cannot be read (not there, not this client's to read).
std::optional<std::string> serverText(const FaxSettings& settings, const std::string& path) {
    // The reason is dropped: callers learn only that there is no text.
    std::string why;
    const Curl* lib = curl(why);
    if (lib == nullptr) return std::nullopt;
    CURL* handle = lib->init();
    if (handle == nullptr) return std::nullopt;
    const std::string user = loginName(settings);
    const std::string url = "ftp://" + serverAddress(settings) + "/" + path;
    std::string text;
    ftpRequest(*lib, handle, url, user);
    lib->setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    // Shorter limits than for a fax: jobStationOnServer may make two requests in a row, at most 15
    // seconds each.
    lib->setopt(handle, CURLOPT_TIMEOUT, 15L);
    lib->setopt(handle, CURLOPT_WRITEFUNCTION, appendToText);
    lib->setopt(handle, CURLOPT_WRITEDATA, &text);
    const CURLcode code = lib->perform(handle);
    lib->cleanup(handle);
    // Text that arrived before a failure is thrown away, so callers never parse part of a file.
    if (code != CURLE_OK) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> jobStationOnServer(const FaxSettings& settings, const std::string& jobId) {
    if (!jobNumber(jobId)) return std::nullopt;
    // The job's queue file: sendq while it runs, doneq once it has ended.
    for (const char* queue : {"sendq/q", "doneq/q"}) {
        // For job 12 this reads sendq/q12, then doneq/q12. The first file that can be read is
        // final, even if it names no station yet.
        if (auto text = serverText(settings, queue + jobId)) return queueFileStation(*text);
        // An interrupt looks like an unreadable file, so without this test the second request
        // would still start.
        if (interrupted()) return std::nullopt;
    }
    return std::nullopt;
}

// Goes from the job to its call in two steps: the done queue file names the session in commid, and
// that session's log holds the times. A job still in sendq therefore gives nothing.
std::optional<CallTimes> jobCallOnServer(const FaxSettings& settings, const std::string& jobId) {
    if (!jobNumber(jobId)) return std::nullopt;
    const auto queueFile = serverText(settings, "doneq/q" + jobId);
    if (!queueFile) return std::nullopt;
    const std::string commid = queueFileValue(*queueFile, "commid");
    if (!jobNumber(commid)) return std::nullopt;
    // commid stays text so that leading zeros survive: 000000123 reads log/c000000123.
    const auto log = serverText(settings, "log/c" + commid);
    if (!log) return std::nullopt;
    // atol turns an empty or non-numeric tts into 0.
    return sessionLogTimes(*log, std::atol(queueFileValue(*queueFile, "tts").c_str()));
}

std::optional<std::vector<ReceivedFax>> listWaiting(const FaxSettings& settings, const FaxstatHome& home,
                                                    const StoredFaxes& record, std::string& error) {
    const ProcessResult r = runCaptured({"faxstat", "-r", "-h", serverAddress(settings)}, {}, home.environment());
    std::optional<std::vector<ReceivedFax>> listed = parseReceiveList(r.output, error);
    if (!listed) {
        // If faxstat never ran, the start error says more than a complaint about its output.
        if (!r.started) error = r.startError;
        return std::nullopt;
    }
    const std::string source = hylafaxSource(settings);
    std::vector<ReceivedFax> faxes;
    for (const ReceivedFax& fax : *listed) {
        // Leaves out faxes still arriving, names that could not go into fetchReceived's URL, and
        // faxes already stored from this server.
        if (!fax.inProgress && safeRemoteName(fax.file) && !record.contains(source, fax.file)) faxes.push_back(fax);
    }
    sortOldestFirst(faxes);
    return faxes;
}

std::optional<std::vector<ReceivedFax>> waitingOnServer(const FaxSettings& settings, std::string& error) {
    if (!checkServer(settings)) {
        error = "the server's address is not usable";
        return std::nullopt;
    }
    StoredFaxes record(storedFaxesPath());
    // A record that cannot be loaded ends the listing; going on without it would show stored faxes
    // as waiting again.
    if (!record.load(error)) return std::nullopt;
    FaxstatHome home;
    if (!home.ok) {
        error = "no scratch directory";
        return std::nullopt;
    }
    return listWaiting(settings, home, record, error);
}

namespace {

// faxstat's job rows: the send queue, and with `done` the done queue too.
std::optional<std::vector<std::pair<std::string, JobStatus>>> listJobs(const FaxSettings& settings, bool done,
                                                                       std::string& error) {
    const std::unique_ptr<FaxstatHome> home = faxstatHomeFor(settings, error);
    if (home == nullptr) return std::nullopt;
    std::vector<std::string> argv = {"faxstat", "-s", "-h", serverAddress(settings)};
    // Inserted after -s, giving faxstat -s -d -h host:port.
    if (done) argv.insert(argv.begin() + 2, "-d");
    const ProcessResult r = runCaptured(argv, {}, home->environment());
    // The scheduler's status line marks a real answer, so a queue without jobs still counts as
    // success. Otherwise the first line of output becomes the error.
    if (!r.started || r.output.find("HylaFAX scheduler") == std::string::npos) {
        error = r.started ? trim(r.output.substr(0, r.output.find('\n'))) : r.startError;
        if (error.empty()) error = "faxstat printed nothing";
        return std::nullopt;
    }
    return parseJobList(r.output);
}

}  // namespace

std::optional<std::vector<std::pair<std::string, JobStatus>>> serverJobListing(const FaxSettings& settings,
                                                                               std::string& error) {
    return listJobs(settings, true, error);
}

std::optional<std::vector<std::pair<std::string, JobStatus>>> userJobs(const FaxSettings& settings,
                                                                       std::string& error) {
    auto jobs = listJobs(settings, false, error);
    if (!jobs) return std::nullopt;
    const std::string owner = loginName(settings);
    // An empty list means this user has no jobs queued; an empty optional means the server could
    // not be asked.
    std::erase_if(*jobs, [&](const auto& job) { return job.second.owner != owner; });
    return jobs;
}

std::string cancelJob(const FaxSettings& settings, const std::string& jobId) {
    if (!checkServer(settings)) return "The server's address is not usable.";
    const ProcessResult r = runCaptured({"faxrm", "-h", serverAddress(settings), jobId});
    if (!r.started) return "Cannot start faxrm: " + r.startError;
    // faxrm exits 0 either way: its words tell.
    std::string said = trim(r.output.substr(0, r.output.find('\n')));
    // Callers get a sentence to show in every case, never an empty one.
    return said.empty() ? "faxrm said nothing." : said;
}

}  // namespace vestral::fax
