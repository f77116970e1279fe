// The program's own screens at each key wait of a script, run on the fake
// terminal in a scratch copy of a data directory: what the benchmarks hold
// the real terminal's output against.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "app/program.hpp"
#include "fake_terminal.hpp"

namespace vestral::bench {

inline std::vector<Screen> screensAtWaits(const std::filesystem::path& data, const std::vector<KeyPress>& keys) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/vestral-bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    for (const auto& f : fs::directory_iterator(data)) fs::copy_file(f.path(), dir / f.path().filename());
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    test::FakeTerminal terminal;
    for (const KeyPress& k : keys) terminal.press(k);
    std::vector<Screen> shots;
    terminal.onWait = [&](const Screen& s) { shots.push_back(s); };
    try {
        runProgram(terminal);
    } catch (const test::ScriptExhausted&) {
    }
    fs::current_path(before);
    fs::remove_all(dir);
    return shots;
}

}  // namespace vestral::bench
