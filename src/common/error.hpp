// Failures as run-time error numbers, and the one mapping from the
// operating system's errors to them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vestral {

namespace err {
inline constexpr std::int16_t kIllegalFunctionCall = 5;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kDeviceIo = 57;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kTooManyFiles = 67;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kDiskMedia = 72;
inline constexpr std::int16_t kPathFileAccess = 75;
}  // namespace err

// Thrown by every failing operation; `place` names where, for the fatal
// report's location suffix.
class RunTimeError : public std::exception {
public:
    RunTimeError(std::int16_t number, std::string place);
    std::int16_t number() const { return number_; }
    const std::string& place() const { return place_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::int16_t number_;
    std::string place_;
    std::string what_;
};

// The message text of the error table; a generic text for any other number.
const char* errorMessage(std::int16_t number);

std::int16_t errorNumberFromErrno(int errnoValue);

[[noreturn]] void throwErrno(int errnoValue, const std::string& place);

}  // namespace vestral
