#include "terminal/screen_writer.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/box_chars.hpp"
#include "common/cp437.hpp"
#include "terminal/terminfo_caps.hpp"

using namespace vestral;

namespace {

// Plain ANSI capabilities, as xterm's terminfo entry gives them.
TerminalCaps ansiCaps(bool bce) {
    TerminalCaps caps;
    // The capability counts from 0 and the sequence from 1: cup(4, 10) gives "\033[5;11H".
    caps.cup = [](int r, int c) { return "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H"; };
    caps.cuf = [](int n) { return "\033[" + std::to_string(n) + "C"; };
    caps.hpa = [](int c) { return "\033[" + std::to_string(c + 1) + "G"; };
    // Colours 0 to 7 are 30 to 37 and 8 to 15 are 90 to 97, so 15 gives 90 + 15 - 8 = 97.
    // Emulator::sgr() undoes the same sum.
    caps.setaf = [](int c) { return "\033[" + std::to_string(c < 8 ? 30 + c : 90 + c - 8) + "m"; };
    caps.setab = [](int c) { return "\033[" + std::to_string(c < 8 ? 40 + c : 100 + c - 8) + "m"; };
    caps.cursorStyle = [](int s) { return "\033[" + std::to_string(s) + " q"; };
    caps.clear = "\033[H\033[2J";
    caps.el = "\033[K";
    caps.sgr0 = "\033[m";
    caps.bold = "\033[1m";
    caps.blink = "\033[5m";
    caps.civis = "\033[?25l";
    caps.cnorm = "\033[?25h";
    caps.bell = "\a";
    caps.cud1 = "\n";
    caps.cuu1 = "\033[A";
    caps.cub1 = "\b";
    caps.colors = 256;
    // Must agree with Emulator::bce, or writer and emulator would differ about the background of
    // erased cells.
    caps.bce = bce;
    return caps;
}

// A small terminal emulator for exactly those sequences: the cells as they
// look (glyph, foreground, background, blink), the cursor and its pending
// wrap, the cursor's visibility and style. Unknown bytes fail the test.
struct Emulator {
    struct Look {
        char32_t glyph = U' ';
        int fg = -1, bg = -1;  // -1: the terminal's own
        bool bold = false, blink = false;
        bool operator==(const Look&) const = default;
    };
    // Row after row, counted from 0, so model cell (r, c) is at (r - 1) * 80 + c - 1. The cells
    // start with background -1, which no model cell maps to, so a cell the writer fails to paint
    // shows up as a difference.
    std::vector<Look> cells = std::vector<Look>(25 * 80);
    int row = 0, column = 0;
    // Set by a glyph in column 79: the cursor stays there, and only another glyph takes it to the
    // next row.
    bool pendingWrap = false;
    bool visible = true;
    int style = 0;
    Look pen;
    bool bce = true;  // erasing fills with the pen's background, else the terminal's own

    Look erased() const { return Look{U' ', -1, bce ? pen.bg : -1, false, false}; }

    Look& at(int r, int c) { return cells[static_cast<std::size_t>(r * 80 + c)]; }

    // Draws with the pen and moves on. A wrap in the last row would scroll a real terminal and
    // lose its top row, so it counts as a failure. The ASSERT leaves only this function; feed()
    // goes on with the next byte.
    void put(char32_t glyph) {
        if (pendingWrap) {
            column = 0;
            ASSERT_LT(row, 24) << "a wrap would scroll";
            ++row;
            pendingWrap = false;
        }
        Look look = pen;
        look.glyph = glyph;
        at(row, column) = look;
        if (column == 79)
            pendingWrap = true;
        else
            ++column;
    }

    // An empty list means a reset, as in "\033[m". Only the eight plain backgrounds are accepted,
    // because the model's background has just three bits.
    void sgr(const std::vector<int>& params) {
        for (int p : params.empty() ? std::vector<int>{0} : params) {
            if (p == 0)
                pen = Look{};
            else if (p == 1)
                pen.bold = true;
            else if (p == 5)
                pen.blink = true;
            else if (p >= 30 && p <= 37)
                pen.fg = p - 30;
            else if (p >= 90 && p <= 97)
                pen.fg = p - 90 + 8;
            else if (p >= 40 && p <= 47)
                pen.bg = p - 40;
            else
                ADD_FAILURE() << "SGR " << p;
        }
    }

