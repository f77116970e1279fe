// The least a terminal must be sent for a change: runs the program on the
// fake terminal, takes the screen at every key wait, and prices the cells
// that changed between two waits (cursor addressing per run of changed
// cells, one attribute change where the colour changes, the glyphs' UTF-8
// bytes, erase-to-end-of-line where that is shorter). Also writes the
// bench's data directory: a full phone book and location table.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "common/cp437.hpp"
#include "fake_terminal.hpp"
#include "model_run.hpp"
#include "model_screens.hpp"

namespace {

using vestral::KeyPress;
using vestral::Screen;
namespace key = vestral::key;
namespace fs = std::filesystem;

int glyphBytes(std::uint8_t code) {
    const char32_t cp = code == 0 || vestral::isControlCode(code) ? U' ' : vestral::kCp437ToUnicode[code];
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

int addressBytes(int row, int column) {  // ESC [ row ; column H
    return 4 + static_cast<int>(std::to_string(row).size() + std::to_string(column).size());
}

int attributeBytes(std::uint8_t attr) { return attr & 0x80 ? 8 : 6; }  // ESC [ 0 ; 1 ; 5 m and the like

bool blank(const vestral::Cell& c) { return (c.code == ' ' || c.code == 0) && c.attr == 7; }

// Least bytes to turn `from` into `to` on a terminal showing `from`.
long price(const Screen& from, const Screen& to) {
    long total = 0;
    std::uint8_t attr = 7;
    for (int r = 1; r <= Screen::kRows; ++r) {
        int c = 1;
        while (c <= Screen::kColumns) {
            if (from.cell(r, c) == to.cell(r, c)) {
                ++c;
                continue;
            }
            // A run of changed cells; gaps of unchanged cells are rewritten
            // when that is cheaper than addressing the cursor again.
            int end = c;
            for (int k = c + 1; k <= Screen::kColumns; ++k) {
                if (!(from.cell(r, k) == to.cell(r, k))) {
                    int gap = 0;
                    for (int g = end + 1; g < k; ++g) gap += glyphBytes(to.cell(r, g).code);
                    if (gap > addressBytes(r, k)) break;
                    end = k;
                }
            }
            total += addressBytes(r, c);
            bool restBlank = true;
            for (int k = c; k <= Screen::kColumns; ++k) restBlank = restBlank && blank(to.cell(r, k));
            long cells = 0;
            for (int k = c; k <= end; ++k) {
                const auto& cell = to.cell(r, k);
                if (cell.attr != attr) {
                    cells += attributeBytes(cell.attr);
                    attr = cell.attr;
                }
                cells += glyphBytes(cell.code);
            }
            total += restBlank ? std::min<long>(cells, 3 + (attr != 7 ? 4 : 0)) : cells;
            c = restBlank ? Screen::kColumns + 1 : end + 1;
        }
    }
    if (to.cursorShape() != vestral::CursorShape::Hidden &&
        (to.cursorRow() != from.cursorRow() || to.cursorColumn() != from.cursorColumn()))
        total += addressBytes(to.cursorRow(), to.cursorColumn());
    if (to.cursorShape() != from.cursorShape()) total += 6;
    return total;
}

using vestral::bench::screensAtWaits;

KeyPress ch(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "fixture") == 0) {
        vestral::test::writeFullBook(argv[2], false);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "least") != 0) {
        std::fprintf(stderr, "usage: least_bytes fixture DIR | least DIR\n");
        return 2;
    }
    const fs::path data = fs::absolute(argv[2]);
    const Screen empty;  // a cleared terminal

    auto start = screensAtWaits(data, {KeyPress::character(key::kEnter), ch('q')});
    if (start.size() >= 2) {
        // Clearing the terminal once (ESC [ H ESC [ 2 J) and both screens.
        const long notice = 7 + price(empty, start[0]);
        const long mainScreen = std::min(price(start[0], start[1]), 4 + price(empty, start[1]));
        std::printf("start-up to the main screen: %ld (notice %ld, main screen %ld)\n", notice + mainScreen, notice,
                    mainScreen);
    }
    auto paging = screensAtWaits(data, {KeyPress::character(key::kEnter), KeyPress::extended(key::kPageDown), ch('q')});
    if (paging.size() >= 3) std::printf("one PgDn: %ld\n", price(paging[1], paging[2]));

    auto field = screensAtWaits(
        data, {KeyPress::character(key::kEnter), ch('E'), ch('1'), KeyPress::character(key::kEnter), ch('x'), ch('y')});
    // The field editor is up when the name prompt stands on row 23.
    bool editing = field.size() >= 6 && vestral::test::textAt(field[4], 23, 4, 8) == "Name   :";
    if (editing)
        std::printf("one typed character in the field editor: %ld\n", price(field[4], field[5]));
    else
        std::printf("one typed character in the field editor: n/a (the field editor is not up)\n");

    auto prompt = screensAtWaits(data, {KeyPress::character(key::kEnter), ch('E'), ch('1'), ch('2')});
    if (prompt.size() >= 4) std::printf("one typed character at a prompt: %ld\n", price(prompt[2], prompt[3]));
    return 0;
}
