// FAXNAMES.DAT and LOCATION.DAT: open for the whole run, loaded once into
// the tables, written one record at a time right after each edit.
#pragma once

#include "storage/record_file.hpp"
#include "storage/tables.hpp"

namespace vestral {

// What a record write did besides writing: `reloaded` when the file at the
// name had been replaced and the table was read again from it (the edited
// record kept), so the screen showing the table must be drawn again.
struct RecordWrite {
    bool reloaded = false;
};

class RecordFiles {
public:
    void open();
    void load(PhoneBook& phoneBook, LocationTable& locations);
    // Each writes the table's record n to the file now at the name: a file
    // replaced meanwhile is opened and read into the table first; when none
    // is there, one is made from the whole table.
    RecordWrite writeEntry(PhoneBook& phoneBook, int n);
    RecordWrite writeLocation(LocationTable& locations, int n);
    void close();

    // Another program changed a file since this one last read or wrote it.
    bool phoneBookChanged() const { return phoneBookFile_.changedOnDisk(); }
    bool locationsChanged() const { return locationFile_.changedOnDisk(); }

private:
    RecordFile phoneBookFile_;
    RecordFile locationFile_;
};

}  // namespace vestral
