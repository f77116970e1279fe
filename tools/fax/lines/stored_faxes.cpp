/*
 * Keeps the record of stored faxes as a text file that only grows, with a set in memory beside it.
 * Loading fills the set from the file, lookups ask the set alone, and adding writes the file first
 * and the set after. So load() has to run before contains() can know the faxes of earlier runs.
 */
#include "fax/lines/stored_faxes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

constexpr std::size_t kRecordLimit = 8 * 1024 * 1024;

// A tab or line end inside a name would split the record in the wrong place at the next load.
bool oneLine(const std::string& text) { return text.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

std::filesystem::path storedFaxesPath() { return stateDirectory() / "received-faxes"; }

bool StoredFaxes::load(std::string& error) {
    seen_.clear();
    std::string bytes;
    struct stat st {};
    // Only ENOENT means that there is no record yet; other errors go on to the read, which reports
    // them. lstat does not follow a link, so a dangling one is not taken for a missing file.
    if (::lstat(file_.c_str(), &st) != 0 && errno == ENOENT) return true;
    if (!readRegularFile(file_.string(), kRecordLimit, bytes, error)) {
        error = file_.string() + ": " + error;
        return false;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A last line without its end still counts; start then passes the size and the loop stops.
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        const auto tab = line.find('\t');
        // Lines without a tab are skipped, and a pair listed twice is held once.
        if (tab != std::string::npos) seen_.emplace(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return true;
}

bool StoredFaxes::loadOrSay() {
    std::string error;
    if (load(error)) return true;
    say("Cannot read the record of stored faxes: " + printable(error));
    return false;
}

bool StoredFaxes::contains(const std::string& source, const std::string& name) const {
    return seen_.count({source, name}) > 0;
}

bool StoredFaxes::add(const std::string& source, const std::string& name, std::string& error) {
    if (!oneLine(source) || !oneLine(name)) {
        error = "a name with a tab or a line end cannot be recorded";
        return false;
    }
    std::error_code ec;
    // ec is not looked at: if the directory could not be made, the open below fails and says why.
    std::filesystem::create_directories(file_.parent_path(), ec);
    // O_APPEND puts each line at the end, O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO
    // without a reader from blocking the open. What else is not a regular file is turned away by
    // fstat.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = file_.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = file_.string() + ": not a regular file";
        return false;
    }
    const std::string line = source + "\t" + name + "\n";
    const bool ok = writeAll(fd, line.data(), line.size(), error);
    // close() may report a late write error; when the write itself failed, its own error is kept.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        return false;
    }
    // The set takes the pair only once the file has it, so the two do not drift apart.
    if (ok) seen_.emplace(source, name);
    return ok;
}

}  // namespace vestral::fax
