#include "console/screen_writer.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace vestral {

namespace {

constexpr int kRows = Screen::kRows;
constexpr int kColumns = Screen::kColumns;
// The PC's colour order (blue first) to the terminal's (red first).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kNormal = 7;
constexpr std::uint8_t kBlink = 128;
// Cursor styles: the terminal's own, blinking block, blinking underline.
constexpr int kStyleDefault = 0;
constexpr int kStyleBlock = 1;
constexpr int kStyleUnderline = 3;

std::size_t at(int row, int column) { return static_cast<std::size_t>(row * kColumns + column); }

}  // namespace

char32_t ScreenWriter::glyphOf(std::uint8_t code) const {
    if (code == 0 || isControlCode(code)) return U' ';
    return caps_.asciiOnly ? static_cast<char32_t>(asciiGlyph(code)) : kCp437ToUnicode[code];
}

void ScreenWriter::setAttr(std::uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    const int fg = attr & 15;
    const int bg = (attr >> 4) & 7;
    const bool colours = caps_.setaf && caps_.setab && caps_.colors >= 8;
    // Bright colours as their own numbers where the terminal has 16, else bold.
    const bool bold = fg >= 8 && (!colours || caps_.colors < 16);
    const bool blink = (attr & kBlink) != 0;
    const int fgColor = kPcToAnsi[fg & 7] + (fg >= 8 && !bold ? 8 : 0);
    const int bgColor = kPcToAnsi[bg];
    if (attr_ >= 0) {
        const auto old = static_cast<std::uint8_t>(attr_);
        const int oldFg = old & 15;
        const bool oldBold = oldFg >= 8 && (!colours || caps_.colors < 16);
        const bool oldBlink = (old & kBlink) != 0;
        // Only the colours changed: set just those.
        if (oldBold == bold && oldBlink == blink && colours) {
            const int oldFgColor = kPcToAnsi[oldFg & 7] + (oldFg >= 8 && !oldBold ? 8 : 0);
            if (oldFgColor != fgColor) out += caps_.setaf(fgColor);
            if (((old >> 4) & 7) != bg) out += caps_.setab(bgColor);
            attr_ = attr;
            return;
        }
    }
    out += caps_.sgr0;
    if (bold) out += caps_.bold;
    if (blink) out += caps_.blink;
    if (colours) {
        out += caps_.setaf(fgColor);
        out += caps_.setab(bgColor);
    }
    attr_ = attr;
}

bool ScreenWriter::matches(int row, int column, const Cell& cell) const {
    const Shown& s = shown_[at(row, column)];
    const char32_t glyph = glyphOf(cell.code);
    // A blank looks the same in every attribute: the background is black.
    return s.known && s.glyph == glyph && (glyph == U' ' || s.attr == cell.attr);
}

// The cheapest way along row `row` from column `from` to `to`.
std::string ScreenWriter::horizontal(int row, int from, int to, const Screen& target) const {
    if (from == to) return {};
    std::string best = caps_.hpa ? caps_.hpa(to) : std::string();
    auto consider = [&best](std::string candidate) {
        if (best.empty() || candidate.size() < best.size()) best = std::move(candidate);
    };
    if (to > from) {
        // Writing the unchanged cells in between again may be cheapest.
        std::string gap;
        bool same = true;
        for (int c = from; c < to && same && gap.size() < 8; ++c) {
            const Cell& cell = target.cell(row + 1, c + 1);
            const char32_t glyph = glyphOf(cell.code);
            same = matches(row, c, cell) && (glyph == U' ' || cell.attr == attr_);
            appendUtf8(gap, glyph);
        }
        if (same && gap.size() < 8) consider(std::move(gap));
        if (caps_.cuf) consider(caps_.cuf(to - from));
    } else if (!caps_.cub1.empty() && from - to <= 3) {
        std::string back;
        for (int c = from; c > to; --c) back += caps_.cub1;
        consider(std::move(back));
    }
    consider(to == 0 ? std::string("\r") : "\r" + (caps_.cuf ? caps_.cuf(to) : caps_.cup(row, to)));
    return best;
}

