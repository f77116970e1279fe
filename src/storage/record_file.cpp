#include "storage/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/error.hpp"
#include "storage/tables.hpp"

namespace vestral {

namespace {

// Writes all of `data` at `offset`; a write the disk takes only in part is 61.
void writeAll(int fd, const std::string& data, off_t offset, const std::string& place) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, place);
        }
        if (n == 0) throw RunTimeError(err::kDiskFull, place);
        done += static_cast<std::size_t>(n);
    }
}

void syncData(int fd, const std::string& place) {
    while (::fdatasync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS) return;  // no sync on this file system
        throwErrno(errno, place);
    }
}

}  // namespace

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_), name_(std::move(other.name_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        name_ = std::move(other.name_);
    }
    return *this;
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open(const std::string& name) {
    close();
    name_ = name;
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    writable_ = fd_ >= 0;
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throwErrno(errno, "openRecordFiles " + name);
    // Without write bits it is read-only, as DOS's attribute, even for root.
    struct stat st {};
    if (writable_ && ::fstat(fd_, &st) == 0 && (st.st_mode & 0222) == 0) writable_ = false;
}

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string RecordFile::read(int n) const {
    std::string record(kRecordSize, '\0');
    const off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(kRecordSize);
    std::size_t done = 0;
    while (done < kRecordSize) {
        const ssize_t got = ::pread(fd_, record.data() + done, kRecordSize - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, "loadTables " + name_);
        }
        if (got == 0) break;  // past the end: the rest stays zero
        done += static_cast<std::size_t>(got);
    }
    return record;
}

void RecordFile::write(int n, const std::string& record48) {
    const std::string place = "writeRecord " + name_;
    if (!writable_) throw RunTimeError(err::kPathFileAccess, place);
    writeAll(fd_, record48, static_cast<off_t>(n - 1) * static_cast<off_t>(kRecordSize), place);
    syncData(fd_, place);
}

void RecordFile::create(const std::string& name, int count) {
    const std::string place = "createRecordFile " + name;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwErrno(errno, place);
    const std::string blank(kRecordSize, ' ');
    try {
        for (int n = 1; n <= count; ++n)
            writeAll(fd, blank, static_cast<off_t>(n - 1) * static_cast<off_t>(kRecordSize), place);
        syncData(fd, place);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace vestral
