#include "storage/record_files.hpp"

#include <utility>

#include "storage/file_names.hpp"

namespace vestral {

namespace {

// A table read again on a wake waits this long for another copy's write to
// end (a write holds its record for microseconds); a longer lock is another
// program's, and the table is read at a later wake.
const LockPatience kFollowPatience{std::chrono::milliseconds(20), {}};
// How soon a table a lock kept from being read is tried again.
constexpr auto kRetryAfterLock = std::chrono::milliseconds(200);
// Without the kernel's word, the stamps are looked at every few seconds...
constexpr auto kPollInterval = std::chrono::milliseconds(2000);
// ...and now and then the files are read whole. The stamps catch a rewrite
// that kept the size and put the old modification time back by its change
// time; what they still cannot see (a share whose server keeps no change
// time, a file replaced by one with the same inode, size and times) is
// seen at the latest after this long. A rewrite with the same bytes is no
// change at all.
constexpr auto kFullLookInterval = std::chrono::seconds(10);

std::string recordAt(const std::string& records, int n) {
    return records.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize);
}

void loadPhoneBook(const RecordFile& file, PhoneBook& phoneBook, const LockPatience& patience) {
    const std::string records = file.readFirst(PhoneBook::kSize, patience);
    for (int n = 1; n <= PhoneBook::kSize; ++n) phoneBook.store(n, FaxEntry::fromRecord(recordAt(records, n)));
}

void loadLocations(const RecordFile& file, LocationTable& locations, const LockPatience& patience) {
    const std::string records = file.readFirst(LocationTable::kSize, patience);
    for (int n = 1; n <= LocationTable::kSize; ++n) locations.store(n, LocationEntry::fromRecord(recordAt(records, n)));
}

FaxEntry recordOf(const PhoneBook& phoneBook, int n) { return phoneBook.entry(n); }
LocationEntry recordOf(const LocationTable& locations, int n) { return locations.location(n); }
FaxEntry fromRecord(const FaxEntry*, const std::string& r) { return FaxEntry::fromRecord(r); }
LocationEntry fromRecord(const LocationEntry*, const std::string& r) { return LocationEntry::fromRecord(r); }

// Writes `edited` as record n of `table` where the name leads now, when the
// record there is `expected` (always without it). A file replaced meanwhile
// is opened and read into the table first; when none is there, one is made
// from the whole table. The table holds what the file holds afterwards.
template <typename Table, typename Entry, typename Load>
Saved<Entry> writeFollowingName(RecordFile& file, Table& table, int n, int size, const std::optional<Entry>& expected,
                                const Entry& edited, Load load, const LockPatience& patience, bool& reloaded) {
    Saved<Entry> outcome;
    switch (file.atName()) {
    case RecordFile::AtName::Same:
        break;
    case RecordFile::AtName::Replaced:
        file.reopen();
        file.markSeen();
        load(file, table, patience);
        reloaded = true;
        break;
    case RecordFile::AtName::Missing: {
        std::string records;
        for (int k = 1; k <= size; ++k) records += (k == n ? edited : recordOf(table, k)).toRecord();
        if (file.recreate(records)) {
            file.markSeen();
            table.store(n, edited);
            outcome.stored = true;
            return outcome;
        }
        file.markSeen();  // another program made one first: join it
        load(file, table, patience);
        reloaded = true;
        break;
    }
    }
    // Another program's change not yet followed stays to be found.
    const bool current = !file.changedOnDisk();
    std::optional<std::string> expectedRecord;
    if (expected) expectedRecord = expected->toRecord();
    const std::optional<std::string> found = file.writeIf(n, expectedRecord, edited.toRecord(), patience);
    if (current) file.markSeen();
    if (!found) {
        table.store(n, edited);
        outcome.stored = true;
        return outcome;
    }
    outcome.onDisk = fromRecord(static_cast<const Entry*>(nullptr), *found);
    table.store(n, outcome.onDisk);
    return outcome;
}

// Reads the file now at the name into `table` when it may have changed;
// true when the table's contents changed. A lock held past the patience
// leaves the table as it was and `behind` set.
template <typename Table, typename Load>
bool followFile(RecordFile& file, Table& table, bool told, bool& behind, Load load, const LockPatience& patience) {
    if (!told && !behind && !file.changedOnDisk()) return false;
    switch (file.atName()) {
    case RecordFile::AtName::Missing:
        behind = false;
        return false;
    case RecordFile::AtName::Replaced:
        file.reopen();
        break;
    case RecordFile::AtName::Same:
        break;
    }
    Table read = table;
    // Seen before reading: a change made while it reads is found later.
    file.markSeen();
    try {
        load(file, read, patience);
    } catch (const RecordLocked&) {
        behind = true;
        return false;
    }
    behind = false;
    if (read == table) return false;
    table = read;
    return true;
}

template <typename Table, typename Load>
bool refreshRecord(RecordFile& file, Table& table, int n, bool& behind, Load load, const LockPatience& patience) {
    bool changed = followFile(file, table, false, behind, load, kFollowPatience);
    if (file.atName() != RecordFile::AtName::Same) return changed;
    const auto now = fromRecord(static_cast<const decltype(recordOf(table, n))*>(nullptr), file.read(n, patience));
    if (now == recordOf(table, n)) return changed;
    table.store(n, now);
    return true;
}

}  // namespace

