// The screens the program itself holds at each key wait of a key script,
// run on the fake terminal in a scratch copy of a data directory: what the
// screens other terminal emulators show are held against. Also writes the
// data directory those checks use: a full phone book and location table,
// with a few names beyond ASCII.
//
//   render_model fixture DIR
//   render_model screens DIR KEY...   (KEY: Enter, Esc, PgDn, PgUp, Home, End,
//                                      Ins, F1..F4, F10, or text typed as it stands)
// For each wait after N keys: "screen N"; for a command started after N
// keys: "child N", the screen the command starts on. Then 25 rows of glyphs
// (UTF-8), 25 rows of attributes (two hex digits a cell), and "cursor ROW
// COLUMN SHAPE" (normal or tall) or "cursor hidden".

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/cp437.hpp"
#include "fake_terminal.hpp"
#include "model_run.hpp"

namespace {

using vestral::KeyPress;
using vestral::Screen;
namespace key = vestral::key;
namespace fs = std::filesystem;

std::vector<KeyPress> keysOf(int count, char** words) {
    const std::map<std::string, KeyPress> named = {
        {"Enter", KeyPress::character(key::kEnter)},  {"Esc", KeyPress::character(key::kEsc)},
        {"PgDn", KeyPress::extended(key::kPageDown)}, {"PgUp", KeyPress::extended(key::kPageUp)},
        {"F1", KeyPress::extended(key::kF1)},         {"F2", KeyPress::extended(key::kF2)},
        {"F3", KeyPress::extended(key::kF3)},         {"F4", KeyPress::extended(key::kF4)},
        {"F10", KeyPress::extended(key::kF10)},       {"Ins", KeyPress::extended(key::kIns)},
        {"Home", KeyPress::extended(key::kHome)},     {"End", KeyPress::extended(key::kEnd)},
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
        vestral::test::writeFullBook(argv[2], true);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "screens") != 0) {
        std::fprintf(stderr, "usage: render_model fixture DIR | screens DIR KEY...\n");
        return 2;
    }
    const auto shots = vestral::test::modelRun(fs::absolute(argv[2]), keysOf(argc - 3, argv + 3));
    if (shots.empty()) return 1;
    for (const auto& shot : shots) {
        std::printf("%s %zu\n", shot.child ? "child" : "screen", shot.keys);
        print(shot.screen);
    }
    return 0;
}
