// FAXNAMES.DAT and LOCATION.DAT: open for the whole run, loaded once into
// the tables, written one record at a time right after each edit.
#pragma once

#include <chrono>
#include <functional>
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

// What a save found under the record's lock: `stored` when the record on
// disk was still the one the edit started from; else `onDisk` holds what
// another program wrote there meanwhile (and the table holds it too).
template <typename Entry>
struct Saved {
    bool stored = false;
    Entry onDisk;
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
    // At start-up: a record locked by another program is waited for.
    void load(PhoneBook& phoneBook, LocationTable& locations, const LockPatience& patience = {});
    // Each writes the table's record n to the file now at the name: a file
    // replaced meanwhile is opened and read into the table first; when none
    // is there, one is made from the whole table.
    RecordWrite writeEntry(PhoneBook& phoneBook, int n);
    RecordWrite writeLocation(LocationTable& locations, int n);
    // An editor's save: `edited` is written as record n, to the file now at
    // the name, only when the record there is still `startedFrom` (compare
    // and write under the record's lock), so another program's record
    // written meanwhile is never written over unseen.
    Saved<FaxEntry> saveEntry(PhoneBook& phoneBook, int n, const FaxEntry& startedFrom, const FaxEntry& edited,
                              const LockPatience& patience = {});
    Saved<LocationEntry> saveLocation(LocationTable& locations, int n, const LocationEntry& startedFrom,
                                      const LocationEntry& edited, const LockPatience& patience = {});
    // Stores `edited` in the first entry after n (on from 1 after the
    // last) that is blank on disk, by compare and write; its number, or 0
    // when no entry is blank. `patienceFor` gives the patience for the
    // entry it waits on, which is not n.
    int saveInBlankEntry(PhoneBook& phoneBook, int n, const FaxEntry& edited,
                         const std::function<LockPatience(int)>& patienceFor);
    void close();

    // Another program changed a file since this one last read or wrote it.
    bool phoneBookChanged() const { return phoneBookFile_.changedOnDisk(); }
    bool locationsChanged() const { return locationFile_.changedOnDisk(); }

    // What a wait for keys also waits on, so a change on disk ends it: a
    // descriptor (-1: none) and, where the kernel cannot tell or a table
    // could not be read for another program's lock, how often to look
    // anyway.
    int watchDescriptor() const { return watch_ ? watch_->descriptor() : -1; }
    std::optional<std::chrono::milliseconds> lookInterval() const;
    // Reads each table again whose file another program changed (as a
    // notification or the file's stamp tells), from the file now at the
    // name. A file gone keeps its table; the next write makes it again. A
    // file another program holds locked for longer than a write takes is
    // read at a later wake: a lock is a pause, never an end.
    void follow(PhoneBook& phoneBook, LocationTable& locations);
    // Record n as the file at the name holds it now, into the table: what an
    // editor offers. `patience` is for a lock on record n itself.
    void refreshEntry(PhoneBook& phoneBook, int n, const LockPatience& patience = {});
    void refreshLocation(LocationTable& locations, int n, const LockPatience& patience = {});
    // A table is still to be read again, its file having been locked.
    bool behind() const { return behind_[0] || behind_[1]; }
    // The tables read again with other contents since the last call, by
    // any of the above or by a write that found the file replaced: what the
    // screen showing them must draw again.
    TableChanges takeUnshown();

private:
    RecordFile phoneBookFile_;
    RecordFile locationFile_;
    std::unique_ptr<FileWatch> watch_;
    TableChanges unshown_;
    bool behind_[2] = {false, false};
    // When the files were last read whole although their stamps looked the
    // same (polling only).
    std::chrono::steady_clock::time_point lastFullLook_{};
};

}  // namespace vestral
