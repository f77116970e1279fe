/*
 * Answers questions about the journal: whether its chain is intact, which lines fit a filter, a
 * copy of it for elsewhere, and the report of one fax. journalCommand picks one of verify, export
 * and listing, and builds the filter only for the last two. Listing and reportCommand go through
 * the journal a line at a time with forEachJournalLine, while exportJournal loads it whole because
 * it walks the entries twice. The functions print their own errors, and callers only turn the
 * outcome into an exit status.
 */
#include "fax/commands/journal_command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/transmission_report.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// A bound that was not given keeps the filter's default. Both texts are resolved against the
// present time, and one that cannot be read is told here, so the caller only returns the usage
// status.
bool filterFor(const Request& request, JournalFilter& filter) {
    filter.failedOnly = request.failedOnly;
    std::string problem;
    if (!request.since.empty()) {
        const std::optional<std::string> since = sinceTime(request.since, std::time(nullptr), problem);
        if (!since) {
            sayError(printable(problem));
            return false;
        }
        filter.since = *since;
    }
    if (!request.until.empty()) {
        const std::optional<std::string> until = untilTime(request.until, std::time(nullptr), problem);
        if (!until) {
            sayError(printable(problem));
            return false;
        }
        filter.until = *until;
    }
    return true;
}

// Takes no filter, since a chain can only be checked over the lines as they follow each other.
// Lines from before the chain are counted apart and do not make the check fail.
int verify() {
    const ChainCheck check = verifyJournal(journalPath());
    if (!check.intact) {
        sayError(printable(check.problem));
        say("The journal is not as it was written from that line on.");
        return 1;
    }
    std::string text =
        "The journal is intact: " + std::to_string(check.lines) + (check.lines == 1 ? " line" : " lines") + " chained";
    if (check.unchained > 0) {
        text += ", and " + std::to_string(check.unchained) +
                (check.unchained == 1 ? " line from before the chain began" : " lines from before the chain began");
    }
    say(text + ".");
    // With no chained line there is no last serial or hash to tell.
    if (check.lines > 0) {
        say("Its last line, serial " + std::to_string(check.lastSerial) + ", has the hash " + check.lastHash +
            ": kept elsewhere, it shows later that nothing before it was rewritten.");
    }
    return 0;
}

// A time "2026-12-24 14:52:10" as a number that sorts as it does (0 for
// anything else).
std::uint64_t timeKey(std::string_view time) {
    // "2026-12-24 14:52:10" gives 20261224145210, which fits 64 bits. A longer run of digits may
    // wrap around, which is defined for unsigned numbers, and the digit count then turns the
    // result into 0.
    std::uint64_t key = 0;
    int digits = 0;
    for (const char c : time) {
        if (c >= '0' && c <= '9') {
            key = key * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
        }
    }
    return digits == 14 && time.size() == 19 ? key : 0;
}

