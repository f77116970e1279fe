/*
 * Keeps faxes that wait to be sent as directories on disk, each holding copies of the documents, a
 * `key = value` description, and a claim file while a run deals with it. Queueing builds the
 * directory under a hidden name and renames it into place; listing reads the descriptions back and
 * works out what stops a job; the notes rewrite chosen lines of a description. A send takes a
 * JobClaim first, copies the documents out with takeJobDocuments, brackets the call with calling()
 * and called(), and ends with remove() or a noted failure. Runs share no memory: a file lock,
 * atomic renames and the claim's text are all that coordinates them.
 */
#include "fax/lines/outbox.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "common/file_io.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/documents/page_count.hpp"
#include "fax/records/send_later.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// The most of a job.txt that is read, both for the listing and before a rewrite; a longer one is
// refused whole, not cut.
constexpr std::size_t kJobLimit = 64 * 1024;

// The files of a job that are no document of the user's.
constexpr const char* kJobFiles[] = {"job.txt", "claim", "call.log"};
// How many of the last non-blank lines of a vanished call's log a claim hands on through
// callSaid().
constexpr std::size_t kCallLinesKept = 8;

// Queueing renames a document that bears one of these names, while listing and sending refuse it.
// Without that, a document could overwrite the description, or the claim could be sent as a fax.
bool reservedName(const std::string& name) {
    return std::find_if(std::begin(kJobFiles), std::end(kJobFiles), [&](const char* f) { return name == f; }) !=
           std::end(kJobFiles);
}

// The job is made whole under a hidden name and then moved to its own,
// never over another: a run that lists the outbox meanwhile sees it whole
// or not at all, and two sends in the same second get different jobs.
bool placeJobDirectory(const fs::path& outbox, const fs::path& made, fs::path& job, std::string& error) {
    // The first job of a second gets the count 1, as in "job-20270105-011002-1". If that name is
    // taken, RENAME_NOREPLACE fails with EEXIST and the next turn tries "-2", up to "-999". `made`
    // lies in the outbox itself, so the rename stays on one filesystem and is a single step.
    const std::string stem = "job-" + timestamp("%Y%m%d-%H%M%S");
    for (int n = 1; n < 1000; ++n) {
        job = outbox / (stem + "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, job.c_str(), RENAME_NOREPLACE) == 0) return true;
        // Only a name already in use is worth another count. Other errors, such as a missing
        // permission, would come back for each of them.
        if (errno != EEXIST && errno != ENOTEMPTY) {
            error = job.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    error = outbox.string() + ": too many jobs in one second";
    return false;
}

// A private outbox: its jobs are no one else's to read or change.
bool makeOutbox(const fs::path& outbox, std::string& error) {
    std::error_code ec;
    // An error here is not looked at: if the parent is still missing, the mkdir below fails and
    // gives the reason.
    if (outbox.has_parent_path()) fs::create_directories(outbox.parent_path(), ec);
    if (::mkdir(outbox.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    // EEXIST above says only that something bears the name. lstat does not follow a link, so a
    // link to a directory is turned down like a plain file.
    struct stat st {};
    if (::lstat(outbox.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "not a directory";
        return false;
    }
    return true;
}

// A file of a job opened in the job's directory, never through a link.
int openInJob(int dirFd, const std::string& name, int flags, std::string& error) {
    // O_NOFOLLOW guards just the last part of a path, so a name with a slash could still lead out
    // through a directory or a link before it. That is why only a bare file name gets as far as
    // openat.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "outside the job";
        return -1;
    }
    // The mode 0600 counts only when `flags` holds O_CREAT. The caller owns the descriptor
    // returned; with O_NOFOLLOW a link shows up as ELOOP, which gets its own wording.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        error = errno == ELOOP ? "a link, not a copy" : std::strerror(errno);
        return -1;
    }
    return fd;
}

// A regular file of the job, whole, when it is at most `limit` bytes.
bool readInJob(int dirFd, const std::string& name, std::size_t limit, std::string& text, std::string& error) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; the fstat below then
    // refuses it before anything is read.
    const int fd = openInJob(dirFd, name, O_RDONLY | O_NONBLOCK, error);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return false;
    }
    text.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tested before the append, so `text` never grows past `limit`. With 65536, a file of
        // 65537 bytes read in full buffers passes eight reads of 8192 and is refused at the ninth,
        // of one byte; a file of exactly 65536 is accepted.
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            error = "too large";
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// "key = value" lines as pairs.
std::vector<std::pair<std::string, std::string>> keyValues(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The first " = " splits the line, so a value may hold another: "reason = a = b" gives
        // "reason" and "a = b". Lines without one are passed over, and repeated keys stay as
        // separate pairs in file order, which the several "document" lines depend on.
        const auto equals = line.find(" = ");
        if (equals != std::string::npos) out.emplace_back(line.substr(0, equals), line.substr(equals + 3));
    }
    return out;
}

// Why a document of the job cannot be sent, or empty.
std::string documentProblem(int dirFd, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || reservedName(name)) {
        return "its document \"" + name + "\" is not a file of the job";
    }
    // Looks at the name itself and not at what a link points to, so that a link can be reported as
    // one. The answer holds only for this moment, and takeJobDocuments checks again on the file it
    // has opened.
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return "its document \"" + name + "\" " +
               (errno == ENOENT ? std::string("is gone")
                                : "cannot be read (" + std::string(std::strerror(errno)) + ")");
    }
    if (S_ISLNK(st.st_mode)) return "its document \"" + name + "\" is a link, not a copy";
    if (!S_ISREG(st.st_mode)) return "its document \"" + name + "\" is not a regular file";
    return {};
}