void ScreenWriter::moveTo(int row, int column, const Screen& target, std::string& out) {
    if (row == row_ && column == column_) return;
    std::string best = caps_.cup(row, column);
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (row_ >= 0 && column_ >= 0) {
        if (row == row_) consider(horizontal(row, column_, column, target));
        // A line feed from rows above the last never scrolls.
        if (row == row_ + 1 && !caps_.cud1.empty()) consider(caps_.cud1 + horizontal(row, column_, column, target));
        if (row == row_ + 1) consider("\r\n" + horizontal(row, 0, column, target));
        if (row == row_ - 1 && !caps_.cuu1.empty()) consider(caps_.cuu1 + horizontal(row, column_, column, target));
    }
    out += best;
    row_ = row;
    column_ = column;
}

void ScreenWriter::putCell(int row, int column, const Cell& cell, std::string& out) {
    // The caller has moved the cursor to (row, column).
    const char32_t glyph = glyphOf(cell.code);
    if (glyph != U' ' || attr_ < 0) setAttr(cell.attr, out);
    appendUtf8(out, glyph);
    shown_[at(row, column)] = {glyph, cell.attr, true};
    if (++column_ >= kColumns) row_ = column_ = -1;  // pending wrap: place it again
}

void ScreenWriter::clearAll(std::string& out) {
    attr_ = -1;
    setAttr(kNormal, out);
    out += caps_.clear;
    row_ = column_ = 0;
    // Without background colour erase the cleared cells show the
    // terminal's own colours: every one is drawn again.
    for (Shown& s : shown_) s = {U' ', kNormal, caps_.bce};
    full_ = false;
}

std::string ScreenWriter::update(const Screen& target) {
    std::string out;
    if (full_) clearAll(out);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Without the pending column the last cell would scroll the screen.
            if (r == kRows - 1 && c == kColumns - 1 && !caps_.xenl) continue;
            const Cell& cell = target.cell(r + 1, c + 1);
            if (matches(r, c, cell)) continue;
            if (caps_.bce && !caps_.el.empty()) {
                bool restBlank = true;
                std::size_t differing = 0;
                for (int k = c; k < kColumns && restBlank; ++k) {
                    const Cell& rest = target.cell(r + 1, k + 1);
                    restBlank = glyphOf(rest.code) == U' ';
                    if (!matches(r, k, rest)) ++differing;
                }
                if (restBlank && differing > caps_.el.size()) {
                    moveTo(r, c, target, out);
                    if (attr_ < 0) setAttr(kNormal, out);
                    out += caps_.el;
                    for (int k = c; k < kColumns; ++k) shown_[at(r, k)] = {U' ', kNormal, true};
                    break;
                }
            }
            moveTo(r, c, target, out);
            putCell(r, c, cell, out);
        }
    }
    const CursorShape shape = target.cursorShape();
    if (shape != CursorShape::Hidden) {
        const int column = std::min(target.cursorColumn(), kColumns) - 1;
        moveTo(target.cursorRow() - 1, column, target, out);
    }
    const int visible = shape == CursorShape::Hidden ? 0 : 1;
    if (visible != visible_) out += visible ? caps_.cnorm : caps_.civis;
    visible_ = visible;
    if (shape != CursorShape::Hidden && static_cast<int>(shape) != shape_) {
        // Underline for typing over, a block for inserting.
        if (caps_.cursorStyle) out += caps_.cursorStyle(shape == CursorShape::Tall ? kStyleBlock : kStyleUnderline);
        shape_ = static_cast<int>(shape);
    }
    return out;
}

std::string ScreenWriter::notice(const std::string& text) {
    std::string out;
    clearAll(out);
    out += text;
    // Hidden here, so the next screen with a cursor shows it again.
    if (visible_ != 0) out += caps_.civis;
    visible_ = 0;
    invalidate();
    row_ = column_ = -1;
    return out;
}

std::string ScreenWriter::reset() {
    std::string out = caps_.sgr0;
    if (visible_ != 1) out += caps_.cnorm;
    if (shape_ >= 0 && caps_.cursorStyle) out += caps_.cursorStyle(kStyleDefault);
    attr_ = -1;
    visible_ = 1;
    shape_ = -1;
    return out;
}

}  // namespace vestral
