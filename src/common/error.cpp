/*
 * Turns failures into numbered run-time errors with a readable message. An errno value passes
 * through errorNumberFromErrno to a number, and the RunTimeError constructor joins that number's
 * text with the place, so several errno values can end in the same message.
 */
#include "common/error.hpp"

#include <cerrno>

namespace vestral {

// The text is built once here so that what() can hand out a pointer without allocating. Number 61
// at place "save" gives "Disk full (61) in save".
RunTimeError::RunTimeError(std::int16_t number, std::string place) : number_(number), place_(std::move(place)) {
    what_ = std::string(errorMessage(number_)) + " (" + std::to_string(number_) + ") in " + place_;
}

const char* errorMessage(std::int16_t number) {
    switch (number) {
    case err::kIllegalFunctionCall:
        return "Illegal function call";
    case err::kOutOfMemory:
        return "Out of memory";
    case err::kFileNotFound:
        return "File not found";
    case err::kDeviceIo:
        return "Device I/O error";
    case err::kDiskFull:
        return "Disk full";
    case err::kInputPastEnd:
        return "Input past end of file";
    case err::kTooManyFiles:
        return "Too many files";
    case err::kPermissionDenied:
        return "Permission denied";
    case err::kDiskNotReady:
        return "Disk not ready";
    case err::kDiskMedia:
        return "Disk-media error";
    case err::kPathFileAccess:
        return "Path/File access error";
    // A number without a text still yields a full message, with the number itself in the brackets.
    default:
        return "Unprintable error";
    }
}

std::int16_t errorNumberFromErrno(int e) {
    switch (e) {
    case ENOENT:
        return err::kFileNotFound;
    case ENOSPC:
    // A file size limit or a used-up quota counts as a full disk.
    case EFBIG:
    case EDQUOT:
        return err::kDiskFull;
    case EMFILE:
    case ENFILE:
        return err::kTooManyFiles;
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
        return err::kPermissionDenied;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
        return err::kPathFileAccess;
    case ENOMEM:
        return err::kOutOfMemory;
    case EIO:
    default:
        return err::kDeviceIo;
    }
}

void throwErrno(int errnoValue, const std::string& place) {
    throw RunTimeError(errorNumberFromErrno(errnoValue), place);
}

}  // namespace vestral
