// One file of 48-byte records, read and written by record number. Every
// write is made under a lock on its record and goes to disk (fdatasync)
// before the program goes on, unless flushes are held for a run of writes
// (an import), which then ends with one; a write that fails leaves the
// record as it was.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

#include "storage/record_lock.hpp"

namespace vestral {

// What tells one state of a file at a name from another, cheaply: which
// file it is, its size, its modification time and its change time (which no
// program can set back, as one can the modification time). `exists` is
// false when nothing is at the name.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool sameFile(const FileStamp& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The file at `name` now (a link followed); `exists` false when none is.
FileStamp stampAt(const std::string& name);

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    ~RecordFile();

    // Opens for reading and writing; a file the system lets us only read is
    // opened for reading. A missing file is error 53 (start-up made it
    // exist just before); anything but a regular file is error 75.
    void open(const std::string& name);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

    // Record n (from 1); bytes past the end of the file read as zeros.
    // RecordLocked (error 70) when another program holds the record locked
    // past the patience.
    std::string read(int n, const LockPatience& patience = {}) const;
    // Records 1 to `count` in one read under one lock, each 48 bytes of the
    // string (a table is read whole: one call, not one per record).
    std::string readFirst(int count, const LockPatience& patience = {}) const;
    // Error 75 on a read-only file; 61 when the disk takes it only in part,
    // RecordLocked (70) when another program holds the record locked past
    // the patience. After a failure the record holds what it held before.
    void write(int n, const std::string& record48, const LockPatience& patience = {});
    // Compare and write under the record's lock: writes `record48` only
    // when record n holds `expected` (anything, without it). Nothing when
    // written; else the record as found, and nothing is written. Fails as
    // write does.
    std::optional<std::string> writeIf(int n, const std::optional<std::string>& expected, const std::string& record48,
                                       const LockPatience& patience = {});

    // Writes go on without a flush each until flushHeld(): a run of 200 is
    // one flush, not 200 (seconds on a network disk). Each record is still
    // one write, whole in the file at once for every other reader and
    // after a kill; only a power cut can lose what is not yet flushed.
    void holdFlushes() { holdFlushes_ = true; }
    // The one flush of the held writes (none when nothing was written);
    // fails as write does. Writes are flushed one by one again after it.
    void flushHeld();

    // Whether the name still leads to the open file.
    enum class AtName { Same, Replaced, Missing };
    AtName atName() const;
    // Opens the file now at the name in place of the one open.
    void reopen();
    // Makes a new file at the name from `records` (whole records, in
    // order) and opens it. False when another file appeared there first.
    bool recreate(const std::string& records);

    // The file at the name now, and as this program last read or wrote it.
    FileStamp stampAtName() const;
    const FileStamp& seen() const { return seen_; }
    // Remembers the file at the name as read or written by this program.
    void markSeen();
    // Another program wrote the file or put another one at its name.
    bool changedOnDisk() const { return !(stampAtName() == seen_); }

    // Creates a missing file holding `count` blank records.
    static void create(const std::string& name, int count);

private:
    // `routine`: the place a failure names (with the file's name).
    std::string readRange(off_t offset, std::size_t size, const LockPatience& patience, const char* routine) const;
    std::string readUnlocked(off_t offset, std::size_t size, const char* routine) const;
    int fd_ = -1;
    bool writable_ = false;
    bool holdFlushes_ = false, unflushed_ = false;
    std::string name_;
    FileStamp seen_;
};

}  // namespace vestral