// The listing in the order of the calls, read a line at a time: only where
// each line kept is stands in memory, and it is read again to be printed.
int listing(const JournalFilter& filter) {
    // Where one line stands: file is an index into both files and fds, offset and length are in
    // bytes. The line's text is not kept, so memory grows by a small fixed amount for each line
    // that fits the filter.
    struct Place {
        std::uint64_t key;
        std::uint32_t file;
        std::uint32_t length;
        std::uint64_t offset;
    };
    std::vector<Place> places;
    std::vector<fs::path> files;
    // Opened as they are first read: a file turned to a month's name
    // meanwhile is still the one read.
    std::vector<int> fds;
    std::string error;
    const bool read = forEachJournalLine(
        journalPath(),
        [&](const fs::path& path, std::size_t, std::uint64_t offset, std::string_view line) {
            // A new path starts a new file, and its descriptor is pushed even when opening failed,
            // so that files and fds keep the same indexes. A negative descriptor is dealt with at
            // the second reading.
            if (files.empty() || files.back() != path) {
                files.push_back(path);
                std::string why;
                fds.push_back(openRegularFile(path.string(), why));
            }
            // Filtered at the first reading, so the second one fetches only lines that will be
            // printed.
            if (const std::optional<JournalEntry> e = parseJournalLine(line); e && keptByFilter(*e, filter)) {
                places.push_back({timeKey(e->time), static_cast<std::uint32_t>(files.size() - 1),
                                  static_cast<std::uint32_t>(line.size()), offset});
            }
            return true;
        },
        error);
    if (!read) {
        for (const int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
        sayError("Cannot read the journal: " + printable(error) + ".");
        return 1;
    }
    // Stable, so calls of the same second keep their journal order. Lines whose time gave the key
    // 0 come first.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.key < b.key; });
    std::string out = journalHeader() + "\n";
    std::string line;
    bool ok = true;
    for (const Place& place : places) {
        const int fd = fds[place.file];
        line.resize(place.length);
        // pread reads at the stored offset without moving a file position, so the places can be
        // visited in any order. A short read counts as a failure: the line is left out, and the
        // status becomes 1.
        if (fd < 0 || ::pread(fd, line.data(), line.size(), static_cast<off_t>(place.offset)) !=
                          static_cast<ssize_t>(line.size())) {
            ok = false;
            continue;
        }
        if (const std::optional<JournalEntry> e = parseJournalLine(line)) out += formatJournalLine(*e) + "\n";
        // Handed to stdout whenever more than 64 KiB have gathered, so a long journal does not
        // build up in memory.
        if (out.size() > 64 * 1024) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    for (const int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!ok) sayError("Some lines of the journal could not be read again; nothing was guessed.");
    // The results of fwrite are not looked at above, because a write error stays set on the stream
    // and ferror finds it here.
    return ok && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

bool writeNew(const fs::path& path, const std::string& text, std::string& error) {
    return storeExclusive(
        path.string(), [&](int fd, std::string& why) { return writeAll(fd, text.data(), text.size(), why); }, error);
}

}  // namespace

// A spreadsheet may take a leading =, +, - or @ as the start of a formula, so an apostrophe goes
// in front: +49 30 becomes '+49 30. This comes before the quoting, so that the apostrophe lands
// inside the quotes: =1,2 becomes "'=1,2". A quote within the text is doubled.
std::string csvField(const std::string& text) {
    std::string value = text;
    if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@')) {
        value.insert(value.begin(), '\'');
    }
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Says why before it returns false. Reports and documents that cannot be copied do not fail the
// export; they are listed at the end. A failure after the first file leaves what was written, so
// the next try needs another directory or an emptied one. The directory is set to mode 0700, as it
// holds numbers and fax contents.
bool exportJournal(const fs::path& journal, const fs::path& dir, const JournalFilter& filter) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec))) {
        // symlink_status does not follow links, so a link to a directory is refused even if that
        // directory is empty.
        if (!fs::is_directory(fs::symlink_status(dir, ec)) || !fs::is_empty(dir, ec)) {
            sayError("Cannot export into " + printable(dir.string()) +
                     ": it is not an empty directory; give a new or empty one, so that nothing is replaced.");
            return false;
        }
    } else {
        fs::create_directories(dir, ec);
        if (ec) {
            sayError("Cannot make " + printable(dir.string()) + ": " + ec.message() + ".");
            return false;
        }
    }
    ::chmod(dir.c_str(), 0700);
    std::vector<JournalEntry> entries;
    std::string error;
    if (!readJournal(journal, entries, error)) {
        sayError("Cannot read the journal: " + printable(error) + ".");
        return false;
    }
    entries = filterJournal(entries, filter);
    std::vector<std::string> written;
    // The names must stay in the order of the fields array below; a column added to one needs its
    // place in the other.
    std::string csv =
        "time,direction,number,name,pages,announced,seconds,line,result,reason,files,job,kept,station,ended,report,"
        "serial,hash\r\n";
    for (const JournalEntry& e : entries) {
        std::string files;
        for (const std::string& f : e.files) files += (files.empty() ? "" : "; ") + f;
        const std::string fields[] = {e.time,
                                      e.direction,
                                      e.number,
                                      e.name,
                                      std::to_string(e.pages),
                                      std::to_string(e.announced),
                                      std::to_string(e.seconds),
                                      e.line,
                                      e.result,
                                      e.reason,
                                      files,
                                      e.job,
                                      e.kept,
                                      e.station,
                                      e.ended,
                                      e.report,
                                      e.serial > 0 ? std::to_string(e.serial) : "",
                                      e.hash};
        std::string row;
        for (const std::string& field : fields) row += (row.empty() ? "" : ",") + csvField(field);
        csv += row + "\r\n";
    }
    if (!writeNew(dir / "journal.csv", csv, error)) {
        sayError("Cannot write " + printable((dir / "journal.csv").string()) + ": " + printable(error) + ".");
        return false;
    }
    // written collects the files really made, by their path under dir, and is the source of the
    // manifest. What is not pushed here gets no hash.
    written.push_back("journal.csv");
    std::size_t reports = 0;
    std::size_t documents = 0;
    std::vector<std::string> missing;
    for (const JournalEntry& e : entries) {
        // Takes only a plain file name, because it is joined to two directories: "../a.pdf" fails
        // on the slash and ".." on the dot. Such a name is passed over without a note.
        if (!e.report.empty() && e.report.find('/') == std::string::npos && e.report[0] != '.') {
            const fs::path from = reportsDirectory() / e.report;
            // Several journal lines can name the same report; the first copies it and the later
            // ones find it there.
            if (!fs::exists(dir / "reports" / e.report, ec)) {
                fs::create_directories(dir / "reports", ec);
                if (copyIntoNew(from.string(), (dir / "reports" / e.report).string(), error)) {
                    written.push_back("reports/" + e.report);
                    ++reports;
                } else {
                    missing.push_back("the report " + e.report + " (" + error + ")");
                }
            }
        }
        // Likewise, lines sharing a kept name have its documents copied once.
        if (!e.kept.empty() && !fs::exists(dir / "documents" / e.kept, ec)) {
            const std::vector<std::string> copies = keptDocuments(keptDirectory(), e.kept);
            // Only a sent fax is expected to have kept documents, so other directions are not
            // reported as missing.
            if (copies.empty() && e.direction == "send")
                missing.push_back("the documents " + e.kept + " (no longer kept)");
            for (const std::string& copy : copies) {
                fs::create_directories(dir / "documents" / e.kept, ec);
                const std::string name = "documents/" + e.kept + "/" + fs::path(copy).filename().string();
                if (copyIntoNew(copy, (dir / name).string(), error)) {
                    written.push_back(name);
                    ++documents;
                } else {
                    missing.push_back(name + " (" + error + ")");
                }
            }
        }
    }
    std::string manifest;
    for (const std::string& name : written) {
        // Hashes the copy in the export and not its source, so the manifest vouches for what is
        // handed over. Hash, two spaces and name are the form that sha256sum -c reads. The
        // manifest is written last and does not list itself.
        const std::string hash = sha256File(dir / name, error);
        if (hash.empty()) {
            sayError("Cannot read back " + printable(name) + ": " + printable(error) + ".");
            return false;
        }
        manifest += hash + "  " + name + "\n";
    }
    if (!writeNew(dir / "manifest.sha256", manifest, error)) {
        sayError("Cannot write the manifest: " + printable(error) + ".");
        return false;
    }
    say("Exported " + std::to_string(entries.size()) + (entries.size() == 1 ? " journal line, " : " journal lines, ") +
        std::to_string(reports) + (reports == 1 ? " report and " : " reports and ") + std::to_string(documents) +
        (documents == 1 ? " document" : " documents") + " to " + printable(dir.string()) +
        "; manifest.sha256 holds their hashes (sha256sum -c manifest.sha256 checks them).");
    for (const std::string& m : missing) say("Not there: " + printable(m) + ".");
    return true;
}

