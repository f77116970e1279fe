/*
 * Examines a file by its descriptor and turns what is wrong with it into a run-time error naming
 * the place, with probeFile passing a failed open to throwOpenFailure and an opened descriptor to
 * requireRegularFile.
 */
#include "storage/file_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.hpp"

namespace vestral {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no file";
}

}  // namespace

void requireRegularFile(int fd, const std::string& place) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, place);
    // A directory needs no word: the table's own case for 75.
    if (S_ISDIR(st.st_mode)) throw RunTimeError(err::kPathFileAccess, place);
    if (!S_ISREG(st.st_mode))
        throw RunTimeError(err::kPathFileAccess, place + " (" + kindOf(st.st_mode) + ", not a regular file)");
}

void throwOpenFailure(int errnoValue, const std::string& name, const std::string& place) {
    struct stat st {};
    // lstat looks at the link itself, which open followed: ENOENT although a link is there means
    // its target is missing.
    if (errnoValue == ENOENT && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string target = name;
        try {
            target = fileio::followLinks(name);
        } catch (const std::system_error&) {
        }
        throw LinkTargetMissing(err::kFileNotFound, place + " (a link to the missing " + target + ")");
    }
    throwErrno(errnoValue, place);
}

void probeFile(const std::string& name, const std::string& place) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before its type could
    // be refused.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throwOpenFailure(errno, name, place);
    try {
        requireRegularFile(fd, place);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace vestral
