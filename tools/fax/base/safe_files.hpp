// Files FAX reads and writes where other users may have planted something:
// reads take regular files only (a FIFO or a device would hang or never
// end), with a bound; writes go to an exclusive temporary file beside the
// target and are moved into place without replacing anything.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vestral::fax {

inline constexpr std::size_t kSettingsLimit = 64 * 1024;
inline constexpr std::size_t kDocumentLimit = 256 * 1024 * 1024;

// An open descriptor of a regular file, or -1 with `error` set ("not a
// regular file", "No such file or directory", ...). Never blocks on a FIFO.
int openRegularFile(const std::string& path, std::string& error);

// The first bytes of an open file, at most `most` (one read): enough to
// tell what a document is.
std::string firstBytesOf(int fd, std::size_t most);

// The whole file, when it is a regular file of at most `limit` bytes.
bool readRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error);

// Why `target` cannot be created (it exists, even as a dangling link), or
// empty when the name is free.
std::string nameTaken(const std::string& target);

// Whether a stored file is on the disk before it takes its name: a scratch
// file, gone at the end of the run, need not wait for the disk.
enum class Sync { Yes, No };

// Writes through `fill` (given the temporary file's descriptor; false with
// `error` set to stop) into a file created exclusively in the target's own
// directory, then links it to `target`; an existing `target` is never
// replaced. On failure nothing is left behind.
bool storeExclusive(const std::string& target, const std::function<bool(int fd, std::string& error)>& fill,
                    std::string& error, Sync sync = Sync::Yes);

// Copies the regular file `from` into the new file `target` (exclusive).
bool copyIntoNew(const std::string& from, const std::string& target, std::string& error, Sync sync = Sync::Yes);

// Replaces FAX's own file `path` by `text` (a new one readable by the user
// alone); false with the reason in `error`.
bool replaceOwnFile(const std::string& path, const std::string& text, std::string& error);

// Appends all of `bytes` to `fd`; false with errno's text in `error`.
bool writeAll(int fd, const char* data, std::size_t size, std::string& error);

}  // namespace vestral::fax
