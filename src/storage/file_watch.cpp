#include "storage/file_watch.hpp"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace vestral {

namespace {

// Their kernels do not report another machine's writes to inotify.
bool isNetworkFileSystem(const std::string& directory) {
    struct statfs fs {};
    if (::statfs(directory.c_str(), &fs) != 0) return false;
    constexpr std::array<unsigned long, 10> kRemote = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x65735546,  // FUSE (sshfs and friends)
        0x01021997,  // 9P
        0x73757245,  // Coda
        0x5346414F,  // AFS
        0x00C36400,  // Ceph
        0x0BD00BD0,  // Lustre
    };
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

constexpr std::uint32_t kEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

FileWatch::FileWatch(std::vector<std::string> names, std::string directory, Mode mode) : names_(std::move(names)) {
    if (mode == Mode::polling || isNetworkFileSystem(directory)) return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // The directory, not the files: a file replaced by a rename is a new
    // inode that a watch on the old one would never see.
    if (::inotify_add_watch(fd_, directory.c_str(), kEvents) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::chrono::milliseconds> FileWatch::pollInterval() const {
    if (fd_ >= 0) return std::nullopt;
    return std::chrono::milliseconds(2000);
}

std::vector<bool> FileWatch::notified() {
    std::vector<bool> notified(names_.size(), false);
    if (fd_ < 0) return notified;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return notified;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The queue ran over: anything may have changed.
            if (event->mask & IN_Q_OVERFLOW) {
                std::fill(notified.begin(), notified.end(), true);
                continue;
            }
            if (event->len == 0) continue;
            const std::string name(event->name);
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (names_[i] == name) notified[i] = true;
        }
    }
}

}  // namespace vestral
