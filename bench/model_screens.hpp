// The program's own screens at each key wait of a script, run on the fake
// terminal in a scratch copy of a data directory: what the benchmarks hold
// the real terminal's output against.
#pragma once

#include <filesystem>
#include <vector>

#include "model_run.hpp"

namespace vestral::bench {

inline std::vector<Screen> screensAtWaits(const std::filesystem::path& data, const std::vector<KeyPress>& keys) {
    std::vector<Screen> screens;
    for (const test::ModelShot& shot : test::modelRun(data, keys))
        if (!shot.child) screens.push_back(shot.screen);
    return screens;
}

}  // namespace vestral::bench
