/*
 * Turns the difference between a target screen and a record of the terminal's contents into a
 * string of terminal codes. An update first clears if everything is unknown, then collects the
 * changed cells into runs, prices moves between them, writes them in one or two orders and keeps
 * the shorter output. Each byte appended goes with a change to the tracked cursor, attribute or
 * cells, since the next update is computed from that record alone. The caller therefore has to
 * send each returned string, in order. Price functions and the code that emits a move have to
 * agree, or the choice between moves goes wrong.
 */
#include "terminal/screen_writer.hpp"

#include <algorithm>
#include <optional>

#include "common/cp437.hpp"

namespace vestral {

namespace {

constexpr int kRows = Screen::kRows;
constexpr int kColumns = Screen::kColumns;
// The PC's colour order (blue first) to the terminal's (red first).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Attribute byte: the low four bits are the foreground, the next three the background, the top one
// blink. 7 is grey on black.
constexpr std::uint8_t kNormal = 7;
constexpr std::uint8_t kBlink = 128;
// Cursor styles: the terminal's own, blinking block, blinking underline.
constexpr int kStyleDefault = 0;
constexpr int kStyleBlock = 1;
constexpr int kStyleUnderline = 3;

// Row by row index into the cell arrays. Both arguments count from 0 and must be in range, so the
// -1 of an unknown cursor must not get here.
std::size_t at(int row, int column) { return static_cast<std::size_t>(row * kColumns + column); }

}  // namespace

std::size_t ScreenWriter::cupBytes(int row, int column) const {
    // 0 means not measured yet. Lengths are capped at 255 to fit the byte, which still leaves such
    // an address dearer than nearly any other move.
    std::uint8_t& n = moves_->cupBytes[at(row, column)];
    if (n == 0) n = static_cast<std::uint8_t>(std::min<std::size_t>(cup(row, column).size(), 255));
    return n;
}

namespace {

// A parameterised string expanded once; empty where the terminal has none.
const std::string& expandOnce(std::string& slot, const std::function<std::string(int)>& expand, int n) {
    // The slot lives in the shared Moves, so the reference returned stays valid when other numbers
    // are expanded later. An expansion that comes out empty is tried again on the next call.
    if (slot.empty() && expand) slot = expand(n);
    return slot;
}

}  // namespace

const std::string& ScreenWriter::hpa(int column) const {
    return expandOnce(moves_->hpa[static_cast<std::size_t>(column)], caps_->hpa, column);
}
const std::string& ScreenWriter::cuf(int count) const {
    return expandOnce(moves_->cuf[static_cast<std::size_t>(count)], caps_->cuf, count);
}
const std::string& ScreenWriter::setaf(int color) const {
    return expandOnce(moves_->setaf[static_cast<std::size_t>(color)], caps_->setaf, color);
}
const std::string& ScreenWriter::setab(int color) const {
    return expandOnce(moves_->setab[static_cast<std::size_t>(color)], caps_->setab, color);
}

char32_t ScreenWriter::glyphOf(std::uint8_t code) const {
    // Codes without a printable glyph become blanks, so a raw control byte never reaches the
    // terminal and moves its cursor unnoticed.
    if (code == 0 || isControlCode(code)) return U' ';
    return caps_->asciiOnly ? static_cast<char32_t>(asciiGlyph(code)) : kCp437ToUnicode[code];
}

// Sends as little as it can to get from attr_ to attr. For 0x1E (foreground 14, background 1) a
// 16-colour terminal gets setaf(11) and setab(4); an 8-colour one gets bold, setaf(3) and
// setab(4).
void ScreenWriter::setAttr(std::uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    const int fg = attr & 15;
    const int bg = (attr >> 4) & 7;
    const bool colours = caps_->setaf && caps_->setab && caps_->colors >= 8;
    // Bright colours as their own numbers where the terminal has 16, else bold.
    const bool bold = fg >= 8 && (!colours || caps_->colors < 16);
    const bool blink = (attr & kBlink) != 0;
    const int fgColor = kPcToAnsi[fg & 7] + (fg >= 8 && !bold ? 8 : 0);
    const int bgColor = kPcToAnsi[bg];
    // A negative attr_ gives nothing to compare with, so such a state takes the full path below.
    if (attr_ >= 0) {
        const auto old = static_cast<std::uint8_t>(attr_);
        const int oldFg = old & 15;
        const bool oldBold = oldFg >= 8 && (!colours || caps_->colors < 16);
        const bool oldBlink = (old & kBlink) != 0;
        // Only the colours changed: set just those.
        if (oldBold == bold && oldBlink == blink && colours) {
            const int oldFgColor = kPcToAnsi[oldFg & 7] + (oldFg >= 8 && !oldBold ? 8 : 0);
            if (oldFgColor != fgColor) out += setaf(fgColor);
            if (((old >> 4) & 7) != bg) out += setab(bgColor);
            attr_ = attr;
            return;
        }
    }
    // Bold and blink are only ever switched off by sgr0, which drops the colours too; hence the
    // order: reset, then bold and blink, then both colours. After attributesBack() the reset has
    // already been sent.
    if (attr_ != kTerminalDefault) out += caps_->sgr0;
    if (bold) out += caps_->bold;
    if (blink) out += caps_->blink;
    if (colours) {
        out += setaf(fgColor);
        out += setab(bgColor);
    }
    attr_ = attr;
}

bool ScreenWriter::matches(int row, int column, const Cell& cell) const {
    // Compares what is seen, not the codes: two codes that give the same glyph count as equal. A
    // cell not known never matches, so it is drawn.
    const Shown& s = shown_[at(row, column)];
    const char32_t glyph = glyphOf(cell.code);
    // A blank looks the same in every attribute: the background is black.
    return s.known && s.glyph == glyph && (glyph == U' ' || s.attr == cell.attr);
}

namespace {

std::size_t utf8Bytes(char32_t glyph) { return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4; }

constexpr std::size_t kNoWay = static_cast<std::size_t>(-1);

}  // namespace

// The cheapest way along row `row` from column `from` to `to`, with `attr`
// in force.
ScreenWriter::Move ScreenWriter::alongRow(int row, int from, int to, int attr, const Screen& target) const {
    // Stay at 0 bytes is the answer when no move is needed. Otherwise the price starts at kNoWay
    // so that the first candidate replaces it; on equal prices the earlier candidate stays.
    Move best;
    if (from == to) return best;
    best.bytes = kNoWay;
    auto consider = [&best](Move::Along along, std::size_t bytes) {
        if (bytes < best.bytes) {
            best.along = along;
            best.bytes = bytes;
        }
    };
    if (caps_->hpa) consider(Move::Along::Column, hpa(to).size());
    if (to > from) {
        // Writing the unchanged cells in between again may be cheapest.
        std::size_t gap = 0;
        bool same = true;
        // Stops at the first cell that cannot be rewritten, or once the gap costs 8 bytes. Two
        // ASCII cells cost 2 bytes, where ESC [ 2 C costs 4.
        for (int c = from; c < to && same && gap < 8; ++c) {
            const Cell& cell = cellAt(target, row, c);
            const char32_t glyph = glyphOf(cell.code);
            // A rewrite sends glyphs without attribute codes, so a visible cell must already have
            // the attribute in force.
            same = matches(row, c, cell) && (glyph == U' ' || cell.attr == attr);
            gap += utf8Bytes(glyph);
        }
        // The loop can also end on the byte limit with same still true, so both are tested.
        if (same && gap < 8) consider(Move::Along::Rewrite, gap);
        if (caps_->cuf) consider(Move::Along::Right, cuf(to - from).size());
    } else if (!caps_->cub1.empty() && from - to <= 3) {
        consider(Move::Along::Back, static_cast<std::size_t>(from - to) * caps_->cub1.size());
    }
    // Open to every terminal, so alongRow never returns kNoWay and plan can add the lead's bytes
    // without overflow. The fallback from cuf to a full address is the same as in write().
    consider(Move::Along::FromLeft, 1 + (to == 0 ? 0 : caps_->cuf ? cuf(to).size() : cupBytes(row, to)));
    return best;
}

// The cheapest move from one cell to another (from -1: unknown).
ScreenWriter::Move ScreenWriter::plan(int fromRow, int fromColumn, int row, int column, int attr,
                                      const Screen& target) const {
    Move best;
    if (row == fromRow && column == fromColumn) return best;
    best.along = Move::Along::Address;
    best.bytes = cupBytes(row, column);
    auto consider = [&best](Move::Lead lead, std::size_t leadBytes, Move along) {
        if (leadBytes + along.bytes < best.bytes) {
            best = along;
            best.lead = lead;
            best.bytes += leadBytes;
        }
    };
    // From an unknown position only the absolute address is right, as every other way depends on
    // where the cursor is.
    if (fromRow >= 0 && fromColumn >= 0) {
        if (row == fromRow) consider(Move::Lead::None, 0, alongRow(row, fromColumn, column, attr, target));
        // A line feed from rows above the last never scrolls.
        if (row == fromRow + 1 && !caps_->cud1.empty())
            consider(Move::Lead::Down, caps_->cud1.size(), alongRow(row, fromColumn, column, attr, target));
        // The carriage return puts the cursor in column 0, so the rest of the way is priced from
        // there; write() resets its start column likewise.
        if (row == fromRow + 1) consider(Move::Lead::NewLine, 2, alongRow(row, 0, column, attr, target));
        if (row == fromRow - 1 && !caps_->cuu1.empty())
            consider(Move::Lead::Up, caps_->cuu1.size(), alongRow(row, fromColumn, column, attr, target));
    }
    return best;
}

void ScreenWriter::write(const Move& move, int row, int fromColumn, int column, const Screen& target,
                         std::string& out) const {
    int from = fromColumn;
    switch (move.lead) {
    case Move::Lead::None:
        break;
    case Move::Lead::Down:
        out += caps_->cud1;
        break;
    case Move::Lead::NewLine:
        out += "\r\n";
        from = 0;
        break;
    case Move::Lead::Up:
        out += caps_->cuu1;
        break;
    }
    switch (move.along) {
    case Move::Along::Stay:
        break;
    case Move::Along::Address:
        out += cup(row, column);
        break;
    case Move::Along::Column:
        out += hpa(column);
        break;
    case Move::Along::Rewrite:
        // These cells are unchanged on the terminal, so shown_ needs no update.
        for (int c = from; c < column; ++c) appendUtf8(out, glyphOf(cellAt(target, row, c).code));
        break;
    case Move::Along::Right:
        out += cuf(column - from);
        break;
    case Move::Along::Back:
        for (int c = from; c > column; --c) out += caps_->cub1;
        break;
    case Move::Along::FromLeft:
        out += '\r';
        if (column > 0) out += caps_->cuf ? cuf(column) : cup(row, column);
        break;
    }
}

void ScreenWriter::moveTo(int row, int column, const Screen& target, std::string& out) {
    // Planned from the tracked cursor and attribute, which is why these must be exact. A move to
    // the current position adds nothing.
    write(plan(row_, column_, row, column, attr_, target), row, column_, column, target, out);
    row_ = row;
    column_ = column;
}

void ScreenWriter::putCell(int row, int column, const Cell& cell, std::string& out) {
    // The caller has moved the cursor to (row, column).
    const char32_t glyph = glyphOf(cell.code);
    // A blank goes out in whatever attribute is in force, which saves a colour change; matches()
    // ignores the attribute of blanks accordingly. With a negative attr_ one is set first.
    if (glyph != U' ' || attr_ < 0) setAttr(cell.attr, out);
    appendUtf8(out, glyph);
    shown_[at(row, column)] = {glyph, cell.attr, true};
    if (++column_ >= kColumns) row_ = column_ = -1;  // pending wrap: place it again
}

void ScreenWriter::clearAll(std::string& out) {
    // Forgetting a known attribute makes setAttr send everything again instead of returning early.
    // kTerminalDefault is kept, as it only spares a second sgr0.
    if (attr_ != kTerminalDefault) attr_ = -1;
    setAttr(kNormal, out);
    // Sent after the attribute, because a terminal with bce fills the cleared cells with the
    // background in force. It also homes the cursor, hence position 0, 0 next.
    out += caps_->clear;
    row_ = column_ = 0;
    // Without background colour erase the cleared cells show the
    // terminal's own colours: every one is drawn again.
    for (Shown& s : shown_) s = {U' ', kNormal, caps_->bce};
    full_ = false;
}

std::vector<ScreenWriter::Run> ScreenWriter::changedRuns(const Screen& target) const {
    std::vector<Run> runs;
    const bool erase = caps_->bce && !caps_->el.empty();
    for (int r = 0; r < kRows; ++r) {
        // Without the pending column the last cell would scroll the screen.
        const int end = r == kRows - 1 && !caps_->xenl ? kColumns - 1 : kColumns;
        // Last column with a visible glyph, -1 for a blank row. It covers the whole row, so an
        // erase that starts after it wipes no glyph.
        int lastGlyph = -1;
        std::array<std::size_t, kColumns + 1> differing{};  // changed cells from a column on
        for (int c = kColumns - 1; c >= 0; --c) {
            const Cell& cell = cellAt(target, r, c);
            if (lastGlyph < 0 && glyphOf(cell.code) != U' ') lastGlyph = c;
            // Summed from the right, with the extra slot at 0. With changes at columns 70 and 75
            // only, the count is 2 at 70, 1 at 71 and 0 at 76. With a 3-byte el an erase needs at
            // least 4 changed cells.
            differing[static_cast<std::size_t>(c)] =
                differing[static_cast<std::size_t>(c) + 1] + (matches(r, c, cell) ? 0 : 1);
        }
        int c = 0;
        while (c < end) {
            if (matches(r, c, cellAt(target, r, c))) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < end && !matches(r, c, cellAt(target, r, c))) {
                // A blank rest of the row: one erase is cheaper than its cells.
                if (erase && c > lastGlyph && differing[static_cast<std::size_t>(c)] > caps_->el.size()) break;
                ++c;
            }
            // Empty when the erase is chosen at the very first changed cell.
            if (c > first) runs.push_back({r, first, c - 1, false});
            // The inner loop leaves c on a differing cell before end only when it chose the erase.
            // That reaches the end of the row, so nothing is left to look for there.
            if (c < end && !matches(r, c, cellAt(target, r, c))) {
                runs.push_back({r, c, kColumns - 1, true});
                break;
            }
        }
    }
    return runs;
}

