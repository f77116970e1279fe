// The program itself, run on the fake terminal with a key script in a
// scratch copy of a data directory: the screens real terminals are held
// against (benchmarks, the checks in other emulators). And the full data
// directory they use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "console/key_press.hpp"
#include "console/screen.hpp"

namespace vestral::test {

struct ModelShot {
    bool child = false;    // the screen a command started on, not a key wait
    std::size_t keys = 0;  // keys taken before it
    Screen screen;
};

std::vector<ModelShot> modelRun(const std::filesystem::path& data, const std::vector<KeyPress>& keys);

// 200 filled entries, 30 locations, location 1 current. With `beyondAscii`
// every seventh name and fifth location have code page 437 letters.
void writeFullBook(const std::filesystem::path& dir, bool beyondAscii);

}  // namespace vestral::test
