// FAXNAMES.DAT and LOCATION.DAT: open for the whole run, loaded once into
// the tables, written one record at a time right after each edit.
#pragma once

#include "storage/record_file.hpp"
#include "storage/tables.hpp"

namespace vestral {

class RecordFiles {
public:
    void open();
    void load(PhoneBook& phoneBook, LocationTable& locations) const;
    void writeEntry(const PhoneBook& phoneBook, int n);
    void writeLocation(const LocationTable& locations, int n);
    void close();

private:
    RecordFile phoneBookFile_;
    RecordFile locationFile_;
};

}  // namespace vestral
