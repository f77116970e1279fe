// FAXNAMES.DAT and LOCATION.DAT: open for the whole run, loaded once into
// the tables, written one record at a time right after each edit.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "storage/file_watch.hpp"
#include "storage/record_file.hpp"
#include "storage/tables.hpp"

namespace vestral {

// What a record write did besides writing: `reloaded` when the file at the
// name had been replaced and the table was read again from it (the edited
// record kept), so the screen showing the table must be drawn again.
struct RecordWrite {
    bool reloaded = false;
};

// Which tables a look at the disk read again with other contents.
struct TableChanges {
    bool phoneBook = false;
    bool locations = false;
    bool any() const { return phoneBook || locations; }
    void add(const TableChanges& other) {
        phoneBook = phoneBook || other.phoneBook;
        locations = locations || other.locations;
    }
};

class RecordFiles {
public:
    // Opens both files and watches them for other programs' changes.
    void open(FileWatch::Mode watching = FileWatch::Mode::automatic);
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

    // What a wait for keys also waits on, so a change on disk ends it: a
    // descriptor (-1: none) and, where the kernel cannot tell, how often to
    // look anyway.
    int watchDescriptor() const { return watch_ ? watch_->descriptor() : -1; }
    std::optional<std::chrono::milliseconds> lookInterval() const;
    // Reads each table again whose file another program changed (as a
    // notification or the file's stamp tells), from the file now at the
    // name. A file gone keeps its table; the next write makes it again.
    void follow(PhoneBook& phoneBook, LocationTable& locations);
    // Record n as the file at the name holds it now, into the table: what an
    // editor offers.
    void refreshEntry(PhoneBook& phoneBook, int n);
    void refreshLocation(LocationTable& locations, int n);
    // The tables read again with other contents since the last call, by
    // any of the above or by a write that found the file replaced: what the
    // screen showing them must draw again.
    TableChanges takeUnshown();


private:
    RecordFile phoneBookFile_;
    RecordFile locationFile_;
    std::unique_ptr<FileWatch> watch_;
    TableChanges unshown_;
};

}  // namespace vestral