std::optional<std::chrono::milliseconds> RecordFiles::lookInterval() const {
    std::optional<std::chrono::milliseconds> interval = watch_ ? watch_->pollInterval() : std::nullopt;
    if (behind() && (!interval || *interval > kRetryAfterLock)) interval = kRetryAfterLock;
    return interval;
}

void RecordFiles::follow(PhoneBook& phoneBook, LocationTable& locations) {
    std::vector<bool> told = watch_ ? watch_->notified() : std::vector<bool>(2, false);
    if (watch_ && watch_->descriptor() < 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFullLook_ >= kFullLookInterval) {
            lastFullLook_ = now;
            told.assign(2, true);
        }
    }
    unshown_.add({followFile(phoneBookFile_, phoneBook, told[0], behind_[0], loadPhoneBook, kFollowPatience),
                  followFile(locationFile_, locations, told[1], behind_[1], loadLocations, kFollowPatience)});
}

void RecordFiles::refreshEntry(PhoneBook& phoneBook, int n, const LockPatience& patience) {
    unshown_.add({refreshRecord(phoneBookFile_, phoneBook, n, behind_[0], loadPhoneBook, patience), false});
}

void RecordFiles::refreshLocation(LocationTable& locations, int n, const LockPatience& patience) {
    unshown_.add({false, refreshRecord(locationFile_, locations, n, behind_[1], loadLocations, patience)});
}

TableChanges RecordFiles::takeUnshown() { return std::exchange(unshown_, {}); }

void RecordFiles::open(FileWatch::Mode watching) {
    phoneBookFile_.open(resolveFileName(kPhoneBookFileName));
    locationFile_.open(resolveFileName(kLocationFileName));
    watch_ = std::make_unique<FileWatch>(std::vector<std::string>{phoneBookFile_.name(), locationFile_.name()}, ".",
                                         watching, kPollInterval);
    lastFullLook_ = std::chrono::steady_clock::now();
}

void RecordFiles::load(PhoneBook& phoneBook, LocationTable& locations, const LockPatience& patience) {
    // Seen before reading: a change made while it reads is found later.
    phoneBookFile_.markSeen();
    loadPhoneBook(phoneBookFile_, phoneBook, patience);
    locationFile_.markSeen();
    loadLocations(locationFile_, locations, patience);
}

RecordWrite RecordFiles::writeEntry(PhoneBook& phoneBook, int n) {
    RecordWrite done;
    writeFollowingName(phoneBookFile_, phoneBook, n, PhoneBook::kSize, std::optional<FaxEntry>{}, phoneBook.entry(n),
                       loadPhoneBook, LockPatience{}, done.reloaded);
    unshown_.add({done.reloaded, false});
    return done;
}

RecordWrite RecordFiles::writeLocation(LocationTable& locations, int n) {
    RecordWrite done;
    writeFollowingName(locationFile_, locations, n, LocationTable::kSize, std::optional<LocationEntry>{},
                       locations.location(n), loadLocations, LockPatience{}, done.reloaded);
    unshown_.add({false, done.reloaded});
    return done;
}

Saved<FaxEntry> RecordFiles::saveEntry(PhoneBook& phoneBook, int n, const FaxEntry& startedFrom, const FaxEntry& edited,
                                       const LockPatience& patience) {
    bool reloaded = false;
    const Saved<FaxEntry> saved =
        writeFollowingName(phoneBookFile_, phoneBook, n, PhoneBook::kSize, std::optional(startedFrom), edited,
                           loadPhoneBook, patience, reloaded);
    unshown_.add({reloaded || !saved.stored, false});
    return saved;
}

Saved<LocationEntry> RecordFiles::saveLocation(LocationTable& locations, int n, const LocationEntry& startedFrom,
                                               const LocationEntry& edited, const LockPatience& patience) {
    bool reloaded = false;
    const Saved<LocationEntry> saved =
        writeFollowingName(locationFile_, locations, n, LocationTable::kSize, std::optional(startedFrom), edited,
                           loadLocations, patience, reloaded);
    unshown_.add({false, reloaded || !saved.stored});
    return saved;
}

int RecordFiles::saveInBlankEntry(PhoneBook& phoneBook, int n, const FaxEntry& edited,
                                  const std::function<LockPatience(int)>& patienceFor) {
    // Where the table is behind the disk, the compare below finds it out.
    unshown_.add({followFile(phoneBookFile_, phoneBook, true, behind_[0], loadPhoneBook, kFollowPatience), false});
    for (int step = 1; step < PhoneBook::kSize; ++step) {
        const int k = (n - 1 + step) % PhoneBook::kSize + 1;
        const FaxEntry there = phoneBook.entry(k);
        if (!there.isBlank()) continue;
        if (saveEntry(phoneBook, k, there, edited, patienceFor(k)).stored) return k;
    }
    return 0;
}

void RecordFiles::close() {
    watch_.reset();
    phoneBookFile_.close();
    locationFile_.close();
}

}  // namespace vestral
