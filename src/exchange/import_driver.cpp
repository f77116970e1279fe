/*
 * Runs an import in two passes over the same input, the first counting the records and the second
 * storing them. The driver owns the file, the tally and the report, while the side picks the place
 * of a record and calls back into the table to write it. The table keeps a copy of the file's
 * records, which is what the expected contents of a write are taken from. When that copy turns out
 * stale, the table refreshes it, tells the side and returns false, so the side must choose again.
 * Storage errors end up as a message and exit code 1.
 */
#include "exchange/import_driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

#include "storage/tables.hpp"

namespace vestral::exchange {

// Appends to `bytes`, so the caller passes an empty string; after a failure it may hold part of
// the input.
bool readImportFile(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        if (!standardInput) ::close(fd);
        return false;
    }
    // A file's own size, so that the text is not held in a string grown to
    // twice its size.
    if (known && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= kLargestImport)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        // Tested before the append, as a pipe has no size to check beforehand. Exactly 64 MiB
        // still passes, one byte more does not.
        if (bytes.size() + static_cast<std::size_t>(got) > kLargestImport) {
            error = "larger than 64 MiB, too large for an address book";
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput) ::close(fd);
    return ok;
}

std::string storageFailure(const std::string& file, const RunTimeError& e) {
    return "vestral: " + file + ": " + errorMessage(e.number()) + " (error " + std::to_string(e.number()) + ")";
}

// The blank records must be in place before load(), which assigns into them by index and already
// calls the side.
ImportTable::ImportTable(RecordFile& file, ImportSide& side, int records, bool dryRun)
    : file_(file),
      side_(side),
      size_(records),
      dryRun_(dryRun),
      records_(static_cast<std::size_t>(records), std::string(kRecordSize, ' ')) {
    if (file_.isOpen()) load();
}

void ImportTable::nextRecord() {
    lookedAgain_ = false;
    if (!file_.isOpen()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(100)) return;
    lastLook_ = now;
    if (file_.changedOnDisk()) load();
}

// `n` must lie between 1 and the table's size, as it is not checked here. After false, the side's
// view is already fresh and the same record can be tried again.
bool ImportTable::write(int n, const std::string& record) {
    if (!dryRun_) {
        // Looked at once more just before a write, so that the decision is
        // made on the file as it is, not on one read a moment ago.
        if (!lookedAgain_ && file_.changedOnDisk()) {
            // Allows one full reload here for each input record. Later tries rely on the compare
            // in writeIf, so a busy file does not cause a reload every time.
            lookedAgain_ = true;
            load();
            return false;
        }
        // Our own write changes the file too. It is marked as seen only if nothing else had
        // changed before it; otherwise the other program's change stays noticeable and leads to a
        // reload.
        const bool current = !file_.changedOnDisk();
        const std::optional<std::string> found = file_.writeIf(n, records_[slot(n)], record);
        if (current) file_.markSeen();
        if (found) {
            records_[slot(n)] = *found;
            side_.noted(n, *found);
            return false;
        }
    }
    // A dry run comes here as well, so later records of the input find this place taken, as in a
    // real run.
    records_[slot(n)] = record;
    side_.noted(n, record);
    return true;
}

// The file is marked as seen before it is read: a write arriving in between then still counts as a
// change. Record 3 is slot 2, the 48 bytes from offset 96.
void ImportTable::load() {
    file_.markSeen();
    const std::string all = file_.readFirst(size_);
    for (int n = 1; n <= size_; ++n) records_[slot(n)] = all.substr(slot(n) * kRecordSize, kRecordSize);
    side_.loaded(all);
    lastLook_ = std::chrono::steady_clock::now();
}