    // Each round reads one sequence, control byte or UTF-8 character and moves i past it. No
    // half-read input is kept between calls, so a sequence must lie whole within one string.
    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == '\033') {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI";
                std::size_t j = i + 2;
                bool question = false;
                if (j < bytes.size() && bytes[j] == '?') {
                    question = true;
                    ++j;
                }
                std::vector<int> params;
                std::string number;
                // Collects the numbers before the final byte: "\033[5;11H" yields 5 at the
                // semicolon and 11 after the loop. An empty number before a semicolon counts as 0,
                // and an empty one at the end adds nothing.
                while (j < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
                    if (bytes[j] == ';') {
                        params.push_back(number.empty() ? 0 : std::stoi(number));
                        number.clear();
                    } else {
                        number += bytes[j];
                    }
                    ++j;
                }
                if (!number.empty()) params.push_back(std::stoi(number));
                bool space = false;
                if (j < bytes.size() && bytes[j] == ' ') {
                    space = true;
                    ++j;
                }
                ASSERT_LT(j, bytes.size());
                const char f = bytes[j];
                // A missing or zero parameter takes the fallback, so "\033[H" goes to row 1,
                // column 1.
                auto param = [&](std::size_t k, int fallback) {
                    return k < params.size() && params[k] != 0 ? params[k] : fallback;
                };
                if (space && f == 'q') {
                    style = param(0, 0);
                } else if (question && (f == 'l' || f == 'h')) {
                    ASSERT_EQ(param(0, 0), 25);
                    visible = f == 'h';
                } else if (f == 'H') {
                    row = param(0, 1) - 1;
                    column = param(1, 1) - 1;
                    pendingWrap = false;
                } else if (f == 'A') {
                    row = std::max(0, row - param(0, 1));
                    pendingWrap = false;
                } else if (f == 'C') {
                    column = std::min(79, column + param(0, 1));
                    pendingWrap = false;
                } else if (f == 'G') {
                    column = param(0, 1) - 1;
                    pendingWrap = false;
                } else if (f == 'J') {
                    ASSERT_EQ(param(0, 0), 2);
                    // The cursor stays where it is; the clear string homes it first with its own
                    // "\033[H".
                    for (Look& l : cells) l = erased();
                } else if (f == 'K') {
                    // Erases from the cursor's own cell to the row's end and leaves the cursor in
                    // place.
                    for (int c = column; c < 80; ++c) at(row, c) = erased();
                } else if (f == 'm') {
                    sgr(params);
                } else {
                    ADD_FAILURE() << "CSI " << f;
                }
                i = j + 1;
            } else if (b == '\r') {
                column = 0;
                pendingWrap = false;
                ++i;
            } else if (b == '\n') {
                // The column is kept, which lets the writer go straight down a column. In the last
                // row a real terminal would scroll and no longer match the model.
                ASSERT_LT(row, 24) << "a line feed would scroll";
                ++row;
                pendingWrap = false;
                ++i;
            } else if (b == '\b') {
                if (column > 0 && !pendingWrap) --column;
                pendingWrap = false;
                ++i;
            } else if (b == '\a') {
                ++i;
            } else {
                ASSERT_GE(b, 0x20);
                // The first byte gives the length and its low bits start the code point. E2 95 90
                // is three bytes long and builds up as 0x02, 0x95, 0x2550.
                const std::size_t length = b < 0x80 ? 1 : b >= 0xE0 ? 3 : 2;
                char32_t cp = length == 1 ? b : b & (length == 2 ? 0x1F : 0x0F);
                for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
                put(cp);
                i += length;
            }
        }
    }
};

