#include "storage/record_files.hpp"

#include "storage/file_names.hpp"

namespace vestral {

namespace {

void loadPhoneBook(const RecordFile& file, PhoneBook& phoneBook) {
    for (int n = 1; n <= PhoneBook::kSize; ++n) phoneBook.store(n, FaxEntry::fromRecord(file.read(n)));
}

void loadLocations(const RecordFile& file, LocationTable& locations) {
    for (int n = 1; n <= LocationTable::kSize; ++n) locations.store(n, LocationEntry::fromRecord(file.read(n)));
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

}  // namespace

void RecordFiles::open() {
    phoneBookFile_.open(resolveFileName(kPhoneBookFileName));
    locationFile_.open(resolveFileName(kLocationFileName));
}

void RecordFiles::load(PhoneBook& phoneBook, LocationTable& locations) {
    // Seen before reading: a change made while it reads is found later.
    phoneBookFile_.markSeen();
    loadPhoneBook(phoneBookFile_, phoneBook);
    locationFile_.markSeen();
    loadLocations(locationFile_, locations);
}

RecordWrite RecordFiles::writeEntry(PhoneBook& phoneBook, int n) {
    return writeFollowingName(phoneBookFile_, phoneBook, n, PhoneBook::kSize, loadPhoneBook);
}

RecordWrite RecordFiles::writeLocation(LocationTable& locations, int n) {
    return writeFollowingName(locationFile_, locations, n, LocationTable::kSize, loadLocations);
}

void RecordFiles::close() {
    phoneBookFile_.close();
    locationFile_.close();
}

}  // namespace vestral
