/*
 * Lists the faxes an answering line has taken and fetches one of them into a single file. For
 * efax, the logs are read first into LogFacts, keyed by a fax's base name, and then matched with
 * the page files in the spool, so that a call still coming in is held back. For HylaFAX the
 * server's own list is turned into the same AnsweredFax entries, and other lines answer for
 * themselves. fetchAnswered relies on what the listing filled in: page files present mean a local
 * copy or join, none means asking the line by the remote name.
 */
#include "fax/lines/answered_faxes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "fax/base/safe_files.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/lines/efax_script.hpp"
#include "fax/lines/efax_settings.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/hylafax_server.hpp"
#include "fax/lines/stored_faxes.hpp"
#include "fax/records/inbox.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Bounds the memory spent on each log; the newest calls stand at its end.
constexpr std::size_t kLogTail = 4 * 1024 * 1024;
constexpr const char* kEfaxAnswerSource = "efax answer";

// The last `most` bytes of a regular file (a log the script appends to
// for ever).
std::string tailOf(const std::string& path, std::size_t most) {
    // A file that cannot be opened or read gives an empty string, which the caller takes for a
    // file that is no log. A longer file is read from size minus `most`, so the first line may be
    // cut.
    std::string error;
    const int fd = openRegularFile(path, error);
    if (fd < 0) return {};
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0) {
        const off_t from = st.st_size > static_cast<off_t>(most) ? st.st_size - static_cast<off_t>(most) : 0;
        bytes.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), from);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return bytes;
}

// Drops the directory and the last extension, so a page "fax-7.001" in a log and the files of the
// fax meet under the same key "fax-7".
std::string baseOf(std::string_view name) {
    std::string leaf = fs::path(std::string(name)).filename().string();
    const auto dot = leaf.rfind('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// What the logs say of each fax: the calling station, and whether the
// efax run that received it has ended.
struct LogFacts {
    // The keys are base names as baseOf makes them. A fax in `named` but not in `ended` was begun
    // in a log that does not show its end.
    std::map<std::string, std::string> station;
    std::set<std::string> ended;
    std::set<std::string> named;
    // When the newest log that names each fax last changed.
    std::map<std::string, std::time_t> logChanged;
};

// Walks one log line by line, carrying the caller's ID and the bases received since the last
// opening. "opened", "remote ID -> 555 0100", "received -> fax-7.001" and "done, returning 0"
// leave fax-7 named, with station "555 0100", and ended. A last line without a newline is read
// too.
void readLog(std::string_view log, std::time_t changed, LogFacts& facts) {
    std::string remote;
    std::vector<std::string> thisRun;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        const std::string_view line = log.substr(start, end - start);
        start = end + 1;
        // A new run starts clean: the ID of an earlier call must not stick to this one, nor may
        // this run's end vouch for pages of a run that broke off.
        if (line.find(" opened ") != std::string_view::npos) {
            remote.clear();
            thisRun.clear();
        }
        if (const auto at = line.find("remote ID ->"); at != std::string_view::npos) {
            remote = trimmed(line.substr(at + 12));
        }
        if (const auto at = line.find("received ->"); at != std::string_view::npos) {
            const std::string base = baseOf(trimmed(line.substr(at + 11)));
            facts.named.insert(base);
            facts.logChanged[base] = std::max(facts.logChanged[base], changed);
            facts.station[base] = remote;
            thisRun.push_back(base);
        }
        // Whatever value efax returned, the run is over and no more pages will come from it.
        if (line.find("done, returning") != std::string_view::npos) {
            facts.ended.insert(thisRun.begin(), thisRun.end());
            thisRun.clear();
        }
    }
}

// A dot and exactly three digits at the end: "fax-7.001" passes, "fax-7.1" and "fax-7.0001" do
// not.
bool pageFile(const std::string& leaf) {
    const auto dot = leaf.rfind('.');
    return dot != std::string::npos && leaf.size() - dot == 4 &&
           leaf.find_first_not_of("0123456789", dot + 1) == std::string::npos;
}

// Files that cannot be examined are passed over; with none left the result is 0.
std::time_t newestChange(const std::vector<std::string>& files) {
    std::time_t newest = 0;
    for (const std::string& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) newest = std::max(newest, st.st_mtime);
    }
    return newest;
}

}  // namespace