// What a cell of the model must look like: PC colours to ANSI, bright
// foregrounds as 90-97, blanks with any foreground.
void expectShows(const Emulator& e, const Screen& s, const std::string& where) {
    // The PC has blue as 1 and red as 4, ANSI the other way round, so the table swaps them: 1
    // becomes 4, and 6 (4 + 2) becomes 3 (1 + 2).
    static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const Cell& cell = s.cell(r, c);
            const Emulator::Look& look = e.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
            const char32_t glyph = cell.code == 0 || isControlCode(cell.code) ? U' ' : kCp437ToUnicode[cell.code];
            ASSERT_EQ(look.glyph, glyph) << where << " at " << r << "," << c;
            // Bits 4 to 6 are the background and bit 7 is blink: attribute 143 gives background 0,
            // foreground 15 and blink on.
            ASSERT_EQ(look.bg, kPcToAnsi[(cell.attr >> 4) & 7]) << where << " background at " << r << "," << c;
            // Foreground and blink do not matter on a blank, so the writer is free to leave either
            // as it was.
            if (glyph == U' ') continue;
            const int fg = cell.attr & 15;
            ASSERT_EQ(look.fg, kPcToAnsi[fg & 7] + (fg >= 8 ? 8 : 0)) << where << " at " << r << "," << c;
            ASSERT_EQ(look.blink, (cell.attr & 128) != 0) << where << " at " << r << "," << c;
        }
    }
    if (s.cursorShape() != CursorShape::Hidden) {
        EXPECT_TRUE(e.visible) << where;
        EXPECT_EQ(e.row, s.cursorRow() - 1) << where;
        // Column 81, a full row with its wrap waiting, is shown in the last column: min(81, 80) -
        // 1 = 79.
        EXPECT_EQ(e.column, std::min(s.cursorColumn(), 80) - 1) << where;
        EXPECT_EQ(e.style, s.cursorShape() == CursorShape::Tall ? 1 : 3) << where;
    } else {
        EXPECT_FALSE(e.visible) << where;
    }
}

// Copies the last screen and makes 0 to 12 changes, so neighbouring screens share much of their
// content and the writer has real differences to find. All choices come from rng, so with the same
// standard library a fixed seed repeats the sequence.
Screen randomScreen(std::mt19937& rng, const Screen& from) {
    Screen s = from;
    std::uniform_int_distribution<int> what(0, 9);
    const int changes = std::uniform_int_distribution<int>(0, 12)(rng);
    const char* pieces[] = {"Company 001 Holdings", "555-1234", " 200 ", "Enter Record # to Edit: ", "x", "", "   "};
    for (int n = 0; n < changes; ++n) {
        const int kind = what(rng);
        // Kind 0 has no branch of its own below: after the clear it goes on to print one of the
        // pieces.
        if (kind == 0) s.clear();
        s.setColor(std::array{7, 15, 31}[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 2)(rng))]);
        s.place(std::uniform_int_distribution<int>(1, 25)(rng), std::uniform_int_distribution<int>(1, 80)(rng));
        if (kind == 1) {
            s.place(25, 1);
            s.print(box::frameLine(box::kBottomLeft, box::kBottomRight));
        } else if (kind == 2) {
            s.print(std::string(1, box::kShadedBlock) + "\xb0\xb1");
        } else if (kind == 4) {
            // A column of changes, as a page of the list turned over.
            const int column = std::uniform_int_distribution<int>(1, 80)(rng);
            // At most 20, so that the six rows end at row 25 at the latest.
            const int top = std::uniform_int_distribution<int>(1, 20)(rng);
            for (int r = top; r < top + 6; ++r) {
                s.place(r, column);
                s.print(std::to_string(std::uniform_int_distribution<int>(0, 99)(rng)));
            }
        } else {
            // Kind 3 adds the line end, which scrolls the window from rows 24 and 25 and so can
            // change many rows at once.
            s.print(pieces[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 6)(rng))], kind == 3);
        }
        // clear() fills with the current colour, and the next round clears before it sets its own,
        // so the colour goes back to 7 here.
        s.setColor(7);
    }
    const int shape = std::uniform_int_distribution<int>(0, 2)(rng);
    // The cast counts on the three shapes having the values 0 to 2.
    s.setCursorShape(static_cast<CursorShape>(shape));
    return s;
}

}  // namespace