// A value must stay on its line: a reason such as "busy\nnumber = 1" would otherwise be read back
// as a second key. Each break becomes one space, so a CR LF pair gives two.
std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// When a try failed and why: the last lines of a job's description.
std::string triedLines(const std::string& reason) {
    return "tried = " + timestamp("%Y-%m-%d %H:%M:%S") + "\nreason = " + oneLine(reason) + "\n";
}

// What a job's claim says of a call, read without taking the lock (the
// listing must never stand in a sender's way).
std::string callingNow(int dirFd) {
    std::string text;
    std::string error;
    // A job that no run has claimed yet has no claim file, which here simply means that no call is
    // under way.
    if (!readInJob(dirFd, "claim", 4096, text, error)) return {};
    std::string pid;
    std::string since;
    for (const auto& [key, value] : keyValues(text)) {
        if (key == "pid") pid = value;
        if (key == "calling") since = value;
    }
    // A claim without "calling" belongs to a run that holds the job but is not in a call, or has
    // finished one; neither is worth a word in the listing.
    if (since.empty()) return {};
    const long owner = std::strtol(pid.c_str(), nullptr, 10);
    // Signal 0 only asks whether the process exists, and EPERM means it does but belongs to
    // another user. The test for above 0 matters because kill with 0 addresses the caller's own
    // process group; a missing or unreadable pid becomes 0 and counts as a run that has ended.
    if (owner > 0 && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM)) {
        // Sixteen characters keep the time to the minute: "2027-01-05 01:10:02" becomes
        // "2027-01-05 01:10".
        return "being sent by FAX run " + pid + " since " + since.substr(0, 16);
    }
    return "its call begun " + since.substr(0, 16) + " was cut off: it may have been sent";
}

}  // namespace

