// The program's three files, found in the current directory by their
// upper-case names or, for a directory copied from DOS, ignoring case.
#pragma once

#include <string>

namespace vestral {

inline constexpr const char* kSettingsFileName = "VESTRAL.CFG";
inline constexpr const char* kPhoneBookFileName = "FAXNAMES.DAT";
inline constexpr const char* kLocationFileName = "LOCATION.DAT";

// The existing file's name: the exact name, else the one entry of the
// current directory matching it ignoring case; else the name itself.
std::string resolveFileName(const std::string& name);

}  // namespace vestral
