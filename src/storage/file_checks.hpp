// What the three files may be: regular files, opened without ever blocking
// (a FIFO or a device at the name is refused), and a name that is a link to
// nothing reported as such, never created over.
#pragma once

#include <string>

#include "common/error.hpp"

namespace vestral {

// Error 53 for a symbolic link whose target is missing. The start-up trap
// does not create it: a link to a share not mounted must not get a blank
// file in its place.
class LinkTargetMissing : public RunTimeError {
public:
    using RunTimeError::RunTimeError;
};

// Error 75 unless the open file is a regular file; the report names what
// it is instead.
void requireRegularFile(int fd, const std::string& place);

// Throws the run-time error for a failed open of `name`: ENOENT through a
// dangling link becomes LinkTargetMissing with the link's target named.
[[noreturn]] void throwOpenFailure(int errnoValue, const std::string& name, const std::string& place);

// The start-up check: opens `name` for reading without blocking and closes
// it again. Error 53 when it does not exist; 75 when it is no regular file.
void probeFile(const std::string& name, const std::string& place);

}  // namespace vestral