// A terminal with addressing alone: no column, relative or one-step moves.
TerminalCaps sparseCaps() {
    TerminalCaps caps = ansiCaps(true);
    // An empty function or string means that the terminal lacks the move, so the writer has to get
    // by with cup.
    caps.cuf = nullptr;
    caps.hpa = nullptr;
    caps.cud1.clear();
    caps.cuu1.clear();
    caps.cub1.clear();
    return caps;
}

TEST(ScreenWriterTest, ReplayedDiffsShowEveryScreenOfARandomSequence) {
    // Variant 0 erases in colour, 1 does not, and 2 erases in colour but has only cup for its
    // moves. Their seeds are 16, 61 and 106.
    for (const int variant : {0, 1, 2}) {
        const bool bce = variant != 1;
        std::mt19937 rng(static_cast<unsigned>(16 + 45 * variant));
        ScreenWriter writer(variant == 2 ? sparseCaps() : ansiCaps(bce));
        Emulator emulator;
        emulator.bce = bce;
        Screen screen;
        for (int step = 0; step < 400; ++step) {
            screen = randomScreen(rng, screen);
            // At steps 50, 147, 244 and 341 the writer can no longer count on what it sent before,
            // and the picture must still come out right.
            if (step % 97 == 50) writer.invalidate();  // a child ran, a resize
            emulator.feed(writer.update(screen));
            expectShows(emulator, screen, "step " + std::to_string(step) + " variant " + std::to_string(variant));
            // An ASSERT in feed() or expectShows() returns only from that function; without this
            // check the loop would run on from a broken state.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ScreenWriterTest, AFullRepaintAndTheDiffsShowTheSame) {
    std::mt19937 rng(7);
    ScreenWriter diffs(ansiCaps(false));
    Emulator byDiffs;
    byDiffs.bce = false;
    Screen screen;
    for (int step = 0; step < 100; ++step) {
        screen = randomScreen(rng, screen);
        byDiffs.feed(diffs.update(screen));
        // A new writer has sent nothing yet, so its first update must draw the whole screen on an
        // untouched emulator.
        ScreenWriter fresh(ansiCaps(false));
        Emulator byRepaint;
        byRepaint.bce = false;
        byRepaint.feed(fresh.update(screen));
        // Blanks may keep another foreground; compare cells as they look.
        bool same = true;
        for (std::size_t i = 0; i < byDiffs.cells.size() && same; ++i) {
            const Emulator::Look& a = byDiffs.cells[i];
            const Emulator::Look& b = byRepaint.cells[i];
            same = (a.glyph == U' ' && b.glyph == U' ' && a.bg == b.bg) || a == b;
        }
        ASSERT_TRUE(same) << "step " << step;
    }
}

TEST(ScreenWriterTest, FewBytesForSmallChanges) {
    ScreenWriter writer(ansiCaps(true));
    Screen s;
    s.place(23, 4);
    s.print("Enter Record # to Edit: ");
    s.setCursorShape(CursorShape::Normal);
    // The bytes are dropped: this call only brings the writer's record up to the prompt, so that
    // the later results are pure differences.
    writer.update(s);
    // One character typed at a prompt: the character, nothing else.
    s.print("1");
    EXPECT_EQ(writer.update(s), "1");
    // Nothing changed: nothing sent.
    EXPECT_EQ(writer.update(s), "");
    // Bright text after normal: only the foreground changes.
    s.setColor(15);
    s.print("X");
    s.setColor(7);
    // Colours 7 and 15 share background 0, so 97 is enough. Going back to 7 with nothing printed
    // sends nothing.
    EXPECT_EQ(writer.update(s), "\033[97mX");
    // Blanking the rest of a row on a terminal that erases in colour: one el.
    s.place(23, 4);
    // Columns 4 to 80 are 77 cells, so the blanks reach the row's end exactly and one el can stand
    // for them. The pen's background is still 0, so no colour has to go first.
    s.print(std::string(77, ' '));
    s.place(23, 4);
    // The row is already right, so a column move is enough. The el leaves the cursor at column 4,
    // where the model has it, and no second move follows.
    EXPECT_EQ(writer.update(s), "\033[4G\033[K");
}

// A page of a list turned over where only a few columns change: a column
// is written top to bottom (a line feed and a backspace between cells), not
// row by row with an address for every cell.
TEST(ScreenWriterTest, AColumnOfChangesIsWrittenTopToBottom) {
    ScreenWriter writer(ansiCaps(true));
    Screen s;
    for (int r = 5; r <= 14; ++r) {
        s.place(r, 2);
        // From column 2 on, the middle digit of the first number falls in column 11 and that of
        // the second in column 30. The last digits are the same on both pages, so only those two
        // columns change.
        s.print("Company 00" + std::to_string(r % 10) + " Holdings       20" + std::to_string(r % 10));
    }
    writer.update(s);
    for (int r = 5; r <= 14; ++r) {
        s.place(r, 2);
        s.print("Company 01" + std::to_string(r % 10) + " Holdings       21" + std::to_string(r % 10));
    }
    std::string column = "1";
    // Writing a 1 moves the cursor one to the right, so a line feed and a backspace bring it under
    // the cell just written.
    for (int r = 6; r <= 14; ++r) column += "\n\b1";
    // Column 11 first, then column 30 from its top.
    EXPECT_EQ(writer.update(s), "\033[5;11H" + column + "\033[5;30H" + column);
    // What the terminal shows is still the screen.
    Emulator emulator;
    // The page is reached in two ways: drawn whole by a fresh writer, and as the old page followed
    // by the diff.
    ScreenWriter fresh(ansiCaps(true));
    emulator.feed(fresh.update(s));
    Emulator replayed;
    ScreenWriter diffs(ansiCaps(true));
    Screen before;
    for (int r = 5; r <= 14; ++r) {
        before.place(r, 2);
        before.print("Company 00" + std::to_string(r % 10) + " Holdings       20" + std::to_string(r % 10));
    }
    replayed.feed(diffs.update(before));
    replayed.feed(diffs.update(s));
    // Stricter than the comparison in the repaint test: here even the foreground of blanks must
    // agree.
    EXPECT_EQ(replayed.cells, emulator.cells);
}

TEST(ScreenWriterTest, ResetGivesTheTerminalItsOwnAttributesCursorAndShape) {
    ScreenWriter writer(ansiCaps(true));
    Screen s;
    s.setCursorShape(CursorShape::Tall);
    writer.update(s);
    // The cursor is visible already, so only the attributes and the style are given back and cnorm
    // is not sent.
    EXPECT_EQ(writer.reset(), "\033[m\033[0 q");
    s.setCursorShape(CursorShape::Hidden);
    writer.update(s);
    // Now the cursor has to be turned on again. The first reset gave the style back and a hidden
    // cursor sets none, so no style is sent.
    EXPECT_EQ(writer.reset(), "\033[m\033[?25h");
}

// A terminal made too small gets the notice with no cursor; made large
// again, the prompt's cursor comes back with the whole screen.
TEST(ScreenWriterTest, AfterTheTooSmallNoticeTheScreenAndItsCursorComeBack) {
    ScreenWriter writer(ansiCaps(true));
    Emulator emulator;
    Screen s;
    s.place(23, 4);
    s.print("Enter Record # to Edit: ");
    s.setCursorShape(CursorShape::Normal);
    emulator.feed(writer.update(s));
    ASSERT_TRUE(emulator.visible);
    emulator.feed(writer.notice("VESTRAL needs a terminal of 80x25; this one is 60x20."));
    EXPECT_FALSE(emulator.visible) << "no cursor over the notice";
    // The model has not changed since its last update, so a writer that forgot about the notice
    // would send nothing and leave it standing.
    emulator.feed(writer.update(s));
    EXPECT_TRUE(emulator.visible) << "the prompt's cursor again";
    expectShows(emulator, s, "after the notice");
}

namespace {

// libvterm, a terminal emulator written by others: what the writer's bytes
// really show, beside the small emulator above that knows only what it
// was told.
class Vterm {
public:
    // UTF-8 must be on before input arrives, or the bytes of one glyph would be taken as separate
    // characters. The callbacks are set before the reset so that the cursor properties it sets
    // reach onProp().
    Vterm() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vterm() { vterm_free(vt_); }
    // A copy would free vt_ a second time, and libvterm would still call back into the first
    // object.
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // What the terminal sends for a focus in, a paste begun, the Up key and
    // the keypad's 1; what it sent before is dropped.
    // Whether a click would be reported.
    bool mouseReports() const { return mouse_ != VTERM_PROP_MOUSE_NONE; }
    std::string focusIn() {
        drop();
        vterm_state_focus_in(vterm_obtain_state(vt_));
        return sent();
    }
    std::string pasteBegun() {
        drop();
        vterm_keyboard_start_paste(vt_);
        vterm_keyboard_end_paste(vt_);
        return sent();
    }
    std::string upAndKeypadOne() {
        drop();
        vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
        vterm_keyboard_key(vt_, VTERM_KEY_KP_1, VTERM_MOD_NONE);
        return sent();
    }
    bool reversed() const { return reverse_; }
    bool cursorShown() const { return visible_; }
    int cursorShape() const { return shape_; }
    // The text of row `row` (1-based), blanks as spaces.
    std::string rowText(int row) const {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
            text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
        }
        return text;
    }

    // The first difference from the model, or "" (the cursor's shape left
    // out for a terminal that cannot set it).
    std::string differenceFrom(const Screen& s, bool shapes = true) const {
        static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
                const Cell& cell = s.cell(r, c);
                VTermScreenCell shown{};
                vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &shown);
                const char32_t want = cell.code == 0 || isControlCode(cell.code) ? U' ' : kCp437ToUnicode[cell.code];
                // libvterm reports 0 for a cell with no character in it, which looks like a blank.
                const char32_t glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
                const std::string at = " at " + std::to_string(r) + "," + std::to_string(c);
                if (glyph != want) return "glyph" + at;
                if (indexOf(shown.bg) != kPcToAnsi[(cell.attr >> 4) & 7]) return "background" + at;
                if (want == U' ') continue;
                const int fg = cell.attr & 15;
                if (indexOf(shown.fg) != kPcToAnsi[fg & 7] + (fg >= 8 ? 8 : 0)) return "foreground" + at;
                if ((shown.attrs.blink != 0) != ((cell.attr & 128) != 0)) return "blink" + at;
            }
        }
        // The place of a hidden cursor cannot be seen, so it is not compared.
        if (s.cursorShape() == CursorShape::Hidden) return visible_ ? "a cursor shown" : "";
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        if (!visible_) return "no cursor";
        if (pos.row != s.cursorRow() - 1 || pos.col != std::min(s.cursorColumn(), 80) - 1) return "cursor place";
        const int wantShape =
            s.cursorShape() == CursorShape::Tall ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE;
        return !shapes || shape_ == wantShape ? "" : "cursor shape";
    }