std::vector<AnsweredFax> efaxAnswered(const std::string& spool, const std::string& logDir,
                                      std::chrono::seconds settled) {
    LogFacts facts;
    std::error_code ec;
    for (const std::string& dir : {spool, logDir}) {
        if (dir.empty()) continue;
        // A directory that is missing or cannot be read sets the error code and adds no facts,
        // without stopping the listing.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            std::error_code kind;
            // Pages may lie in the same directory as the logs; skipping them by name saves reading
            // images as text.
            if (pageFile(leaf) || !it->is_regular_file(kind)) continue;
            // The answering efax's log (DEV.PID) and the script's collected ones.
            const std::string log = tailOf(it->path().string(), kLogTail);
            struct stat st {};
            const std::time_t changed = ::stat(it->path().c_str(), &st) == 0 ? st.st_mtime : 0;
            if (log.find("efax: ") != std::string::npos) readLog(log, changed, facts);
        }
    }
    std::vector<AnsweredFax> faxes;
    const std::time_t now = std::time(nullptr);
    for (const EfaxReceived& received : listEfaxReceived(spool)) {
        const std::time_t changed = newestChange(received.pages);
        const bool ended = facts.ended.count(received.base) > 0;
        const bool named = facts.named.count(received.base) > 0;
        // An efax that was ended (a reboot, a kill) never says so: its pages
        // and log unchanged that long, what came is what there is.
        const bool abandoned = named && !ended && now - changed >= settled.count() &&
                               now - facts.logChanged[received.base] >= settled.count();
        const bool whole = ended || abandoned || (!named && now - changed >= settled.count());
        if (!whole) continue;
        AnsweredFax fax;
        fax.source = kEfaxAnswerSource;
        fax.remote = received.base;
        struct stat st {};
        // The time comes from the first page, nearest to when the call came in, and falls back to
        // the newest change if that page cannot be examined.
        fax.received = inboxTime(::stat(received.pages.front().c_str(), &st) == 0 ? st.st_mtime : changed);
        fax.pages = static_cast<int>(received.pages.size());
        if (const auto s = facts.station.find(received.base); s != facts.station.end()) fax.station = s->second;
        fax.files = received.pages;
        if (abandoned) fax.cutShort = "the answering efax ended without saying the call was over";
        faxes.push_back(std::move(fax));
    }
    return faxes;
}

std::optional<std::vector<AnsweredFax>> answeredFaxes(const FaxSettings& settings, std::string& error) {
    if (settings.line == "efax") {
        const std::string spool = efaxSetting(settings, EfaxSetting::AnswerDir);
        struct stat st {};
        // Checked here because efaxAnswered passes over a directory it cannot open: a wrong
        // setting would look like a spool without faxes.
        if (::stat(spool.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "efax's answer spool " + spool + " is not a directory";
            return std::nullopt;
        }
        return efaxAnswered(spool, efaxSetting(settings, EfaxSetting::AnswerLogs));
    }
    if (settings.line == "hylafax") {
        // The home owns the scratch directory in which the empty record's path lies, so it has to
        // outlive the listing.
        const std::unique_ptr<FaxstatHome> home = faxstatHomeFor(settings, error);
        if (home == nullptr) return std::nullopt;
        // Every whole fax on the server: the inbox itself says which it has.
        const StoredFaxes none(home->dir.path() + "/no-record");
        const std::optional<std::vector<ReceivedFax>> listed = listWaiting(settings, *home, none, error);
        if (!listed) return std::nullopt;
        std::vector<AnsweredFax> faxes;
        for (const ReceivedFax& r : *listed) {
            AnsweredFax fax;
            fax.source = hylafaxSource(settings);
            fax.remote = r.file;
            fax.received = isoTime(r.received);
            fax.pages = std::atoi(r.pages.c_str());
            fax.station = r.sender;
            fax.cutShort = r.error;
            faxes.push_back(std::move(fax));
        }
        return faxes;
    }
    // Any other line says itself what it keeps.
    return makeFaxLine(settings)->answered(error);
}

bool fetchAnswered(const FaxSettings& settings, const AnsweredFax& fax, const std::string& target, std::string& error,
                   std::string* leftOut) {
    // A single page is copied as it is. When joining several fails, the partial target is removed
    // and the join tried once more without the last page, the one a broken call would cut. If an
    // earlier page is at fault this fails too, and `error` keeps the reason of the first attempt.
    // `leftOut`, when given, is set just when a page was dropped, so a caller can tell a shortened
    // fax from a complete one.
    if (!fax.files.empty()) {
        if (fax.files.size() == 1) return copyIntoNew(fax.files.front(), target, error);
        if (joinPages(fax.files, target, error)) return true;
        ::unlink(target.c_str());
        const std::vector<std::string> before(fax.files.begin(), fax.files.end() - 1);
        std::string again;
        if (!(before.size() == 1 ? copyIntoNew(before.front(), target, again) : joinPages(before, target, again)))
            return false;
        if (leftOut != nullptr) *leftOut = "page " + std::to_string(fax.files.size()) + " came broken and was left out";
        return true;
    }
    return fetchReceived(settings, fax.remote, target, error);
}

}  // namespace vestral::fax