// The steps that can fail come before the final rename, so a job under its own name has all its
// copies and its description. Until then there is at most a hidden directory, which `fail`
// removes.
QueuedResult queueInOutbox(const fs::path& outbox, const std::vector<std::string>& documents, const std::string& number,
                           const std::string& dialString, const FailedTry* failed, std::optional<std::time_t> at,
                           const std::string& kept, const std::string& label) {
    QueuedResult result;
    for (const std::string& name : documents) {
        std::error_code ec;
        const auto status = fs::status(name, ec);
        if (ec || !fs::is_regular_file(status)) {
            result.lines.push_back("Cannot send \"" + printable(name) +
                                   "\": " + (ec ? ec.message() : std::string("not a regular file")) + ".");
            return result;
        }
    }
    // Only what converts is queued; its pages are counted, none written. A
    // fax a line did not send converted already: it is kept whatever comes,
    // a Ctrl-C during its call included.
    PageCount count;
    if (failed != nullptr && failed->pages > 0) {
        count.ok = true;
        count.pages = failed->pages;
    } else {
        // A failed try whose page count is unknown (0) comes here too, so its documents must still
        // convert to be queued.
        count = countDocumentPages(documents);
    }
    if (!count.ok) {
        result.lines.push_back(count.problem);
        result.lines.push_back(count.interrupted ? "Interrupted; nothing was queued." : "Nothing was queued.");
        return result;
    }
    std::error_code ec;
    std::string error;
    if (!makeOutbox(outbox, error)) {
        result.lines.push_back("Cannot make the outbox " + printable(outbox.string()) + ": " + error + ".");
        return result;
    }
    // mkdtemp makes the directory with mode 0700 and writes the chosen name back into `pattern`.
    // The ".new-job-" prefix is what listOutbox knows a half-made job by, so the two must change
    // together.
    std::string pattern = (outbox / ".new-job-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        result.lines.push_back("Cannot queue the fax: " + printable(outbox.string()) + ": " + std::strerror(errno) +
                               ".");
        return result;
    }
    const fs::path made = pattern;
    // Any way out between here and the rename must go through this, or the hidden directory stays
    // behind. It reuses `ec`, which is harmless as callers have built their message from it before
    // the call.
    const auto fail = [&](const std::string& line) {
        result.lines.push_back(line);
        fs::remove_all(made, ec);
        return result;
    };

    std::ostringstream description;
    description << "number = " << number << "\n";
    // Cuts trailing spaces: in "T123  " the last other character is at index 3, so four are kept.
    // For an empty or all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, which
    // leaves an empty value.
    description << "dial-string = " << oneLine(dialString.substr(0, dialString.find_last_not_of(' ') + 1)) << "\n";
    description << "submitted = " << timestamp("%Y-%m-%d %H:%M:%S") << "\n";
    if (at) description << "send-at = " << scheduleText(*at) << "\n";
    if (!kept.empty()) description << "kept = " << oneLine(kept) << "\n";
    std::vector<std::string> copied;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // Only the file name is kept, so "/a/x.pdf" and "/b/x.pdf" would clash; the second becomes
        // "2-x.pdf", after its place in the list. A first document named "claim" becomes
        // "1-claim".
        std::string base = fs::path(documents[i]).filename().string();
        // Two documents of the same name from different directories.
        if (base.empty() || std::find(copied.begin(), copied.end(), base) != copied.end() || reservedName(base)) {
            base = std::to_string(i + 1) + "-" + base;
        }
        // Without an overwrite option copy_file fails when the target exists, so a name that
        // clashes even with its prefix ends the queueing instead of replacing an earlier copy.
        fs::copy_file(documents[i], made / base, ec);
        if (ec) {
            return fail("Cannot copy \"" + printable(documents[i]) + "\" into the outbox: " + ec.message() + ".");
        }
        copied.push_back(base);
        description << "document = " << oneLine(base) << "\n";
    }
    description << "pages = " << count.pages << "\n";
    if (failed != nullptr) {
        description << triedLines(failed->reason);
    } else if (interrupted()) {
        return fail("Interrupted; nothing was queued.");
    }
    std::ofstream out(made / "job.txt", std::ios::binary);
    out << description.str();
    // Closed before the stream is tested, as the last buffered bytes are written only now and a
    // full disk may show up no sooner.
    out.close();
    if (!out) return fail("Cannot write " + printable((made / "job.txt").string()) + ".");
    fs::path job;
    if (!placeJobDirectory(outbox, made, job, error)) return fail("Cannot queue the fax: " + printable(error) + ".");

    result.ok = true;
    result.job = job;
    const std::string who = printable(label.empty() ? number : label);
    if (at) {
        result.lines.push_back("Queued in the outbox to be sent to " + who + " at " +
                               describeSendTime(*at, std::time(nullptr)) + " by FAX send-due:");
        result.lines.push_back("  " + printable(job.string()));
        return result;
    }
    result.lines.push_back("Queued, not sent: no fax line is configured.");
    result.lines.push_back("The fax to " + who + " (" + std::to_string(documents.size()) +
                           (documents.size() == 1 ? " document" : " documents") + ") waits in the outbox as");
    result.lines.push_back("  " + printable(job.string()));
    result.lines.push_back("Choose a fax line with FAX options to send faxes.");
    return result;
}