private:
    void drop() { sent(); }
    std::string sent() {
        std::string out;
        char buffer[256];
        while (const std::size_t n = vterm_output_read(vt_, buffer, sizeof buffer)) out.append(buffer, n);
        return out;
    }
    // Default colours count as none: the model never leaves a cell to them.
    static int indexOf(VTermColor c) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
    }
    static int onProp(VTermProp prop, VTermValue* value, void* self) {
        auto* me = static_cast<Vterm*>(self);
        if (prop == VTERM_PROP_CURSORVISIBLE) me->visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) me->shape_ = value->number;
        if (prop == VTERM_PROP_REVERSE) me->reverse_ = value->boolean != 0;
        if (prop == VTERM_PROP_MOUSE) me->mouse_ = value->number;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{nullptr, nullptr, nullptr, onProp, nullptr, nullptr, nullptr, nullptr};
    bool visible_ = true;
    int shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool reverse_ = false;
    int mouse_ = VTERM_PROP_MOUSE_NONE;
};

}  // namespace

// After any sequence of screens, the diffs replayed in libvterm show the
// model, and so does a full repaint of it.
TEST(ScreenWriterTest, LibvtermShowsTheModelAfterEveryDiffAndEveryRepaint) {
    for (const bool bce : {true, false}) {
        std::mt19937 rng(bce ? 23 : 32);
        ScreenWriter writer(ansiCaps(bce));
        Vterm byDiffs;
        Screen screen;
        for (int step = 0; step < 300; ++step) {
            screen = randomScreen(rng, screen);
            if (step % 89 == 40) writer.invalidate();  // a child ran, a resize
            byDiffs.feed(writer.update(screen));
            ASSERT_EQ(byDiffs.differenceFrom(screen), "") << "step " << step << (bce ? " bce" : "");
            // The repaint has a writer and a terminal of its own, so it does not disturb the
            // sequence of diffs.
            if (step % 25 == 0) {
                ScreenWriter fresh(ansiCaps(bce));
                Vterm byRepaint;
                byRepaint.feed(fresh.update(screen));
                ASSERT_EQ(byRepaint.differenceFrom(screen), "") << "repaint at step " << step;
            }
        }
    }
}

