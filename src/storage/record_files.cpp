#include "storage/record_files.hpp"

#include "storage/file_names.hpp"

namespace vestral {

void RecordFiles::open() {
    phoneBookFile_.open(resolveFileName(kPhoneBookFileName));
    locationFile_.open(resolveFileName(kLocationFileName));
}

void RecordFiles::load(PhoneBook& phoneBook, LocationTable& locations) const {
    for (int n = 1; n <= PhoneBook::kSize; ++n) phoneBook.store(n, FaxEntry::fromRecord(phoneBookFile_.read(n)));
    for (int n = 1; n <= LocationTable::kSize; ++n)
        locations.store(n, LocationEntry::fromRecord(locationFile_.read(n)));
}

void RecordFiles::writeEntry(const PhoneBook& phoneBook, int n) {
    phoneBookFile_.write(n, phoneBook.entry(n).toRecord());
}

void RecordFiles::writeLocation(const LocationTable& locations, int n) {
    locationFile_.write(n, locations.location(n).toRecord());
}

void RecordFiles::close() {
    phoneBookFile_.close();
    locationFile_.close();
}

}  // namespace vestral
