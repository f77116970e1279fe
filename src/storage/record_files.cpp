#include "storage/record_files.hpp"

#include <utility>

#include "storage/file_names.hpp"

namespace vestral {

namespace {

std::string recordAt(const std::string& records, int n) {
    return records.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize);
}

void loadPhoneBook(const RecordFile& file, PhoneBook& phoneBook) {
    const std::string records = file.readFirst(PhoneBook::kSize);
    for (int n = 1; n <= PhoneBook::kSize; ++n) phoneBook.store(n, FaxEntry::fromRecord(recordAt(records, n)));
}

void loadLocations(const RecordFile& file, LocationTable& locations) {
    const std::string records = file.readFirst(LocationTable::kSize);
    for (int n = 1; n <= LocationTable::kSize; ++n) locations.store(n, LocationEntry::fromRecord(recordAt(records, n)));
}

FaxEntry recordOf(const PhoneBook& phoneBook, int n) { return phoneBook.entry(n); }
LocationEntry recordOf(const LocationTable& locations, int n) { return locations.location(n); }

// Writes record n of `table` where the name leads now; `load` reads the
// file into the table.
template <typename Table, typename Load>
RecordWrite writeFollowingName(RecordFile& file, Table& table, int n, int size, Load load) {
    RecordWrite outcome;
    const auto edited = recordOf(table, n);
    auto reloadKeeping = [&] {
        file.markSeen();
        load(file, table);
        table.store(n, edited);
        outcome.reloaded = true;
    };
    switch (file.atName()) {
    case RecordFile::AtName::Same:
        break;
    case RecordFile::AtName::Replaced:
        file.reopen();
        reloadKeeping();
        break;
    case RecordFile::AtName::Missing: {
        std::string records;
        for (int k = 1; k <= size; ++k) records += recordOf(table, k).toRecord();
        if (file.recreate(records)) {
            file.markSeen();
            return outcome;
        }
        reloadKeeping();  // another program made one first: join it
        break;
    }
    }
    file.write(n, edited.toRecord());
    file.markSeen();
    return outcome;
}

// Reads the file now at the name into `table` when it may have changed;
// true when the table's contents changed.
template <typename Table, typename Load>
bool followFile(RecordFile& file, Table& table, bool told, Load load) {
    if (!told && !file.changedOnDisk()) return false;
    switch (file.atName()) {
    case RecordFile::AtName::Missing:
        return false;
    case RecordFile::AtName::Replaced:
        file.reopen();
        break;
    case RecordFile::AtName::Same:
        break;
    }
    const Table before = table;
    file.markSeen();
    load(file, table);
    return !(table == before);
}

template <typename Table, typename Load, typename Record>
bool refreshRecord(RecordFile& file, Table& table, int n, Load load, Record fromRecord) {
    bool changed = followFile(file, table, false, load);
    if (file.atName() != RecordFile::AtName::Same) return changed;
    const auto now = fromRecord(file.read(n));
    if (now == recordOf(table, n)) return changed;
    table.store(n, now);
    return true;
}

}  // namespace

std::optional<std::chrono::milliseconds> RecordFiles::lookInterval() const {
    return watch_ ? watch_->pollInterval() : std::nullopt;
}

void RecordFiles::follow(PhoneBook& phoneBook, LocationTable& locations) {
    const std::vector<bool> told = watch_ ? watch_->notified() : std::vector<bool>(2, false);
    unshown_.add({followFile(phoneBookFile_, phoneBook, told[0], loadPhoneBook),
                  followFile(locationFile_, locations, told[1], loadLocations)});
}

void RecordFiles::refreshEntry(PhoneBook& phoneBook, int n) {
    unshown_.add({refreshRecord(phoneBookFile_, phoneBook, n, loadPhoneBook, FaxEntry::fromRecord), false});
}

void RecordFiles::refreshLocation(LocationTable& locations, int n) {
    unshown_.add({false, refreshRecord(locationFile_, locations, n, loadLocations, LocationEntry::fromRecord)});
}

TableChanges RecordFiles::takeUnshown() { return std::exchange(unshown_, {}); }

void RecordFiles::open(FileWatch::Mode watching) {
    phoneBookFile_.open(resolveFileName(kPhoneBookFileName));
    locationFile_.open(resolveFileName(kLocationFileName));
    watch_ = std::make_unique<FileWatch>(std::vector<std::string>{phoneBookFile_.name(), locationFile_.name()}, ".",
                                         watching);
}

void RecordFiles::load(PhoneBook& phoneBook, LocationTable& locations) {
    // Seen before reading: a change made while it reads is found later.
    phoneBookFile_.markSeen();
    loadPhoneBook(phoneBookFile_, phoneBook);
    locationFile_.markSeen();
    loadLocations(locationFile_, locations);
}

RecordWrite RecordFiles::writeEntry(PhoneBook& phoneBook, int n) {
    const RecordWrite done = writeFollowingName(phoneBookFile_, phoneBook, n, PhoneBook::kSize, loadPhoneBook);
    unshown_.add({done.reloaded, false});
    return done;
}

RecordWrite RecordFiles::writeLocation(LocationTable& locations, int n) {
    const RecordWrite done = writeFollowingName(locationFile_, locations, n, LocationTable::kSize, loadLocations);
    unshown_.add({false, done.reloaded});
    return done;
}

void RecordFiles::close() {
    watch_.reset();
    phoneBookFile_.close();
    locationFile_.close();
}

}  // namespace vestral
