// One file of 48-byte records, read and written by record number. Every
// write goes to disk (fdatasync) before the program goes on, under a lock on
// its record, and a write that fails part-way leaves the file as it was.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace vestral {

// What tells one state of a file at a name from another, cheaply: which
// file it is, its size and its modification time. `exists` is false when
// nothing is at the name.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool sameFile(const FileStamp& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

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
    // Error 70 when another program holds the record locked.
    std::string read(int n) const;
    // Records 1 to `count` in one read under one lock, each 48 bytes of the
    // string (a table is read whole: one call, not one per record).
    std::string readFirst(int count) const;
    // Error 75 on a read-only file; 61 when the disk takes it only in part,
    // 70 when another program holds the record locked. After a failure the
    // file holds exactly what it held before.
    void write(int n, const std::string& record48);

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
    std::string readRange(off_t offset, std::size_t size) const;
    int fd_ = -1;
    bool writable_ = false;
    std::string name_;
    FileStamp seen_;
};

}  // namespace vestral
