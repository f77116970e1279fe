// Tells when the data files changed on disk (another copy's write, a file
// replaced, deleted or created), so the tables can follow the files. The
// kernel's notification is one file descriptor to wait on beside the
// keyboard; on a file system whose changes it cannot see (a network share)
// the caller looks again every few seconds instead.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vestral {

// What identifies the file at a name at one moment; equal when nothing
// visible changed.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const std::string& path);
};

class FileWatch {
public:
    enum class Mode { automatic, polling };
    // Watches `names` (file names in `directory`). The stamps are taken now.
    // `polling` never asks the kernel (what a network share gets).
    explicit FileWatch(std::vector<std::string> names, std::string directory = ".", Mode mode = Mode::automatic);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    // Readable when a change may have happened; -1 without notification.
    int descriptor() const { return fd_; }
    // How often to look without being told: nothing when the kernel tells.
    std::optional<std::chrono::milliseconds> pollInterval() const;

    // Drains the notifications and compares every file with its last stamp;
    // the indexes (into `names`) of the files that changed since the last
    // call. A notification counts even when the stamp looks the same (two
    // writes within one clock tick).
    std::vector<std::size_t> changes();

private:
    std::vector<std::string> names_;
    std::string directory_;
    std::vector<FileStamp> stamps_;
    int fd_ = -1;

    std::string pathOf(std::size_t i) const;
    void drain(std::vector<bool>& notified);
};

}  // namespace vestral
