// Settings shared with other copies of the program: what one copy changed
// while its setup screen was open wins, the rest is taken as the file holds
// it now, so leaving setup never writes another copy's change away.
#pragma once

#include "storage/settings_file.hpp"

namespace vestral {

// `opened`: the settings when the setup screen opened; `edited`: as the user
// left them; `onDisk`: VESTRAL.CFG as it is now.
Settings mergeSettings(const Settings& opened, const Settings& edited, const Settings& onDisk);

}  // namespace vestral
