/*
 * Saves files so that a failed write leaves the earlier contents in place or tries to put them
 * back. replaceFile resolves links, fills a locked temporary file beside the target, flushes it
 * and renames it over the target. Where that would break hard links or change the owner, or no
 * temporary file can be made, it overwrites in place through writeRange, which keeps the old bytes
 * for a restore. createFile takes the same temporary route but leaves a file already at the name
 * alone.
 */
#include "common/file_io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vestral::fileio {

ssize_t SystemCalls::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int SystemCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int SystemCalls::fsync(int fd) { return ::fsync(fd); }

namespace {

SystemCalls realCalls;
// Shared by the whole process. Positioned writes and flushes go through this pointer, so a
// substitute can make them fail; opening, locking and renaming call the system directly.
SystemCalls* currentCalls = &realCalls;

// Closes on every way out of a scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// "a.cfg" gives ".", "/a.cfg" gives "/" and "/x/a.cfg" gives "/x". The root case is separate
// because cutting at position 0 would leave an empty path.
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void flushDirectory(const std::string& path) {
    const Fd dir(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is done; a directory that cannot be flushed keeps it anyway.
    if (dir.get() >= 0) currentCalls->fsync(dir.get());
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The length stays 0, which covers the file to its end however far it grows. F_SETLK does not
// wait: a lock held by another process makes this return false at once.
bool lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// The temporary file, created exclusively and locked while it is ours, so a
// second copy saving at the same moment waits instead of taking it, and a
// file left by a killed save (nobody holds its lock) is removed. -1 with
// errno when none can be made.
int createTemporary(const std::string& temp) {
    // The steady clock keeps the two-second limit independent of changes to the system time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        struct stat own {
        }, atName{};
        if (fd >= 0) {
            // Creating and locking are two steps, and between them another copy may find the file
            // unlocked and remove it as stale. The lock counts only if the name still leads to the
            // very file that was opened.
            if (lockWhole(fd) && ::fstat(fd, &own) == 0 && ::lstat(temp.c_str(), &atName) == 0 && sameFile(own, atName))
                return fd;
            ::close(fd);  // taken away before it was locked: start again
        } else if (errno == EEXIST) {
            // O_NOFOLLOW makes a symbolic link at this name an error, which ends the attempt.
            // ENOENT only means that the other writer has just finished, so the loop tries again.
            const Fd old(::open(temp.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (old.get() < 0 && errno != ENOENT) return -1;
            if (old.get() >= 0 && lockWhole(old.get()) && ::fstat(old.get(), &own) == 0 &&
                ::lstat(temp.c_str(), &atName) == 0 && sameFile(own, atName)) {
                ::unlink(temp.c_str());  // stale: its writer is gone
                // The name is free now, so the next attempt follows without the pause.
                continue;
            }
        } else {
            return -1;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            // Gives the caller a definite errno, since the calls before this may have left another
            // value there.
            errno = EAGAIN;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void rewriteInPlace(const std::string& target, std::string_view bytes) {
    // Read too: the old bytes go back if the write fails part-way.
    const Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail(errno, target);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(errno, target);
    // Only a regular file can be cut and restored; O_NONBLOCK above keeps the open from hanging on
    // a special file before this test.
    if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, target);
    writeRange(fd.get(), 0, bytes, true, target);
}

mode_t withoutUmask(mode_t mode) {
    // The mask can be read only by setting it, so it is put back at once. The mode needs it
    // because fchmod ignores the mask: 0666 under mask 022 becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

// Writes, flushes and puts the temporary file at `target`; false when
// `noReplace` and a file is there already.
bool finishTemporary(int fd, const std::string& temp, const std::string& target, std::string_view bytes, mode_t mode,
                     bool noReplace) {
    // Takes the error as an argument because unlink may overwrite errno.
    auto failRemoving = [&](int e) {
        ::unlink(temp.c_str());
        fail(e, target);
    };
    std::size_t written = 0;
    if (const int e = writeAt(fd, bytes, 0, written); e != 0) failRemoving(e);
    if (::fchmod(fd, mode) != 0) failRemoving(errno);
    // Flushed before the rename, so that after a crash the target name does not lead to a file
    // whose data never reached the disk.
    if (const int e = flushData(fd); e != 0) failRemoving(e);
    if (noReplace) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            const int e = errno;
            if (e == EEXIST) {
                ::unlink(temp.c_str());
                return false;
            }
            // A file system without the flag: a hard link never replaces.
            if (e != EINVAL && e != ENOSYS) failRemoving(e);
            // The link adds a second name to the finished file, so the temporary name has to go
            // whether this works or not.
            if (::link(temp.c_str(), target.c_str()) != 0) {
                const int l = errno;
                ::unlink(temp.c_str());
                if (l == EEXIST) return false;
                fail(l, target);
            }
            ::unlink(temp.c_str());
        }
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        failRemoving(errno);
    }
    flushDirectory(target);
    return true;
}

}  // namespace

SystemCalls& systemCalls() { return *currentCalls; }

// Returns null when the real calls were in use, so passing the result back later restores the
// earlier state in either case.
SystemCalls* useSystemCalls(SystemCalls* calls) {
    SystemCalls* before = currentCalls == &realCalls ? nullptr : currentCalls;
    currentCalls = calls != nullptr ? calls : &realCalls;
    return before;
}

void fail(int error, const std::string& what) { throw std::system_error(error, std::generic_category(), what); }

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // No progress without an error would otherwise loop for ever.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The count in `written` holds on failure too; writeRange uses it to know how many bytes it must
// put back.
int writeAt(int fd, std::string_view bytes, off_t offset, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = currentCalls->pwrite(fd, bytes.data() + written, bytes.size() - written,
                                               offset + static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int flushData(int fd) {
    while (currentCalls->fdatasync(fd) != 0) {
        if (errno == EINTR) continue;
        // The descriptor does not support flushing, which is not a failed write.
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

// Example: 20 bytes at offset 90 of a 100-byte file save the 10 old bytes from 90 on. If the write
// stops after 15, those 10 go back and the file is cut to 100 again.
void writeRange(int fd, off_t offset, std::string_view bytes, bool endsFile, const std::string& what) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno, what);
    const off_t oldSize = st.st_size;
    // The bytes this write covers, as they are, to put back on a failure.
    std::string old;
    if (offset < oldSize) {
        old.resize(static_cast<std::size_t>(std::min<off_t>(oldSize - offset, static_cast<off_t>(bytes.size()))));
        std::size_t got = 0;
        while (got < old.size()) {
            const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, offset + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(errno, what);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        old.resize(got);
    }
    std::size_t written = 0;
    int error = writeAt(fd, bytes, offset, written);
    if (error == 0) error = flushData(fd);
    // The cut waits until the new bytes are flushed, so a failure before it leaves the old tail in
    // place.
    if (error == 0 && endsFile && ::ftruncate(fd, offset + static_cast<off_t>(bytes.size())) != 0) error = errno;
    if (error == 0) {
        // Cut: the new bytes are already on disk, the end follows them.
        if (endsFile && (error = flushData(fd)) != 0) fail(error, what);
        return;
    }
    std::size_t restored = 0;
    // Results are ignored from here on: the first error is the one reported, even if the restore
    // fails too.
    writeAt(fd, std::string_view(old).substr(0, std::min(written, old.size())), offset, restored);
    if (::fstat(fd, &st) == 0 && st.st_size > oldSize) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, oldSize);
    }
    flushData(fd);
    fail(error, what);
}

// Returns the first path that is not a link, even if nothing is there, so a save through a
// dangling link creates the file it points to. The hop limit ends circular links with ELOOP.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n < 0) fail(errno, current);
        const std::string link(target, static_cast<std::size_t>(n));
        // A relative link counts from its own directory: "/a/cfg" linking to "x/cfg" gives
        // "/a/x/cfg".
        current =
            link.front() == '/' || current.find('/') == std::string::npos ? link : directoryOf(current) + "/" + link;
    }
    fail(ELOOP, path);
}

void replaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    const std::string target = followLinks(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) fail(errno, target);
    if (exists && !S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, target);
    // A rename would give only this name the new contents; the other hard links would keep the old
    // file.
    if (exists && st.st_nlink > 1) return rewriteInPlace(target, bytes);
    const std::string temp = target + ".tmp";
    const int created = createTemporary(temp);
    if (created < 0) {
        // Without an existing file there is nothing to overwrite, so the error from
        // createTemporary is final.
        if (!exists) fail(errno, target);
        return rewriteInPlace(target, bytes);
    }
    const Fd fd(created);
    if (exists && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        // Replacing would hand the file to us: keep its owner and group.
        ::unlink(temp.c_str());
        return rewriteInPlace(target, bytes);
    }
    finishTemporary(fd.get(), temp, target, bytes, exists ? (st.st_mode & 07777) : withoutUmask(newFileMode), false);
}

// Links are not followed: any entry already at the name, even a dangling link, gives false and
// stays as it is.
bool createFile(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    const std::string temp = path + ".tmp";
    const int created = createTemporary(temp);
    if (created < 0) fail(errno, path);
    const Fd fd(created);
    return finishTemporary(fd.get(), temp, path, bytes, withoutUmask(newFileMode), true);
}

}  // namespace vestral::fileio