namespace {

// The job's description with the lines of `keys` replaced by `added`.
bool rewriteJob(const fs::path& outbox, const std::string& name, std::initializer_list<const char*> keys,
                const std::string& added, std::string& error) {
    const std::string path = (outbox / name / "job.txt").string();
    std::string text;
    // The directory is opened without following a link, and the description is then read relative
    // to it, under the same checks as in the listing.
    const int dirFd = ::open((outbox / name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        error = (outbox / name).string() + ": " + std::strerror(errno);
        return false;
    }
    const bool read = readInJob(dirFd, "job.txt", kJobLimit, text, error);
    ::close(dirFd);
    if (!read) return false;
    std::string kept;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a test for a prefix. The " = " belongs to it, so "kept" matches
        // "kept = ..." but neither a longer key that begins the same nor a value that holds the
        // word.
        const bool replaced = std::any_of(
            keys.begin(), keys.end(), [&](const char* key) { return line.rfind(std::string(key) + " = ", 0) == 0; });
        // Lines that stay keep their order, and with it the order of the documents; the new ones
        // go to the end.
        if (!replaced) kept += line + "\n";
    }
    try {
        fileio::replaceFile(path, kept + added, 0600);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace

// "interrupted" is dropped each time but written only on request, so an ordinary failure noted
// after a cut-off call clears the mark and dueJobs can pick the job again.
bool noteFailedTry(const fs::path& outbox, const std::string& name, const std::string& reason, std::string& error,
                   bool interrupted) {
    return rewriteJob(outbox, name, {"tried", "reason", "interrupted"},
                      triedLines(reason) + (interrupted ? "interrupted = yes\n" : ""), error);
}

// Replaces an earlier "kept" line, or simply adds one when the job had none.
bool noteKept(const fs::path& outbox, const std::string& name, const std::string& kept, std::string& error) {
    return rewriteJob(outbox, name, {"kept"}, "kept = " + oneLine(kept) + "\n", error);
}

// A job that cannot be read or sent is still listed, with its `problem`, so that the user learns
// of it. When the outbox cannot be opened, `ec` is set by the iterator's constructor and the loop
// does not run.
std::vector<OutboxJob> listOutbox(const fs::path& outbox) {
    std::vector<OutboxJob> jobs;
    std::error_code ec;
    for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
        OutboxJob job;
        job.name = it->path().filename().string();
        // Hidden names are jobs being made or removed; what a run killed
        // meanwhile left of them goes (a job half made after an hour).
        if (job.name.rfind("job-", 0) != 0) {
            struct stat st {};
            // Only real directories with one of the two hidden prefixes are removed; anything else
            // that does not begin with "job-" is left alone. A ".new-job-" directory last changed
            // half an hour ago stays, since its maker may still be copying.
            const bool stale = ::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                               (job.name.rfind(".gone-", 0) == 0 ||
                                (job.name.rfind(".new-job-", 0) == 0 && st.st_mtime < std::time(nullptr) - 3600));
            std::error_code gone;
            if (stale) fs::remove_all(it->path(), gone);
            continue;
        }
        const int dirFd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0) {
            // A link opened with both O_DIRECTORY and O_NOFOLLOW may be reported with either
            // error, so the two share one message.
            job.problem = errno == ELOOP || errno == ENOTDIR
                              ? "it is not a directory of the outbox's own"
                              : std::string("its directory cannot be read (") + std::strerror(errno) + ")";
            jobs.push_back(std::move(job));
            continue;
        }
        struct stat st {};
        // A job of an older FAX, made with the user's umask: private now.
        if (::fstat(dirFd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(dirFd, 0700);
        // A job.txt that is a FIFO or a device must not hang the listing.
        std::string text;
        std::string error;
        if (!readInJob(dirFd, "job.txt", kJobLimit, text, error)) {
            job.problem = "its description job.txt cannot be read (" + error + ")";
            ::close(dirFd);
            jobs.push_back(std::move(job));
            continue;
        }
        // The last line of a repeated key wins, except for "document", which collects. For
        // "interrupted" its presence is enough, whatever the value, and keys not named here, such
        // as "dial-string", are passed over.
        for (const auto& [key, value] : keyValues(text)) {
            if (key == "number") job.number = value;
            if (key == "submitted") job.submitted = value;
            if (key == "pages") job.pages = value;
            if (key == "document") job.documents.push_back(value);
            if (key == "tried") job.tried = value;
            if (key == "reason") job.reason = value;
            if (key == "send-at") job.sendAt = value;
            if (key == "kept") job.kept = value;
            if (key == "interrupted") job.interrupted = true;
        }
        if (job.documents.empty()) job.problem = "it names no document";
        // The first problem found is the one shown; later documents are not looked at after it.
        for (const std::string& document : job.documents) {
            if (!job.problem.empty()) break;
            job.problem = documentProblem(dirFd, document);
        }
        if (job.problem.empty() && job.number.empty()) job.problem = "it has no number";
        job.calling = callingNow(dirFd);
        ::close(dirFd);
        jobs.push_back(std::move(job));
    }
    // The names hold the time and a count: compare the count as a number.
    auto sortKey = [](const OutboxJob& j) {
        // "job-20270105-011002-10" splits at the last dash into "job-20270105-011002" and 10,
        // which puts it after "-2"; compared as text it would come before. The stem has its date
        // and time in fixed width, so text order is time order there.
        const auto dash = j.name.rfind('-');
        const std::string stem = j.name.substr(0, dash);
        long count = 0;
        if (dash != std::string::npos) count = std::strtol(j.name.c_str() + dash + 1, nullptr, 10);
        return std::make_pair(stem, count);
    };
    std::sort(jobs.begin(), jobs.end(),
              [&](const OutboxJob& a, const OutboxJob& b) { return sortKey(a) < sortKey(b); });
    return jobs;
}

// Keeps the order of `jobs`, so the result is oldest first only because listOutbox sorted it.
// `problem` and `calling` are not considered here: a job can be due and still be unsendable or in
// another run's hands.
std::vector<OutboxJob> dueJobs(const std::vector<OutboxJob>& jobs, std::time_t now) {
    std::vector<OutboxJob> due;
    for (const OutboxJob& job : jobs) {
        const std::optional<std::time_t> when = parseScheduleText(job.sendAt);
        if (when && *when <= now && !job.interrupted) due.push_back(job);
    }
    return due;
}

// `problem` must be empty on entry, as text already in it counts as a failure. On failure no path
// is returned, but copies already made stay in `into`, which is the caller's to clear.
std::vector<std::string> takeJobDocuments(const fs::path& outbox, const OutboxJob& job, const std::string& into,
                                          std::string& problem) {
    std::vector<std::string> paths;
    const int dirFd = ::open((outbox / job.name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        problem = std::string("its directory cannot be read (") + std::strerror(errno) + ")";
        return {};
    }
    if (job.documents.empty()) problem = "it names no document";
    for (const std::string& document : job.documents) {
        if (!problem.empty()) break;
        // openInJob refuses names that lead out of the job but would open "job.txt" or "claim";
        // documentProblem supplies the wording for these.
        if (reservedName(document)) {
            problem = documentProblem(dirFd, document);
            break;
        }
        std::string error;
        const int from = openInJob(dirFd, document, O_RDONLY | O_NONBLOCK, error);
        struct stat st {};
        if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Asked again for the better wording. It finds nothing wrong with a regular file that
            // merely may not be opened, and then the reason from openInJob is used.
            problem = documentProblem(dirFd, document);
            if (problem.empty()) problem = "its document \"" + document + "\" cannot be read (" + error + ")";
            if (from >= 0) ::close(from);
            break;
        }
        const std::string target = into + "/" + document;
        // O_EXCL refuses a target that exists, so a document named twice in the description stops
        // the job instead of overwriting the first copy.
        const int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool ok = to >= 0;
        char buffer[65536];
        while (ok) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 is the end of the file and a success; a negative one leaves `ok` false,
            // so that a document cut short is not sent as if whole.
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            ok = writeAll(to, buffer, static_cast<std::size_t>(n), error);
        }
        if (!ok) problem = "its document \"" + document + "\" cannot be copied to send (" + std::strerror(errno) + ")";
        if (to >= 0) ::close(to);
        ::close(from);
        paths.push_back(target);
    }
    ::close(dirFd);
    if (!problem.empty()) return {};
    return paths;
}

namespace {

// Without `calling` the text has only "pid" and "since", which the next run reads as an ordinary
// claim. The "calling" line is what makes it see a vanished call, so it may be there only from the
// start of a call until called().
std::string claimText(const std::string& calling, const std::string& line) {
    std::string text = "pid = " + std::to_string(::getpid()) + "\nsince = " + timestamp("%Y-%m-%d %H:%M:%S") + "\n";
    if (!calling.empty()) text += "calling = " + calling + "\nline = " + oneLine(line) + "\n";
    return text;
}

// Writes at explicit offsets, as readClaim reads at explicit offsets, so both can use one
// descriptor without moving it back to the start. Another run may read the claim between the
// truncation and the write and find it empty, which the constructor's patience allows for.
void rewrite(int fd, const std::string& text) {
    if (fd < 0) return;
    if (::ftruncate(fd, 0) != 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
    // A kill -9 right after must find the call noted.
    ::fdatasync(fd);
}

}  // namespace

// Opens the directory, then the claim, then tries the lock without waiting. Early returns leave
// Unusable, Gone or Busy with the reason in `holder_`; only a run that holds the lock and still
// finds the job in place goes on to Claimed or Vanished and writes itself into the claim.
JobClaim::JobClaim(const fs::path& outbox, const std::string& name, std::chrono::milliseconds patience)
    : dir_(outbox / name) {
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd_ < 0) {
        state_ = errno == ENOENT ? State::Gone : State::Unusable;
        holder_ = std::strerror(errno);
        return;
    }
    std::string error;
    // No O_TRUNC: the lock is not held yet, and the old text may be a live run's claim or the only
    // trace of a call that was cut off.
    fd_ = openInJob(dirFd_, "claim", O_RDWR | O_CREAT, error);
    if (fd_ < 0) {
        holder_ = "its claim cannot be made: " + error;
        return;
    }
    std::string text;
    const auto readClaim = [&] {
        text.clear();
        char buffer[1024];
        ssize_t n = 0;
        while ((n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0 && text.size() < 4096) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    };
    std::string pid;
    std::string since;
    const auto readHolder = [&] {
        readClaim();
        for (const auto& [key, value] : keyValues(text)) {
            if (key == "pid") pid = value;
            if (key == "since") since = value;
            if (key == "calling") callStarted_ = value;
            if (key == "line") callLine_ = value;
        }
        // The claim may hold no pid yet, when its holder has locked it but not written it.
        pid_ = pid.empty() ? std::string("?") : pid;
        holder_ = "FAX run " + pid_ + (since.empty() ? "" : " since " + since);
    };
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        state_ = errno == EWOULDBLOCK ? State::Busy : State::Unusable;
        readHolder();
        // Between its lock and its write the holder's claim is empty or
        // names the run before it, which has ended.
        const auto until = std::chrono::steady_clock::now() + patience;
        const auto alive = [&] {
            const long id = std::atol(pid.c_str());
            return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
        };
        // Reads again about every 10 ms until the claim names a live process or `patience` runs
        // out; the state stays Busy either way, and only the name of the holder gets better.
        while (state_ == State::Busy && !alive() && std::chrono::steady_clock::now() < until) {
            ::usleep(10 * 1000);
            // readHolder sets just the keys it finds, so values of the run before would outlive a
            // claim that has meanwhile been emptied.
            pid.clear();
            since.clear();
            callStarted_.clear();
            callLine_.clear();
            readHolder();
        }
        if (state_ == State::Unusable) holder_ = std::string("its claim cannot be locked: ") + std::strerror(errno);
        return;
    }
    // Sent and removed by the run that held it before: the directory that
    // was opened is no longer the job's.
    struct stat opened {};
    struct stat now {};
    // Compares the directory opened at the start with the one the path names now. This must follow
    // the lock: if it came earlier, the holder could still remove the job between the check and
    // the lock, and this run would then call for a job that has gone.
    if (::fstat(dirFd_, &opened) != 0 || ::lstat(dir_.c_str(), &now) != 0 || opened.st_ino != now.st_ino ||
        opened.st_dev != now.st_dev) {
        state_ = State::Gone;
        return;
    }
    readHolder();
    state_ = callStarted_.empty() ? State::Claimed : State::Vanished;
    if (state_ == State::Vanished) {
        std::string said;
        std::string why;
        // A log that is missing or above 1 MiB leaves callSaid() empty; the state is Vanished all
        // the same.
        if (readInJob(dirFd_, "call.log", 1024 * 1024, said, why)) {
            std::istringstream in(said);
            for (std::string line; std::getline(in, line);) {
                if (line.empty()) continue;
                callSaid_.push_back(line);
                // Dropping the oldest keeps the last eight: of ten non-blank lines, the third to
                // the tenth remain.
                if (callSaid_.size() > kCallLinesKept) callSaid_.erase(callSaid_.begin());
            }
        }
    }
    // A vanished call stays noted until it is settled (called()).
    rewrite(fd_, claimText(callStarted_, callLine_));
}

// Closing the claim drops the lock but does not touch its text. If calling() was not followed by
// called(), the call stays noted and the next run to claim the job finds it Vanished.
JobClaim::~JobClaim() {
    if (logFd_ >= 0) {
        copySaidTo(-1);
        ::close(logFd_);
    }
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

// Does nothing unless this run holds the claim. It must return before the modem dials, so that a
// run killed during the call leaves a trace of it. The log is a help only: when it cannot be
// opened, the call is noted just the same.
void JobClaim::calling(const std::string& line) {
    if (fd_ < 0 || (state_ != State::Claimed && state_ != State::Vanished)) return;
    std::string error;
    logFd_ = openInJob(dirFd_, "call.log", O_WRONLY | O_CREAT | O_TRUNC, error);
    if (logFd_ >= 0) copySaidTo(logFd_);
    callStarted_ = timestamp("%Y-%m-%d %H:%M:%S");
    callLine_ = line;
    rewrite(fd_, claimText(callStarted_, line));
}

// May be called twice, as remove() does after a call already ended. The claim is cleared before
// the log is deleted: a run that dies in between leaves a stray log, which is read only for a
// claim that notes a call.
void JobClaim::called() {
    if (logFd_ >= 0) {
        copySaidTo(-1);
        ::close(logFd_);
        logFd_ = -1;
    }
    if (fd_ >= 0 && (state_ == State::Claimed || state_ == State::Vanished)) {
        rewrite(fd_, claimText("", ""));
        if (dirFd_ >= 0) ::unlinkat(dirFd_, "call.log", 0);
    }
}

// To be called only while the claim is held, since the state is not tested here. The name gets the
// pid, as in ".gone-job-20270105-011002-1-4242", and listOutbox deletes such a directory if this
// run dies before it is emptied.
bool JobClaim::remove(std::string& error) {
    called();
    // Out of sight first, under the lock: no run can claim it after this.
    const fs::path gone = dir_.parent_path() / (".gone-" + dir_.filename().string() + "-" + std::to_string(::getpid()));
    if (std::rename(dir_.c_str(), gone.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::error_code ec;
    fs::remove_all(gone, ec);
    // False here means that some files could not be deleted, not that the job is still queued: it
    // has left its name already, and Gone keeps calling() and called() from writing to its claim.
    if (ec) error = ec.message();
    state_ = State::Gone;
    return !ec;
}

}  // namespace vestral::fax
