#include "storage/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "common/error.hpp"
#include "common/file_io.hpp"
#include "storage/file_checks.hpp"
#include "storage/tables.hpp"

namespace vestral {

namespace {

// How long a record held locked by another copy is waited for.
constexpr auto kLockWait = std::chrono::milliseconds(500);

off_t recordOffset(int n) { return static_cast<off_t>(n - 1) * static_cast<off_t>(kRecordSize); }

FileStamp stampOf(const struct stat& st) { return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// The record's bytes locked against other copies while it is written
// (F_WRLCK) or read (F_RDLCK), so no copy sees half of another's record.
class RecordLock {
public:
    RecordLock(int fd, off_t offset, off_t length, short type, const std::string& place)
        : fd_(fd), offset_(offset), length_(length) {
        const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
        while (!set(type)) {
            if (errno == EINTR) continue;
            // A file system without locks still takes the write.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
            if (errno != EAGAIN && errno != EACCES) throwErrno(errno, place);
            if (std::chrono::steady_clock::now() > giveUp)
                throw RunTimeError(err::kPermissionDenied, place + " (record locked by another program)");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        locked_ = true;
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock() {
        if (locked_) set(F_UNLCK);
    }

private:
    bool set(short type) const {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset_;
        lock.l_len = length_;
        return ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    int fd_;
    off_t offset_, length_;
    bool locked_ = false;
};

}  // namespace

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      name_(std::move(other.name_)),
      seen_(other.seen_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        name_ = std::move(other.name_);
        seen_ = other.seen_;
    }
    return *this;
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open(const std::string& name) {
    close();
    name_ = name;
    const std::string place = "openRecordFiles " + name;
    // Never O_CREAT: start-up has just made the file exist, and one gone
    // since then must not come back empty without a word.
    int fd = ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throwOpenFailure(errno, name, place);
    struct stat st {};
    try {
        requireRegularFile(fd, place);
        if (::fstat(fd, &st) != 0) throwErrno(errno, place);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Without write bits it is read-only, as DOS's attribute, even for root.
    if ((st.st_mode & 0222) == 0) writable = false;
    fd_ = fd;
    writable_ = writable;
    seen_ = stampOf(st);
}

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string RecordFile::readRange(off_t offset, std::size_t size) const {
    std::string bytes(size, '\0');
    const RecordLock lock(fd_, offset, static_cast<off_t>(size), F_RDLCK, "loadTables " + name_);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, "loadTables " + name_);
        }
        if (got == 0) break;  // past the end: the rest stays zero
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string RecordFile::read(int n) const { return readRange(recordOffset(n), kRecordSize); }

std::string RecordFile::readFirst(int count) const {
    return readRange(0, static_cast<std::size_t>(count) * kRecordSize);
}

void RecordFile::write(int n, const std::string& record48) {
    const std::string place = "writeRecord " + name_;
    if (!writable_) throw RunTimeError(err::kPathFileAccess, place);
    const RecordLock lock(fd_, recordOffset(n), static_cast<off_t>(kRecordSize), F_WRLCK, place);
    fileio::asRunTimeError(place, [&] { fileio::writeRange(fd_, recordOffset(n), record48, false, place); });
}

RecordFile::AtName RecordFile::atName() const {
    struct stat open {};
    const FileStamp there = stampAtName();
    if (!there.exists) return AtName::Missing;
    if (::fstat(fd_, &open) != 0) return AtName::Replaced;
    return there.sameFile(stampOf(open)) ? AtName::Same : AtName::Replaced;
}

void RecordFile::reopen() { open(std::string(name_)); }

bool RecordFile::recreate(const std::string& records) {
    const std::string place = "writeRecord " + name_;
    const bool made = fileio::asRunTimeError(place, [&] { return fileio::createFile(name_, records, 0666); });
    open(std::string(name_));
    return made;
}

FileStamp RecordFile::stampAtName() const {
    struct stat st {};
    if (::stat(name_.c_str(), &st) != 0) return {};
    return stampOf(st);
}

void RecordFile::markSeen() { seen_ = stampAtName(); }

void RecordFile::create(const std::string& name, int count) {
    const std::string place = "createRecordFile " + name;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwErrno(errno, place);
    const std::string blank(kRecordSize, ' ');
    try {
        for (int n = 1; n <= count; ++n) {
            std::size_t written = 0;
            if (const int e = fileio::writeAt(fd, blank, recordOffset(n), written); e != 0) throwErrno(e, place);
        }
        if (const int e = fileio::flushData(fd); e != 0) throwErrno(e, place);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace vestral
