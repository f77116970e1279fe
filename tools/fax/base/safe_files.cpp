/*
 * Reads regular files within a size bound and creates new files that appear under their name only
 * once complete. Reads start at openRegularFile, which checks the descriptor it has opened. Writes
 * go through storeExclusive: it checks the name, lets a callback fill a temporary file beside the
 * target, syncs it if asked, closes it and then places it. copyIntoNew joins the two halves, with
 * its read loop as the callback. Functions that can fail put the reason in `error` or return it as
 * text or an errno value.
 */
#include "fax/base/safe_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "common/file_io.hpp"

namespace vestral::fax {

namespace {

std::string errorText(int code) { return std::strerror(code); }

mode_t currentUmask() {
    // The mask can be read only by setting it, so it is set to 0 for a moment and put straight
    // back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Moves `from` to `to` unless `to` exists; link() where the file system
// has hard links, renameat2(RENAME_NOREPLACE) where it has not.
int placeWithoutReplacing(const std::string& from, const std::string& to) {
    // link() itself fails when `to` exists, so no other process can take the name between a check
    // and the move.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int linkError = errno;
    if (linkError == EEXIST) return EEXIST;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int renameError = errno;
    // When the rename without replacing is not supported either, link's error tells more: EPERM
    // from link and then EINVAL here gives EPERM.
    return renameError == EINVAL || renameError == ENOSYS ? linkError : renameError;
}

}  // namespace

int openRegularFile(const std::string& path, std::string& error) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errorText(errno);
        return -1;
    }
    struct stat st {};
    // The check is on the open descriptor, not the path, so what is checked is what will be read.
    // `st` starts zeroed, so a failed fstat gives "not a regular file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// An error and an empty file both give an empty string. The read moves the file offset, so a later
// read on `fd` goes on after these bytes.
std::string firstBytesOf(int fd, std::size_t most) {
    std::string head(most, '\0');
    ssize_t got = 0;
    do {
        got = ::read(fd, head.data(), head.size());
    } while (got < 0 && errno == EINTR);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

bool readRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errorText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Checked before the append, so `bytes` never grows past `limit`. With 65536, eight full
        // reads pass and one byte more gives "larger than 64 KB"; the caller's string then still
        // holds the part read so far.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            error = "larger than " + std::to_string(limit / 1024) + " KB";
            ::close(fd);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// An early answer only: the name can be taken after this returns, so storeExclusive relies on
// placeWithoutReplacing for the final word.
std::string nameTaken(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return "a file of that name already exists";
    if (errno != ENOENT) return errorText(errno);
    return {};
}

bool writeAll(int fd, const char* data, std::size_t size, std::string& error) {
    if (const int e = fileio::writeAll(fd, std::string_view(data, size)); e != 0) {
        error = errorText(e);
        return false;
    }
    return true;
}

bool storeExclusive(const std::string& target, const std::function<bool(int fd, std::string& error)>& fill,
                    std::string& error, Sync sync) {
    if (std::string taken = nameTaken(target); !taken.empty()) {
        error = taken;
        return false;
    }
    const std::filesystem::path path(target);
    // A bare name has no parent path and means the current directory. The temporary file must
    // share the target's directory because neither link nor rename crosses file systems.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // mkstemp opens with O_CREAT|O_EXCL: a planted link is never followed.
    std::string temporary = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name over the X's in `temporary`, which the later steps then use.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = dir.string() + ": " + errorText(errno);
        return false;
    }
    // mkstemp makes the file 0600; the stored fax is an ordinary document.
    ::fchmod(fd, 0666 & ~currentUmask());
    bool ok = fill(fd, error);
    // The contents reach the disk before the file gets its name, so the sync has to come before
    // the placing.
    if (ok && sync == Sync::Yes && ::fsync(fd) != 0) {
        error = errorText(errno);
        ok = false;
    }
    // A close can report a late write error. It counts only when nothing failed before, so the
    // first reason is the one kept.
    if (::close(fd) != 0 && ok) {
        error = errorText(errno);
        ok = false;
    }
    if (ok) {
        const int placed = placeWithoutReplacing(temporary, target);
        if (placed != 0) {
            error = placed == EEXIST ? "a file of that name already exists" : errorText(placed);
            ok = false;
        }
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool copyIntoNew(const std::string& from, const std::string& target, std::string& error, Sync sync) {
    // The source is opened first, so an unreadable one creates nothing at the target.
    const int in = openRegularFile(from, error);
    if (in < 0) {
        error = from + ": " + error;
        return false;
    }
    const bool ok = storeExclusive(
        target,
        [&](int out, std::string& why) {
            char buffer[65536];
            std::size_t total = 0;
            for (;;) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    why = from + ": " + errorText(errno);
                    return false;
                }
                if (n == 0) return true;
                total += static_cast<std::size_t>(n);
                // Counted as the bytes arrive, so a file that grows during the copy is bounded
                // too. Returning false makes storeExclusive remove the partial file.
                if (total > kDocumentLimit) {
                    why = from + ": larger than " + std::to_string(kDocumentLimit / (1024 * 1024)) + " MB";
                    return false;
                }
                if (!writeAll(out, buffer, static_cast<std::size_t>(n), why)) return false;
            }
        },
        error, sync);
    ::close(in);
    return ok;
}

bool replaceOwnFile(const std::string& path, const std::string& text, std::string& error) {
    try {
        // replaceFile reports failure by throwing; callers here get false and the text instead.
        fileio::replaceFile(path, text, 0600);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace vestral::fax
