// One file of 48-byte records, read and written by record number. Every
// write goes to disk (fdatasync) before the program goes on.
#pragma once

#include <string>

namespace vestral {

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    ~RecordFile();

    // Opens for reading and writing, creating an empty file when missing; a
    // file the system lets us only read is opened for reading.
    void open(const std::string& name);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Record n (from 1); bytes past the end of the file read as zeros.
    std::string read(int n) const;
    // Error 75 on a read-only file; 61 for a short write.
    void write(int n, const std::string& record48);

    // Creates a missing file holding `count` blank records.
    static void create(const std::string& name, int count);

private:
    int fd_ = -1;
    bool writable_ = false;
    std::string name_;
};

}  // namespace vestral