namespace {

// What a child may leave the terminal in when it ends.
struct ChildLeaves {
    const char* what;
    // Sent as they stand, after the child's own text.
    std::string bytes;
};

const std::vector<ChildLeaves> kChildLeaves = {
    {"nothing", ""},
    {"a scroll region", "\033[5;10r"},
    {"insert mode", "\033[4h"},
    {"origin mode in a scroll region", "\033[5;10r\033[?6h"},
    {"line drawing in G0", "\033(0"},
    {"line drawing in G1, shifted out", "\033)0\016"},
    {"autowrap off", "\033[?7l"},
    {"bold, blink, reverse, yellow on blue", "\033[1;5;7;33;44m"},
    {"the cursor hidden", "\033[?25l"},
    {"the cursor keys and keypad in application mode", "\033[?1h\033="},
    {"mouse reports", "\033[?1000h"},
    {"button-event mouse reports in SGR form", "\033[?1002h\033[?1006h"},
    {"any-event mouse reports in urxvt form", "\033[?1003h\033[?1015h"},
    {"mouse reports in UTF-8 form", "\033[?1000h\033[?1005h"},
    {"focus reports", "\033[?1004h"},
    {"bracketed paste", "\033[?2004h"},
    {"reverse screen", "\033[?5h"},
    {"a bar cursor", "\033[5 q"},
    {"all of these",
     "\033[5;10r\033[?6h\033[4h\033)0\016\033(0\033[?7l\033[1;5;7;33;44m\033[?25l\033[?1h\033="
     "\033[?1002;1006;1004;2004;5h\033[5 q"},
};

// A main screen's frame and ten list rows, the page after the next turn.
Screen listPage(int top) {
    Screen s;
    s.place(1, 1);
    s.print(box::frameLine(box::kTopLeft, box::kTopRight));
    for (int r = 2; r <= 24; ++r) {
        s.place(r, 1);
        s.print(std::string(1, box::kVertical));
        // A glyph in column 80 leaves the wrap waiting, so even row 24 does not scroll.
        s.place(r, 80);
        s.print(std::string(1, box::kVertical));
    }
    s.place(25, 1);
    s.print(box::frameLine(box::kBottomLeft, box::kBottomRight));
    for (int i = 0; i < 10; ++i) {
        s.place(5 + i, 3);
        s.setColor(15);
        // The list starts in row 5, so listPage(11) has number 12 in row 6, the row that the test
        // below edits.
        s.print(std::to_string(top + i));
        s.setColor(7);
        s.place(5 + i, 8);
        s.print("Company " + std::to_string(top + i) + " Holdings");
    }
    return s;
}

}  // namespace

