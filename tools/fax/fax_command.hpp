// One run of FAX: the command line understood, the settings read, the
// chosen fax line asked to do the work. Returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace vestral::fax {

inline constexpr int kUsageStatus = 2;

int runFaxCommand(const std::vector<std::string>& words);

}  // namespace vestral::fax
