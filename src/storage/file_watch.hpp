// Tells when the program's files may have changed on disk (another copy's
// write, a file replaced, deleted or created): the kernel's notification is
// one descriptor to wait on beside the keyboard. Each file is watched
// itself, and the directory only for the files' names being created,
// renamed or removed, so writes to other files there wake nobody. On a file
// system whose changes it cannot see (a network share) there is none, and
// the caller looks at the files' stamps every few seconds instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral {

// One event as the kernel reports it: the watch it came on, its mask, and
// for a directory's watch the name in the directory.
struct WatchEvent {
    int watch = -1;
    std::uint32_t mask = 0;
    std::string_view name;
};

// What one event says about the watched names.
struct EventMeaning {
    // The name (index into the names) that may have changed; -1 for none.
    int changed = -1;
    // Every name may have changed (the kernel's queue ran over).
    bool everything = false;
    // A new file is at that name (or its watch is gone): watch it afresh.
    bool rewatch = false;
};

// The event filter, apart from the kernel: `directory` is the directory's
// watch, files[i] the watch of names[i] (-1 while it has none).
EventMeaning meaningOf(const WatchEvent& event, int directory, const std::vector<int>& files,
                       const std::vector<std::string>& names);

class FileWatch {
public:
    enum class Mode { automatic, polling };
    // Watches `names` (file names in `directory`); `polling` never asks the
    // kernel (what a network share gets), and looks every `pollEvery`.
    explicit FileWatch(std::vector<std::string> names, std::string directory = ".", Mode mode = Mode::automatic,
                       std::chrono::milliseconds pollEvery = std::chrono::milliseconds(2000));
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
    std::string pathOf(std::size_t i) const;
    void watchFile(std::size_t i);

    std::vector<std::string> names_;
    std::string directory_;
    std::chrono::milliseconds pollEvery_;
    int fd_ = -1;
    int directoryWatch_ = -1;
    std::vector<int> fileWatches_;
};

}  // namespace vestral
