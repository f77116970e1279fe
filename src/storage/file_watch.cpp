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

// A name coming, going or replaced by a rename: nothing else in the
// directory concerns us (a write to any file there is no event of its).
constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
// The file itself written, truncated, its times or mode set, or moved or
// deleted from under the name. Not IN_CLOSE_WRITE: every copy closing its
// file at the end would wake all others for nothing.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

EventMeaning meaningOf(const WatchEvent& event, int directory, const std::vector<int>& files,
                       const std::vector<std::string>& names) {
    EventMeaning meaning;
    if (event.mask & IN_Q_OVERFLOW) {
        meaning.everything = true;
        return meaning;
    }
    if (event.watch == directory && directory >= 0) {
        if (event.name.empty()) return meaning;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != event.name) continue;
            meaning.changed = static_cast<int>(i);
            meaning.rewatch = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            return meaning;
        }
        return meaning;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i] != event.watch || event.watch < 0) continue;
        // The kernel dropped the watch (the file's last name and descriptor
        // are gone): whatever is at the name now needs one of its own.
        if (event.mask & IN_IGNORED) meaning.rewatch = true;
        if (event.mask & (kFileEvents | IN_IGNORED)) meaning.changed = static_cast<int>(i);
        return meaning;
    }
    return meaning;
}

FileWatch::FileWatch(std::vector<std::string> names, std::string directory, Mode mode,
                     std::chrono::milliseconds pollEvery)
    : names_(std::move(names)),
      directory_(std::move(directory)),
      pollEvery_(pollEvery),
      fileWatches_(names_.size(), -1) {
    if (mode == Mode::polling || isNetworkFileSystem(directory_)) return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    directoryWatch_ = ::inotify_add_watch(fd_, directory_.c_str(), kDirectoryEvents);
    if (directoryWatch_ < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    for (std::size_t i = 0; i < names_.size(); ++i) watchFile(i);
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FileWatch::pathOf(std::size_t i) const { return directory_ + "/" + names_[i]; }

void FileWatch::watchFile(std::size_t i) {
    // Nothing at the name (or no regular file): the directory's watch tells
    // when one comes.
    fileWatches_[i] = ::inotify_add_watch(fd_, pathOf(i).c_str(), kFileEvents);
}

std::optional<std::chrono::milliseconds> FileWatch::pollInterval() const {
    if (fd_ >= 0) return std::nullopt;
    return pollEvery_;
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
            const WatchEvent e{event->wd, event->mask, event->len > 0 ? std::string_view(event->name) : ""};
            const EventMeaning meaning = meaningOf(e, directoryWatch_, fileWatches_, names_);
            if (meaning.everything) {
                std::fill(notified.begin(), notified.end(), true);
                for (std::size_t i = 0; i < names_.size(); ++i) watchFile(i);
                continue;
            }
            if (meaning.changed < 0) continue;
            const auto i = static_cast<std::size_t>(meaning.changed);
            notified[i] = true;
            if (meaning.rewatch) watchFile(i);
        }
    }
}

}  // namespace vestral
