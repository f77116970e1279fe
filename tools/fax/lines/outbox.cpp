#include "fax/lines/outbox.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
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

constexpr std::size_t kJobLimit = 64 * 1024;

// mkdir is the lock: two sends in the same second get different jobs.
bool makeJobDirectory(const fs::path& outbox, fs::path& job, std::string& error) {
    const std::string stem = "job-" + timestamp("%Y%m%d-%H%M%S");
    for (int n = 1; n < 1000; ++n) {
        job = outbox / (stem + "-" + std::to_string(n));
        if (::mkdir(job.c_str(), 0700) == 0) return true;
        if (errno != EEXIST) {
            error = job.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    error = outbox.string() + ": too many jobs in one second";
    return false;
}

std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// When a try failed and why: the last lines of a job's description.
std::string triedLines(const std::string& reason) {
    return "tried = " + timestamp("%Y-%m-%d %H:%M:%S") + "\nreason = " + oneLine(reason) + "\n";
}

}  // namespace

QueuedResult queueInOutbox(const fs::path& outbox, const std::vector<std::string>& documents, const std::string& number,
                           const std::string& dialString, const FailedTry* failed, std::optional<std::time_t> at) {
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
        count = countDocumentPages(documents);
    }
    if (!count.ok) {
        result.lines.push_back(count.problem);
        result.lines.push_back(count.interrupted ? "Interrupted; nothing was queued." : "Nothing was queued.");
        return result;
    }
    std::error_code ec;
    fs::create_directories(outbox, ec);
    if (ec) {
        result.lines.push_back("Cannot make the outbox " + printable(outbox.string()) + ": " + ec.message() + ".");
        return result;
    }
    fs::path job;
    std::string error;
    if (!makeJobDirectory(outbox, job, error)) {
        result.lines.push_back("Cannot queue the fax: " + printable(error) + ".");
        return result;
    }

    std::ostringstream description;
    description << "number = " << number << "\n";
    description << "dial-string = " << oneLine(dialString.substr(0, dialString.find_last_not_of(' ') + 1)) << "\n";
    description << "submitted = " << timestamp("%Y-%m-%d %H:%M:%S") << "\n";
    if (at) description << "send-at = " << scheduleText(*at) << "\n";
    std::vector<std::string> copied;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        std::string base = fs::path(documents[i]).filename().string();
        // Two documents of the same name from different directories.
        if (base.empty() || std::find(copied.begin(), copied.end(), base) != copied.end() || base == "job.txt") {
            base = std::to_string(i + 1) + "-" + base;
        }
        fs::copy_file(documents[i], job / base, ec);
        if (ec) {
            result.lines.push_back("Cannot copy \"" + printable(documents[i]) + "\" into the outbox: " + ec.message() +
                                   ".");
            fs::remove_all(job, ec);
            return result;
        }
        copied.push_back(base);
        description << "document = " << oneLine(base) << "\n";
    }
    description << "pages = " << count.pages << "\n";
    if (failed != nullptr) {
        description << triedLines(failed->reason);
    } else if (interrupted()) {
        fs::remove_all(job, ec);
        result.lines.push_back("Interrupted; nothing was queued.");
        return result;
    }
    std::ofstream out(job / "job.txt", std::ios::binary);
    out << description.str();
    out.close();
    if (!out) {
        result.lines.push_back("Cannot write " + printable((job / "job.txt").string()) + ".");
        fs::remove_all(job, ec);
        return result;
    }

    result.ok = true;
    result.job = job;
    if (at) {
        result.lines.push_back("Queued in the outbox to be sent at " + describeSendTime(*at, std::time(nullptr)) +
                               " by FAX send-due:");
        result.lines.push_back("  " + printable(job.string()));
        return result;
    }
    result.lines.push_back("Queued, not sent: no fax line is configured.");
    result.lines.push_back("The fax to " + number + " (" + std::to_string(documents.size()) +
                           (documents.size() == 1 ? " document" : " documents") + ") waits in the outbox as");
    result.lines.push_back("  " + printable(job.string()));
    result.lines.push_back("Choose a fax line with FAX options to send faxes.");
    return result;
}

bool noteFailedTry(const fs::path& outbox, const std::string& name, const std::string& reason, std::string& error) {
    const std::string path = (outbox / name / "job.txt").string();
    std::string text;
    if (!readRegularFile(path, kJobLimit, text, error)) return false;
    std::string kept;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("tried = ", 0) == 0 || line.rfind("reason = ", 0) == 0) continue;
        kept += line + "\n";
    }
    try {
        fileio::replaceFile(path, kept + triedLines(reason), 0600);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::vector<OutboxJob> listOutbox(const fs::path& outbox) {
    std::vector<OutboxJob> jobs;
    std::error_code ec;
    for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        // A job.txt that is a FIFO or a device must not hang the listing.
        std::string text;
        std::string error;
        if (!readRegularFile((it->path() / "job.txt").string(), kJobLimit, text, error)) continue;
        OutboxJob job;
        job.name = it->path().filename().string();
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const auto equals = line.find(" = ");
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 3);
            if (key == "number") job.number = value;
            if (key == "submitted") job.submitted = value;
            if (key == "pages") job.pages = value;
            if (key == "document") job.documents.push_back(value);
            if (key == "tried") job.tried = value;
            if (key == "reason") job.reason = value;
            if (key == "send-at") job.sendAt = value;
        }
        jobs.push_back(std::move(job));
    }
    // The names hold the time and a count: compare the count as a number.
    auto sortKey = [](const OutboxJob& j) {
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

std::vector<OutboxJob> dueJobs(const std::vector<OutboxJob>& jobs, std::time_t now) {
    std::vector<OutboxJob> due;
    for (const OutboxJob& job : jobs) {
        const std::optional<std::time_t> when = parseScheduleText(job.sendAt);
        if (when && *when <= now) due.push_back(job);
    }
    return due;
}

}  // namespace vestral::fax
