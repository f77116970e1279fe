/*
 * Reads and writes numbered records through one descriptor, using positioned reads and byte-range
 * locks instead of a shared file position. A write goes through writeIf: lock the record, read the
 * old bytes, compare, write, release the lock, then flush or leave the flush for later. The old
 * bytes also serve to undo a write or flush that fails. Writing does not update the remembered
 * stamp; callers do that with markSeen, and changedOnDisk compares against it.
 */
#include "storage/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/error.hpp"
#include "common/file_io.hpp"
#include "storage/file_checks.hpp"
#include "storage/record_lock.hpp"
#include "storage/tables.hpp"

namespace vestral {

namespace {

// Records count from 1, so with 48 bytes each record 1 starts at 0 and record 3 at 96. Both
// factors are widened first, so the product is computed as off_t.
off_t recordOffset(int n) { return static_cast<off_t>(n - 1) * static_cast<off_t>(kRecordSize); }

FileStamp stampOf(const struct stat& st) { return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

}  // namespace

// The source is left with descriptor -1 and nothing unflushed, so its destructor neither flushes
// nor closes what now belongs here.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      holdFlushes_(std::exchange(other.holdFlushes_, false)),
      unflushed_(std::exchange(other.unflushed_, false)),
      name_(std::move(other.name_)),
      seen_(other.seen_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        holdFlushes_ = std::exchange(other.holdFlushes_, false);
        unflushed_ = std::exchange(other.unflushed_, false);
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
    // Only a refusal of write access leads to a second try for reading; a missing file goes
    // straight to the failure below.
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
    // Set only after every check has passed. Since the old descriptor was closed at the top, a
    // throw before this leaves the object closed, though already carrying the new name.
    fd_ = fd;
    writable_ = writable;
    seen_ = stampOf(st);
}

void RecordFile::close() {
    // Held writes still reach the disk when nobody asked (an error's way out).
    if (fd_ >= 0 && unflushed_) fileio::flushData(fd_);
    // Holding ends with the descriptor: a reopen in the middle of a held run flushes what is
    // pending and returns to one flush per write.
    unflushed_ = holdFlushes_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string RecordFile::readRange(off_t offset, std::size_t size, const LockPatience& patience,
                                  const char* routine) const {
    const RecordLock lock(fd_, offset, static_cast<off_t>(size), F_RDLCK, patience, routine + (" " + name_));
    return readUnlocked(offset, size, routine);
}

// Takes no lock itself, so that writeIf can call it under its own write lock. A short read is
// continued: if 20 of 48 bytes arrive, the next call asks for 28 at offset + 20.
std::string RecordFile::readUnlocked(off_t offset, std::size_t size, const char* routine) const {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, routine + (" " + name_));
        }
        if (got == 0) break;  // past the end: the rest stays zero
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string RecordFile::read(int n, const LockPatience& patience) const {
    // One record read again, for an editor: not the tables' load.
    return readRange(recordOffset(n), kRecordSize, patience, "readRecord");
}

std::string RecordFile::readFirst(int count, const LockPatience& patience) const {
    return readRange(0, static_cast<std::size_t>(count) * kRecordSize, patience, "loadTables");
}

void RecordFile::write(int n, const std::string& record48, const LockPatience& patience) {
    writeIf(n, std::nullopt, record48, patience);
}

std::optional<std::string> RecordFile::writeIf(int n, const std::optional<std::string>& expected,
                                               const std::string& record48, const LockPatience& patience) {
    const std::string place = "writeRecord " + name_;
    if (!writable_) throw RunTimeError(err::kPathFileAccess, place);
    const off_t offset = recordOffset(n);
    RecordLock lock(fd_, offset, static_cast<off_t>(kRecordSize), F_WRLCK, patience, place);
    // Read even when nothing is expected, because undo needs the old bytes.
    const std::string old = readUnlocked(offset, kRecordSize, "writeRecord");
    if (expected && old != *expected) return old;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno(errno, place);
    // Copied out because undo fills st again.
    const off_t oldSize = st.st_size;
    // Puts the old record back (and the old end of a file the write grew),
    // but only over our own record: another copy's write since stays.
    const auto undo = [&](std::size_t written) {
        if (readUnlocked(offset, kRecordSize, "writeRecord").substr(0, written) != record48.substr(0, written)) return;
        std::size_t restored = 0;
        // How much of the record existed before, kept between its start and end. With an old size
        // of 100, record 3 (96 to 144) gets 4 bytes back; record 5 (from 192) gets none, and only
        // the cut below applies.
        const off_t oldEnd =
            std::max<off_t>(offset, std::min<off_t>(oldSize, offset + static_cast<off_t>(kRecordSize)));
        fileio::writeAt(fd_, std::string_view(old).substr(0, static_cast<std::size_t>(oldEnd - offset)), offset,
                        restored);
        // Cuts only when the file ends within this record; if it now reaches further, something
        // was added behind it and must stay.
        if (::fstat(fd_, &st) == 0 && st.st_size > oldSize && st.st_size <= offset + static_cast<off_t>(kRecordSize)) {
            [[maybe_unused]] const int cut = ::ftruncate(fd_, oldSize);
        }
        fileio::flushData(fd_);
    };
    std::size_t written = 0;
    if (const int e = fileio::writeAt(fd_, record48, offset, written); e != 0) {
        undo(written);
        throwErrno(e, place);
    }
    // The record is whole in the file: other copies may read it while it
    // goes to the disk, so the lock is not held through the flush.
    lock.release();
    if (holdFlushes_) {
        unflushed_ = true;
        return std::nullopt;
    }
    // The lock is already released, so another program may have written here; it is taken again
    // before undo compares the whole record.
    if (const int e = fileio::flushData(fd_); e != 0) {
        const RecordLock again(fd_, offset, static_cast<off_t>(kRecordSize), F_WRLCK, patience, place);
        undo(kRecordSize);
        throwErrno(e, place);
    }
    return std::nullopt;
}

void RecordFile::flushHeld() {
    holdFlushes_ = false;
    if (!unflushed_ || fd_ < 0) return;
    // Cleared before the flush, so after a failure close() does not try the same flush again.
    unflushed_ = false;
    if (const int e = fileio::flushData(fd_); e != 0) throwErrno(e, "writeRecord " + name_);
}

// Compares device and inode only, so writes to the same file do not count as a replacement. If the
// open descriptor cannot be examined, the answer is Replaced, which leads callers to reopen.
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
    // Runs whether or not the file was made here, so after false the object holds the one that got
    // there first.
    open(std::string(name_));
    return made;
}

FileStamp stampAt(const std::string& name) {
    struct stat st {};
    // Any failure of stat, not just a missing file, gives a stamp with exists false.
    if (::stat(name.c_str(), &st) != 0) return {};
    return stampOf(st);
}

FileStamp RecordFile::stampAtName() const { return stampAt(name_); }

void RecordFile::markSeen() { seen_ = stampAtName(); }

// O_EXCL makes this fail rather than touch a file already there. Blank records are spaces, unlike
// the zeros a read past the end gives. One flush covers them all, and a count of 0 leaves an empty
// file.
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
