// The bytes that turn what the terminal shows into a new Screen: a writer
// that tracks the terminal's cursor, attributes and cells, and sends only
// the cells that changed, with the cheapest move and the fewest attribute
// codes, in the order that needs the fewest moves (a column of changes is
// cheaper top to bottom than row by row). Pure: the terminal's
// capabilities come in as strings and functions (terminfo in the program,
// plain ANSI in tests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cp437.hpp"
#include "console/screen.hpp"

namespace vestral {

struct TerminalCaps {
    std::function<std::string(int row, int column)> cup;  // 0-based
    std::function<std::string(int count)> cuf;            // may be empty
    std::function<std::string(int column)> hpa;           // may be empty
    std::function<std::string(int color)> setaf;          // empty: no colours
    std::function<std::string(int color)> setab;
    std::function<std::string(int style)> cursorStyle;    // DECSCUSR-like; may be empty
    std::function<std::string(int top, int bottom)> csr;  // scroll region, 0-based; may be empty
    // What another program may have changed: the character set back to
    // ASCII (less what sgr0, sent with it, does); insert mode off; and the
    // terminal's modes as the program and the shell expect them (autowrap
    // as the entry has it, keypad and cursor keys normal, no
    // reverse screen, no mouse or focus reports, no bracketed paste).
    std::string charsetBack, modesBack, terminalModesBack;
    std::string clear, el, sgr0, bold, blink, civis, cnorm, bell;
    std::string cud1, cuu1, cub1;  // one row down, one up, one column left; may be empty
    int colors = 0;
    bool bce = false;  // erasing fills with the current background
    bool xenl = true;  // the last column does not wrap until the next character
    bool asciiOnly = false;
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalCaps caps)
        : caps_(std::make_shared<const TerminalCaps>(std::move(caps))), moves_(std::make_shared<Moves>()) {}

    // Everything the terminal shows is unknown (after a resize); the next
    // update clears and draws it all.
    void invalidate() { full_ = true; }
    // Another program had the terminal (a child, the shell after a stop)
    // and may have left any mode set. attributesBack() gives the terminal
    // its own attributes, ASCII characters and the modes the program and
    // the shell expect (no mouse reports, autowrap as the entry has it and
    // the rest of TerminalCaps::terminalModesBack): sent before the
    // program's screen is entered, as an alternate screen saves them there
    // with the cursor (xterm's does) and gives them back to the next child
    // and to the shell. takeBack() then puts back what else this writer
    // assumes of a terminal of `rows` rows (the whole screen scrolls, no
    // insert or origin mode), after which the cursor, its shape and the cells are
    // unknown until the next update.
    std::string attributesBack();
    std::string takeBack(int rows);
    // The bytes that make the terminal show `target`.
    std::string update(const Screen& target);
    // Clears to grey on black and writes `text` at the top-left (the
    // too-small notice); what is shown is unknown afterwards.
    std::string notice(const std::string& text);
    // The attributes back to the terminal's own, cursor shown, own shape.
    std::string reset();
    std::string bell() const { return caps_->bell; }

    const TerminalCaps& caps() const { return *caps_; }

private:
    struct Shown {
        char32_t glyph = U' ';
        std::uint8_t attr = 7;
        bool known = false;
    };
    // Changed cells next to each other on a row, written in one go; or the
    // rest of a row blanked with one erase.
    struct Run {
        int row = 0, first = 0, last = 0;
        bool erase = false;
    };
    char32_t glyphOf(std::uint8_t code) const;
    void setAttr(std::uint8_t attr, std::string& out);
    void moveTo(int row, int column, const Screen& target, std::string& out);
    // A cursor move as planned: its length decides between the ways, and
    // only the one chosen is made into bytes.
    struct Move {
        enum class Lead : std::uint8_t { None, Down, NewLine, Up };
        enum class Along : std::uint8_t { Stay, Address, Column, Rewrite, Right, Back, FromLeft };
        Lead lead = Lead::None;
        Along along = Along::Stay;
        std::size_t bytes = 0;
    };
    Move plan(int fromRow, int fromColumn, int row, int column, int attr, const Screen& target) const;
    Move alongRow(int row, int from, int to, int attr, const Screen& target) const;
    void write(const Move& move, int row, int fromColumn, int column, const Screen& target, std::string& out) const;
    std::vector<Run> changedRuns(const Screen& target) const;
    // The order to write the runs in, by greedy matching of runs into
    // paths: every move from the end of one run to the start of another on
    // its row or the next is priced (bytes, and a colour change where the
    // attribute differs), and the links are taken cheapest first so long as
    // each run keeps at most one successor and one predecessor and no loop
    // closes; the paths are written in the order of their first runs.
    // update() keeps screen order unless this comes out shorter. Only for
    // 3 to kMostRuns runs: with fewer there is no other order worth trying;
    // with more than 64 the change is most of a screen, its glyphs cost far
    // more than its moves, and pricing and sorting the links (a few per run,
    // a sort of them all) would slow every such update for a few bytes.
    static constexpr std::size_t kMostRuns = 64;
    std::vector<std::size_t> cheapOrder(const std::vector<Run>& runs, const Screen& target) const;
    void writeRun(const Run& run, const Screen& target, std::string& out);
    void placeCursor(const Screen& target, std::string& out);
    void putCell(int row, int column, const Cell& cell, std::string& out);
    void clearAll(std::string& out);
    bool matches(int row, int column, const Cell& cell) const;
    // The writer counts rows and columns from 0, the Screen from 1.
    static const Cell& cellAt(const Screen& target, int row, int column) { return target.cell(row + 1, column + 1); }

    // The terminal's parameterised strings are slow to expand and a
    // screen's order is chosen from many moves: each expanded once (an
    // address only measured, as most are never sent).
    struct Moves {
        std::array<std::uint8_t, Screen::kRows * Screen::kColumns> cupBytes{};
        std::array<std::string, Screen::kColumns + 1> hpa, cuf;
        std::array<std::string, 16> setaf, setab;
    };
    std::string cup(int row, int column) const { return caps_->cup(row, column); }
    std::size_t cupBytes(int row, int column) const;
    const std::string& hpa(int column) const;
    const std::string& cuf(int count) const;
    const std::string& setaf(int color) const;
    const std::string& setab(int color) const;

    // Shared: a copy of the writer tries another order on the same terminal.
    std::shared_ptr<const TerminalCaps> caps_;
    std::shared_ptr<Moves> moves_;
    std::array<Shown, Screen::kRows * Screen::kColumns> shown_{};
    bool full_ = true;
    int row_ = -1, column_ = -1;  // the terminal's cursor, 0-based; -1 unknown
    // The attribute in force; -1 unknown, or the terminal's own (sgr0 sent).
    static constexpr int kTerminalDefault = -2;
    int attr_ = -1;
    int visible_ = -1;  // cursor shown (1), hidden (0), unknown (-1)
    // The CursorShape last set; -1 unknown (another program had the
    // terminal), kOwnShape the terminal's own (at start, after reset()).
    static constexpr int kOwnShape = -2;
    int shape_ = kOwnShape;
};

}  // namespace vestral
