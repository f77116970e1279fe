// Seams for faults in file writes: system calls that log every write and
// flush (and can cut a write short), a child process for limits and
// identities, and a small file system of its own.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/file_io.hpp"

namespace vestral::test {

class RecordingCalls : public fileio::SystemCalls {
public:
    enum class Kind { Write, Flush };
    struct Op {
        Kind kind;
        std::string path;  // the file behind the descriptor at that moment
        off_t offset = 0;
        std::size_t size = 0;
    };

    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (acceptBytes >= 0) {
            if (acceptBytes == 0) {
                acceptBytes = -1;  // one write fails; what follows works again
                errno = failWith;
                return -1;
            }
            size = std::min(size, static_cast<std::size_t>(acceptBytes));
            acceptBytes -= static_cast<long long>(size);
        }
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n > 0) ops.push_back({Kind::Write, pathOf(fd), offset, static_cast<std::size_t>(n)});
        return n;
    }
    int fdatasync(int fd) override {
        if (skipFlush) return 0;
        if (flushFailsWith != 0) {
            errno = flushFailsWith;
            return -1;
        }
        ops.push_back({Kind::Flush, pathOf(fd), 0, 0});
        return ::fdatasync(fd);
    }
    int fsync(int fd) override {
        ops.push_back({Kind::Flush, pathOf(fd), 0, 0});
        return ::fsync(fd);
    }

    static std::string pathOf(int fd) {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
    }

    std::vector<Op> ops;
    // Bytes the writes still take before the next one fails with failWith;
    // -1 for no limit.
    long long acceptBytes = -1;
    int failWith = EIO;
    // A flush that claims success without flushing (the fault to catch).
    bool skipFlush = false;
    // Every data flush fails with this errno (0: none does).
    int flushFailsWith = 0;
};

// Puts `calls` in place of the real system calls for its lifetime.
class ScopedCalls {
public:
    explicit ScopedCalls(fileio::SystemCalls& calls) : before_(fileio::useSystemCalls(&calls)) {}
    ~ScopedCalls() { fileio::useSystemCalls(before_); }
    ScopedCalls(const ScopedCalls&) = delete;
    ScopedCalls& operator=(const ScopedCalls&) = delete;

private:
    fileio::SystemCalls* before_;
};

// Runs `body` in a child process (limits and identities must not reach the
// test runner); the child's exit code, or 128 + its signal.
inline int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        int code = 99;
        try {
            code = body();
        } catch (...) {
            std::fprintf(stderr, "child: exception\n");
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another process holding a write lock on bytes of a file, for as long as
// this object lives, or until `letGoAfter` (when not zero) has passed.
class LockHolder {
public:
    LockHolder(const std::string& path, off_t start, off_t length,
               std::chrono::milliseconds letGoAfter = std::chrono::milliseconds(0)) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = start;
            lock.l_len = length;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
            if (letGoAfter.count() > 0) {
                ::usleep(static_cast<useconds_t>(letGoAfter.count() * 1000));
                ::_exit(0);
            }
            ::pause();
            ::_exit(0);
        }
        char ok = 'n';
        if (pid_ > 0 && ::read(ready[0], &ok, 1) == 1) holding_ = ok == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// A file size limit that the process may raise again.
inline void limitFileSize(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// In a child: a private mount namespace (as root, else as root of a new
// user namespace) with a tmpfs of `bytes` mounted at `where`. False, with
// the reason on stderr, when the system allows neither.
inline bool mountSmallFileSystem(const std::string& where, std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            std::perror("unshare");
            return false;
        }
        writeText("/proc/self/setgroups", "deny");
        writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("mount private");
        return false;
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        std::perror("mount tmpfs");
        return false;
    }
    return true;
}

// Fills the file system holding `path` until it takes no more byte.
inline void fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string chunk(4096, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    for (int i = 0; i < 4096 && ::write(fd, "f", 1) == 1; ++i) {
    }
    ::close(fd);
}

}  // namespace vestral::test
