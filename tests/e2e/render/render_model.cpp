// The screens the program itself holds at each key wait of a key script,
// run on the fake terminal in a scratch copy of a data directory: what the
// screens other terminal emulators show are held against. Also writes the
// data directory those checks use: a full phone book and location table,
// with a few names beyond ASCII.
//
//   render_model fixture DIR
//   render_model screens DIR KEY...   (KEY: Enter, Esc, PgDn, PgUp, Ins,
//                                      F1..F4, F10, or text typed as it stands)
// For each wait after N keys: "screen N"; for a command started after N
// keys: "child N", the screen the command starts on. Then 25 rows of glyphs
// (UTF-8), 25 rows of attributes (two hex digits a cell), and "cursor ROW
// COLUMN SHAPE" (normal or tall) or "cursor hidden".
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/cp437.hpp"
#include "fake_terminal.hpp"

namespace {

using vestral::KeyPress;
using vestral::Screen;
namespace key = vestral::key;
namespace fs = std::filesystem;

std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

void writeFixture(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream book(dir / "FAXNAMES.DAT", std::ios::binary);
    for (int n = 1; n <= 200; ++n) {
        char name[32], phone[32], area[8];
        // Every seventh name in code page 437 letters beyond ASCII.
        std::snprintf(name, sizeof name,
                      n % 7 == 3 ? "M\x81"
                                   "ller & Fr\x8A"
                                   "res %03d"
                                 : "Company %03d Holdings",
                      n);
        std::snprintf(area, sizeof area, "%03d", 200 + n % 700);
        std::snprintf(phone, sizeof phone, "555-%04d", 1000 + n * 7);
        book << pad(name, 25) << pad(area, 3) << pad(phone, 20);
    }
    std::ofstream locations(dir / "LOCATION.DAT", std::ios::binary);
    for (int n = 1; n <= 30; ++n) {
        char name[32];
        std::snprintf(name, sizeof name,
                      n % 5 == 2 ? "B\x81"
                                   "ro %02d"
                                 : "Office %02d",
                      n);
        locations << pad(name, 25) << pad("212", 3) << pad("9", 10) << pad("9,1", 10);
    }
    std::ofstream(dir / "VESTRAL.CFG", std::ios::binary) << "\"\",\"\",\"1\"\r\n";
}

std::vector<KeyPress> keysOf(int count, char** words) {
    const std::map<std::string, KeyPress> named = {
        {"Enter", KeyPress::character(key::kEnter)},  {"Esc", KeyPress::character(key::kEsc)},
        {"PgDn", KeyPress::extended(key::kPageDown)}, {"PgUp", KeyPress::extended(key::kPageUp)},
        {"F1", KeyPress::extended(key::kF1)},         {"F2", KeyPress::extended(key::kF2)},
        {"F3", KeyPress::extended(key::kF3)},         {"F4", KeyPress::extended(key::kF4)},
        {"F10", KeyPress::extended(key::kF10)},       {"Ins", KeyPress::extended(key::kIns)},
    };
    std::vector<KeyPress> keys;
    for (int i = 0; i < count; ++i) {
        const auto found = named.find(words[i]);
        if (found != named.end()) {
            keys.push_back(found->second);
            continue;
        }
        for (const char* c = words[i]; *c != '\0'; ++c)
            keys.push_back(KeyPress::character(static_cast<std::uint8_t>(*c)));
    }
    return keys;
}

struct Shot {
    const char* what;
    std::size_t keys;
    Screen screen;
};

std::vector<Shot> screensAtWaits(const fs::path& data, const std::vector<KeyPress>& keys) {
    char pattern[] = "/tmp/vestral-render-model.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    for (const auto& f : fs::directory_iterator(data)) fs::copy_file(f.path(), dir / f.path().filename());
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    vestral::test::FakeTerminal terminal;
    for (const KeyPress& k : keys) terminal.press(k);
    std::vector<Shot> shots;
    std::size_t waits = 0;
    terminal.onWait = [&](const Screen& s) { shots.push_back({"screen", waits++, s}); };
    terminal.onRun = [&](const vestral::ChildCommand&) { shots.push_back({"child", waits, terminal.shown}); };
    try {
        vestral::runProgram(terminal);
    } catch (const vestral::test::ScriptExhausted&) {
    }
    fs::current_path(before);
    fs::remove_all(dir);
    return shots;
}

void print(const Screen& s) {
    for (int r = 1; r <= Screen::kRows; ++r) std::printf("%s\n", vestral::test::rowText(s, r).c_str());
    for (int r = 1; r <= Screen::kRows; ++r) {
        for (int c = 1; c <= Screen::kColumns; ++c) std::printf("%02x", s.cell(r, c).attr);
        std::printf("\n");
    }
    if (s.cursorShape() == vestral::CursorShape::Hidden)
        std::printf("cursor hidden\n");
    else
        std::printf("cursor %d %d %s\n", s.cursorRow(), std::min(s.cursorColumn(), Screen::kColumns),
                    s.cursorShape() == vestral::CursorShape::Tall ? "tall" : "normal");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "fixture") == 0) {
        writeFixture(argv[2]);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "screens") != 0) {
        std::fprintf(stderr, "usage: render_model fixture DIR | screens DIR KEY...\n");
        return 2;
    }
    const std::vector<Shot> shots = screensAtWaits(fs::absolute(argv[2]), keysOf(argc - 3, argv + 3));
    if (shots.empty()) return 1;
    for (const Shot& shot : shots) {
        std::printf("%s %zu\n", shot.what, shot.keys);
        print(shot.screen);
    }
    return 0;
}