// After a child that leaves any of these modes, what the writer sends next
// (the screen again, a page turn, a prompt typed into, typing in insert
// mode) shows the model cell for cell, with each terminal type's own
// strings, in libvterm; a click, focus and a paste send nothing, keys come
// in their normal form, and the next child's long lines wrap.
TEST(ScreenWriterTest, AfterAChildLeavesAnyModeTheScreensAreExact) {
    for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color"}) {
        ASSERT_TRUE(loadTerminfo(term, -1)) << term;
        const std::optional<TerminfoSetup> entry = readTerminfo(false);
        ASSERT_TRUE(entry) << term;
        const bool shapes = static_cast<bool>(entry->caps.cursorStyle);
        for (const ChildLeaves& child : kChildLeaves) {
            const std::string where = std::string(term) + ", a child leaving " + child.what;
            ScreenWriter writer(entry->caps);
            Vterm vt;
            const Screen first = listPage(1);
            vt.feed(writer.update(first));
            // The hand-over: the child's screen, its own text, what it leaves.
            vt.feed(writer.reset() + entry->leave + entry->caps.clear + "C:\\> EXIT\r\n" + child.bytes);
            vt.feed(writer.attributesBack() + entry->enter);
            vt.feed(writer.takeBack(25));
            vt.feed(writer.update(first));
            ASSERT_EQ(vt.differenceFrom(first, shapes), "") << where << ": the screen again";
            const Screen next = listPage(11);
            vt.feed(writer.update(next));
            ASSERT_EQ(vt.differenceFrom(next, shapes), "") << where << ": the page turned";
            Screen prompt = next;
            prompt.place(23, 4);
            prompt.setColor(15);
            prompt.print("Enter Record # to Edit: ");
            prompt.setColor(7);
            prompt.setCursorShape(CursorShape::Normal);
            vt.feed(writer.update(prompt));
            ASSERT_EQ(vt.differenceFrom(prompt, shapes), "") << where << ": the prompt";
            prompt.print("12");
            vt.feed(writer.update(prompt));
            ASSERT_EQ(vt.differenceFrom(prompt, shapes), "") << where << ": typed at the prompt";
            // Typing in insert mode: the field editor's text moved right.
            Screen field = prompt;
            field.place(6, 8);
            field.print("XCompany 12 Holdings");
            field.place(6, 9);
            field.setCursorShape(CursorShape::Tall);
            vt.feed(writer.update(field));
            ASSERT_EQ(vt.differenceFrom(field, shapes), "") << where << ": inserted in a field";
            // A line end on row 24 scrolls the whole text window.
            Screen scrolled = field;
            scrolled.place(24, 1);
            scrolled.print("", true);
            vt.feed(writer.update(scrolled));
            ASSERT_EQ(vt.differenceFrom(scrolled, shapes), "") << where << ": scrolled";
            // Nothing the user does reports itself as bytes that are no keys.
            EXPECT_FALSE(vt.mouseReports()) << where << ": a click";
            EXPECT_EQ(vt.focusIn(), "") << where << ": focus";
            EXPECT_EQ(vt.pasteBegun(), "") << where << ": a paste";
            EXPECT_EQ(vt.upAndKeypadOne(), "\033[A1") << where << ": the cursor keys and keypad normal";
            EXPECT_FALSE(vt.reversed()) << where;
            // The next child's screen: a long line wraps onto the next row.
            vt.feed(writer.reset() + entry->leave + entry->caps.clear + std::string(100, 'w'));
            EXPECT_EQ(vt.rowText(2).substr(0, 21), std::string(20, 'w') + " ") << where << ": a long line";
            EXPECT_TRUE(vt.cursorShown()) << where << ": the cursor for the next child";
            // Where the entry cannot set the shape, it cannot put it back either.
            if (shapes) {
                EXPECT_EQ(vt.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << where << ": its own shape";
            }
        }
        unloadTerminfo();
    }
}
