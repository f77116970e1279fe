/*
 * Runs the whole program on a FakeTerminal in a throwaway copy of a data directory and returns the
 * screens it showed, and writes a full set of data files for such runs. The current directory of
 * the process is the copy during a run, so two runs in one process must not overlap.
 */
#include "model_run.hpp"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/program.hpp"
#include "fake_terminal.hpp"

namespace vestral::test {

namespace fs = std::filesystem;

std::vector<ModelShot> modelRun(const fs::path& data, const std::vector<KeyPress>& keys) {
    char pattern[] = "/tmp/vestral-model.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    // Comes before the directory change, which would break a relative `data`.
    for (const auto& f : fs::directory_iterator(data)) fs::copy_file(f.path(), dir / f.path().filename());
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    FakeTerminal terminal;
    for (const KeyPress& k : keys) terminal.press(k);
    std::vector<ModelShot> shots;
    std::size_t waits = 0;
    // A shot's number is the count of waits before it, so the first wait gets 0. A command started
    // by the first key gets 1, as does the wait after it; `child` tells the two apart.
    terminal.onWait = [&](const Screen& s) { shots.push_back({false, waits++, s}); };
    terminal.onRun = [&](const ChildCommand&) { shots.push_back({true, waits, terminal.shown}); };
    try {
        // Running out of keys is an ordinary end here; the shots so far are returned.
        runProgram(terminal);
    } catch (const ScriptExhausted&) {
    }
    fs::current_path(before);
    fs::remove_all(dir);
    return shots;
}

namespace {

std::string pad(std::string text, std::size_t width) {
    // Cuts longer text as well as filling shorter, so an entry stays at 25 + 3 + 20 = 48 bytes.
    text.resize(width, ' ');
    return text;
}

}  // namespace

void writeFullBook(const fs::path& dir, bool beyondAscii) {
    fs::create_directories(dir);
    std::ofstream book(dir / "FAXNAMES.DAT", std::ios::binary);
    for (int n = 1; n <= 200; ++n) {
        char name[32], phone[32], area[8];
        if (beyondAscii && n % 7 == 3)
            std::snprintf(name, sizeof name, "M\x81ller & Fr\x8Ares %03d", n);
        else
            std::snprintf(name, sizeof name, "Company %03d Holdings", n);
        std::snprintf(area, sizeof area, "%03d", 200 + n % 700);
        std::snprintf(phone, sizeof phone, "555-%04d", 1000 + n * 7);
        book << pad(name, 25) << pad(area, 3) << pad(phone, 20);
    }
    std::ofstream locations(dir / "LOCATION.DAT", std::ios::binary);
    for (int n = 1; n <= 30; ++n) {
        char name[32];
        if (beyondAscii && n % 5 == 2)
            std::snprintf(name, sizeof name, "B\x81ro %02d", n);
        else
            std::snprintf(name, sizeof name, "Office %02d", n);
        locations << pad(name, 25) << pad("212", 3) << pad("9", 10) << pad("9,1", 10);
    }
    std::ofstream(dir / "VESTRAL.CFG", std::ios::binary) << "\"\",\"\",\"1\"\r\n";
}

}  // namespace vestral::test