std::vector<std::size_t> ScreenWriter::cheapOrder(const std::vector<Run>& runs, const Screen& target) const {
    const std::size_t n = runs.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    if (n < 3 || n > kMostRuns) return order;
    // About what a colour change costs (ESC [ 9 7 m).
    constexpr std::size_t kAttributeChange = 5;
    struct Link {
        std::size_t cost, from, to;
    };
    std::vector<Link> links;
    for (std::size_t i = 0; i < n; ++i) {
        const Run& a = runs[i];
        const int row = a.row;
        // Where the cursor stands after the run: an erase leaves it in place, writing leaves it
        // one past the last cell.
        const int column = a.erase ? a.first : a.last + 1;
        if (column >= kColumns) continue;  // pending wrap: the next move is an address
        // An estimate: an erase sets no colours of its own, so the present attribute stands in. A
        // wrong guess costs only bytes, since update() compares the real outputs.
        const int attr = a.erase ? attr_ : cellAt(target, row, a.last).attr;
        for (std::size_t j = 0; j < n; ++j) {
            const Run& b = runs[j];
            if (j == i || (b.row != row && b.row != row + 1)) continue;
            std::size_t cost = plan(row, column, b.row, b.first, attr, target).bytes;
            const Cell& cell = cellAt(target, b.row, b.first);
            if (!b.erase && glyphOf(cell.code) != U' ' && cell.attr != attr) cost += kAttributeChange;
            links.push_back({cost, i, j});
        }
    }
    // Ties are broken by run numbers, so that equal prices give the same order every time although
    // std::sort is not stable.
    std::sort(links.begin(), links.end(), [](const Link& x, const Link& y) {
        return x.cost != y.cost ? x.cost < y.cost : x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> next(n, kNone), prev(n, kNone), chain(n);
    for (std::size_t i = 0; i < n; ++i) chain[i] = i;
    // Finds the representative of the path a run belongs to, shortening the way for later lookups.
    auto chainOf = [&chain](std::size_t i) {
        while (chain[i] != i) i = chain[i] = chain[chain[i]];
        return i;
    };
    for (const Link& link : links) {
        if (next[link.from] != kNone || prev[link.to] != kNone) continue;
        const std::size_t a = chainOf(link.from), b = chainOf(link.to);
        // Both ends already lie on one path. A loop would have no head, and the output below would
        // drop its runs. With 0 to 2 and 2 to 1 taken, 1 to 0 is refused and the order is 0, 2, 1.
        if (a == b) continue;
        next[link.from] = link.to;
        prev[link.to] = link.from;
        chain[b] = a;
    }
    order.clear();
    for (std::size_t head = 0; head < n; ++head) {
        if (prev[head] != kNone) continue;
        for (std::size_t i = head; i != kNone; i = next[i]) order.push_back(i);
    }
    return order;
}

void ScreenWriter::writeRun(const Run& run, const Screen& target, std::string& out) {
    moveTo(run.row, run.first, target, out);
    if (run.erase) {
        if (attr_ < 0) setAttr(kNormal, out);
        out += caps_->el;
        // Records the blanks up to the row's end, as el blanks them all, including cells that
        // already matched.
        for (int k = run.first; k < kColumns; ++k) shown_[at(run.row, k)] = {U' ', kNormal, true};
        return;
    }
    for (int c = run.first; c <= run.last; ++c) {
        // putCell has already advanced the cursor, so within a run this adds no bytes.
        moveTo(run.row, c, target, out);
        putCell(run.row, c, cellAt(target, run.row, c), out);
    }
}

void ScreenWriter::placeCursor(const Screen& target, std::string& out) {
    const CursorShape shape = target.cursorShape();
    if (shape != CursorShape::Hidden) {
        // The Screen's column may lie past the last one; it is held at kColumns, then made
        // 0-based.
        const int column = std::min(target.cursorColumn(), kColumns) - 1;
        moveTo(target.cursorRow() - 1, column, target, out);
    }
}

std::string ScreenWriter::update(const Screen& target) {
    std::string out;
    // Kept now because clearAll resets full_.
    const bool cleared = full_;
    if (full_) clearAll(out);
    const std::vector<Run> runs = changedRuns(target);
    // A cleared screen is drawn in screen order: nearly every row changes.
    std::vector<std::size_t> order;
    if (!cleared) order = cheapOrder(runs, target);
    bool screenOrder = true;
    // The empty order after a clear counts as screen order, so no second version is written.
    for (std::size_t i = 0; i < order.size() && screenOrder; ++i) screenOrder = order[i] == i;
    std::optional<ScreenWriter> other;
    std::string otherOut;
    if (!screenOrder) {
        // Which order is cheaper shows only once the cells written on the
        // way are known: write both, keep the shorter.
        other.emplace(*this);
        otherOut = out;
        for (std::size_t i : order) other->writeRun(runs[i], target, otherOut);
        other->placeCursor(target, otherOut);
    }
    for (const Run& run : runs) writeRun(run, target, out);
    placeCursor(target, out);
    // The winner's state is taken with its bytes: its cursor and attribute may differ from those
    // of the other order. On a tie screen order stays.
    if (other && otherOut.size() < out.size()) {
        *this = std::move(*other);
        out = std::move(otherOut);
    }
    const CursorShape shape = target.cursorShape();
    const int visible = shape == CursorShape::Hidden ? 0 : 1;
    // An unknown visible_ (-1) equals neither value, so the code is sent.
    if (visible != visible_) out += visible ? caps_->cnorm : caps_->civis;
    visible_ = visible;
    if (shape != CursorShape::Hidden && static_cast<int>(shape) != shape_) {
        // Underline for typing over, a block for inserting.
        if (caps_->cursorStyle) out += caps_->cursorStyle(shape == CursorShape::Tall ? kStyleBlock : kStyleUnderline);
        shape_ = static_cast<int>(shape);
    }
    return out;
}

std::string ScreenWriter::notice(const std::string& text) {
    std::string out;
    clearAll(out);
    out += text;
    // Hidden here, so the next screen with a cursor shows it again.
    if (visible_ != 0) out += caps_->civis;
    visible_ = 0;
    // Has to come after clearAll, which marks the screen as known; the text is not entered in
    // shown_.
    invalidate();
    row_ = column_ = -1;
    return out;
}

std::string ScreenWriter::attributesBack() {
    // The sgr0 below makes this true, and the next setAttr leaves out its own. The cursor fields
    // are not touched here; takeBack() marks them unknown.
    attr_ = kTerminalDefault;
    // The cursor shown in its own shape too: an alternate screen may save
    // them with it (libvterm's does) for the next child and the shell.
    std::string out = caps_->sgr0 + caps_->charsetBack + caps_->terminalModesBack + caps_->cnorm;
    if (caps_->cursorStyle) out += caps_->cursorStyle(kStyleDefault);
    return out;
}

std::string ScreenWriter::takeBack(int rows) {
    std::string out;
    // The region must cover the whole terminal, not just the writer's rows: with 50 rows it is 0
    // to 49, provided kRows is no larger.
    if (caps_->csr) out += caps_->csr(0, std::max(rows, kRows) - 1);
    out += caps_->modesBack;
    // What else the other program did is unknown too: the cursor, its
    // shape and every cell.
    visible_ = shape_ = -1;
    row_ = column_ = -1;
    invalidate();
    return out;
}

std::string ScreenWriter::reset() {
    std::string out = caps_->sgr0;
    // Sent for an unknown cursor as well as a hidden one.
    if (visible_ != 1) out += caps_->cnorm;
    if (shape_ != kOwnShape && caps_->cursorStyle) out += caps_->cursorStyle(kStyleDefault);
    // Not kTerminalDefault, so the next setAttr sends sgr0 again before its colours.
    attr_ = -1;
    visible_ = 1;
    shape_ = kOwnShape;
    return out;
}

}  // namespace vestral
