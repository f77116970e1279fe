// The one way the program and its FAX command write files: one write loop
// (EINTR, short writes), a write that puts the old bytes back when it fails
// part-way, and one whole-file replace (exclusive temporary file, flush,
// rename, directory flush). Failures are std::system_error with the errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "common/error.hpp"

namespace vestral::fileio {

// The system calls behind every write and flush; a test swaps them to cut a
// write short or to see that a write reached the disk.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
    virtual int fdatasync(int fd);
    virtual int fsync(int fd);
};

SystemCalls& systemCalls();
// Installs `calls` (nullptr for the real ones) and returns the one before.
SystemCalls* useSystemCalls(SystemCalls* calls);

[[noreturn]] void fail(int error, const std::string& what);

// Writes all of `bytes` at the descriptor's position (a terminal, a pipe, a
// new file), retrying EINTR and continuing after a short write. Returns 0 or
// the errno (EIO for a write that takes nothing).
int writeAll(int fd, std::string_view bytes);

// Writes all of `bytes` at `offset`, retrying EINTR and continuing after a
// short write; a write that takes nothing is ENOSPC. Returns 0 or the errno;
// `written` tells how far it got.
int writeAt(int fd, std::string_view bytes, off_t offset, std::size_t& written);

// fdatasync with EINTR retried; a file system that cannot flush (EINVAL,
// EROFS) counts as flushed. Returns 0 or the errno.
int flushData(int fd);

// Writes `bytes` at `offset` and flushes them. When endsFile, the file is
// then cut to end after them. On any failure the file keeps its old bytes
// and its old length.
void writeRange(int fd, off_t offset, std::string_view bytes, bool endsFile, const std::string& what);

// The name a chain of symbolic links ends at (the name itself when it is
// no link); the end need not exist.
std::string followLinks(const std::string& path);

// Replaces the file at `path` (through symbolic links, at their target):
// a temporary file "<target>.tmp" beside it, created exclusively (a stale
// one from a killed save is removed), flushed, renamed over the target, the
// directory flushed. When no temporary file can be made there, or replacing
// would change the file's owner or break a hard link, the file is
// rewritten in place instead (writeRange). A new file gets `newFileMode`
// (less the umask); an existing one keeps its mode.
void replaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode);

// Creates `path` holding `bytes`, whole or not at all (temporary file and a
// rename that never replaces). False when a file appeared at `path`
// meanwhile; that file is left alone.
bool createFile(const std::string& path, std::string_view bytes, mode_t newFileMode);

// Runs `body`, turning a std::system_error into the run-time error of its
// errno at `place`.
template <typename Body>
decltype(auto) asRunTimeError(const std::string& place, Body&& body) {
    try {
        return body();
    } catch (const std::system_error& e) {
        throwErrno(e.code().value(), place);
    }
}

}  // namespace vestral::fileio