namespace {

bool fileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// With 5 read, 2 stored, and skips of 2 "without a fax number" and 1 for a reason without words,
// the line ends "2 stored, 3 skipped (2 without a fax number)."
void summarise(const ImportWords& words, const ImportTally& tally, const std::string& path, std::ostream& out) {
    int skipped = 0;
    for (const int n : tally.skipped) skipped += n;
    out << plural(tally.read, words.one, words.many) << " read from " << path << ": " << tally.stored << " stored, ";
    if (tally.updated > 0) out << tally.updated << " updated, ";
    out << skipped << " skipped";
    bool listed = false;
    for (std::size_t i = 0; i < words.reasons.size(); ++i) {
        if (tally.skipped[i] == 0 || words.reasons[i].empty()) continue;
        out << (listed ? ", " : " (") << tally.skipped[i] << " " << words.reasons[i];
        listed = true;
    }
    out << (listed ? ")." : ".") << "\n";
}

}  // namespace

int runImportOf(ImportSide& side, const std::string& path, bool dryRun, std::ostream& out, std::ostream& err) {
    const ImportWords& words = side.words();
    std::string what = path, why;
    if (!side.load(path, what, why)) {
        err << "vestral: cannot read " << what << ": " << why << "\n";
        return 1;
    }
    // Read through once before anything is written: an input that turns
    // out unreadable at its end stores nothing.
    ImportTally tally;
    tally.skipped.assign(words.reasons.size(), 0);
    if (const std::string problem = side.records([&](const ImportSide::Store&) { ++tally.read; }); !problem.empty()) {
        err << "vestral: cannot read " << path << ": " << problem << "\n";
        return 1;
    }

    RecordFile file;
    try {
        const bool exists = fileExists(words.file);
        if (!exists && !dryRun) {
            out << "Creating file " << words.file << "\n";
            RecordFile::create(words.file, words.records);
        }
        // A dry run without a file leaves `file` closed, and the table then works on blank
        // records.
        if (exists || !dryRun) file.open(words.file);
        // One flush at the end, not one per record.
        if (!dryRun) file.holdFlushes();
    } catch (const RunTimeError& e) {
        err << storageFailure(words.file, e) << "\n";
        return 1;
    }
    // Comes before the table is built, because its constructor may already call loaded().
    side.opened();

    std::optional<RunTimeError> failure;
    try {
        ImportTable table(file, side, words.records, dryRun);
        side.records([&](const ImportSide::Store& store) {
            // The side's loop cannot be stopped from here, so after a failure the remaining
            // records pass through without being stored or counted.
            if (failure) return;
            try {
                table.nextRecord();
                const ImportOutcome outcome = store(table, out);
                switch (outcome.kind) {
                case ImportOutcome::Kind::stored:
                    ++tally.stored;
                    break;
                case ImportOutcome::Kind::updated:
                    ++tally.updated;
                    break;
                case ImportOutcome::Kind::skipped:
                    // The reason must be an index into the side's list of reasons; at() throws for
                    // any other.
                    ++tally.skipped.at(static_cast<std::size_t>(outcome.reason));
                    break;
                }
                out << "\n";
            } catch (const RunTimeError& e) {
                failure = e;
            }
        });
    } catch (const RunTimeError& e) {
        failure = e;
    }
    // Runs after a failure too, since records stored before it still have their flush held back.
    // The first error is the one reported.
    try {
        file.flushHeld();
    } catch (const RunTimeError& e) {
        if (!failure) failure = e;
    }
    if (failure) {
        out.flush();
        err << storageFailure(words.file, *failure) << "\n";
        if (words.countStoredOnFailure)
            err << "vestral: " << plural(static_cast<std::size_t>(tally.stored + tally.updated), words.one, words.many)
                << (tally.stored + tally.updated == 1 ? " was" : " were") << " stored before the failure\n";
        return 1;
    }

    summarise(words, tally, path, out);
    if (dryRun) out << "Dry run: nothing was written.\n";
    out.flush();
    // A refusal only changes the exit code and adds a message; records already stored stay in the
    // file.
    if (const std::string refusal = side.refused(tally, path); !refusal.empty()) {
        err << "vestral: " << refusal << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vestral::exchange
