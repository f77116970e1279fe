// Tells when files in a directory may have changed on disk (another copy's
// write, a file replaced, deleted or created): the kernel's notification is
// one descriptor to wait on beside the keyboard. On a file system whose
// changes it cannot see (a network share) there is none, and the caller
// looks at the files' stamps every few seconds instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vestral {

class FileWatch {
public:
    enum class Mode { automatic, polling };
    // Watches `names` (file names in `directory`); `polling` never asks the
    // kernel (what a network share gets).
    explicit FileWatch(std::vector<std::string> names, std::string directory = ".", Mode mode = Mode::automatic);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    // Readable when a change may have happened; -1 without notification.
    int descriptor() const { return fd_; }
    // How often to look without being told: nothing when the kernel tells.
    std::optional<std::chrono::milliseconds> pollInterval() const;

    // Drains the notifications: for each of `names`, whether one named it
    // since the last call. It counts even when the file's size and time
    // look the same (two writes within one clock tick).
    std::vector<bool> notified();

private:
    std::vector<std::string> names_;
    int fd_ = -1;
};

}  // namespace vestral