// verify comes first and wins over an export or a filter given with it.
int journalCommand(const Request& request) {
    if (request.verify) return verify();
    JournalFilter filter;
    if (!filterFor(request, filter)) return kUsageStatus;
    if (!request.exportTo.empty()) return exportJournal(journalPath(), request.exportTo, filter) ? 0 : 1;
    return listing(filter);
}

// request.names must hold at least one name, since front() of an empty vector is undefined. A job
// match wins over a time match wherever the two stand in the journal.
int reportCommand(const Request& request) {
    const std::string& key = request.names.front();
    // Read a line at a time: only the line found is kept. The job's last
    // line (how it ended), else the first line of that time.
    std::optional<JournalEntry> byJob;
    std::optional<JournalEntry> byTime;
    std::string error;
    const bool read = forEachJournalLine(
        journalPath(),
        [&](const fs::path&, std::size_t, std::uint64_t, std::string_view line) {
            std::optional<JournalEntry> e = parseJournalLine(line);
            if (!e) return true;
            if (e->job == key) {
                // Overwritten by each later line of the same job, so the last one remains: a
                // submission gives way to its end.
                byJob = std::move(e);
            } else if (!byTime && key.size() >= 10 && e->time.rfind(key, 0) == 0) {
                // A time key needs at least 10 characters, the length of "2026-12-24", so a bare
                // year or month does not match.
                byTime = std::move(e);
            } else if (byTime && key.size() >= 10 && e->time.rfind(key, 0) == 0 && e->time < byTime->time) {
                // Lines need not stand in the order of their times, so an earlier one still
                // replaces the find: for "2026-12-24 14:52", a line of 14:52:40 gives way to a
                // later line of 14:52:10. Times in this form compare as text.
                byTime = std::move(e);
            }
            return true;
        },
        error);
    if (!read) {
        sayError("Cannot read the journal: " + printable(error) + ".");
        return 1;
    }
    // Both choices are of the same type, so this binds to the one chosen without a copy.
    const std::optional<JournalEntry>& found = byJob ? byJob : byTime;
    if (!found) {
        sayError("No journal line has the job or begins at \"" + printable(key) +
                 "\"; FAX journal lists them (give the job, or the time as \"2026-12-24 14:52\").");
        return 1;
    }
    const JournalEntry& entry = *found;
    bool madeNow = false;
    // An empty path is the sign of failure. madeNow is set by the call and only changes the
    // wording of the last line printed.
    const fs::path pdf = reportFile(entry, madeNow, error);
    if (pdf.empty()) {
        sayError("Cannot make the report: " + printable(error) + ".");
        return 1;
    }
    // Not wrapped: a path is not broken over two lines.
    std::string out;
    for (const std::string& line : reportLines(entry)) out += line + "\n";
    out += "Report:             " + printable(pdf.string()) + (madeNow ? " (made now: the line had none)" : "") + "\n";
    std::fputs(out.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vestral::fax
