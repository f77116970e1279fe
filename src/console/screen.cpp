/*
 * Keeps a grid of coloured character cells and a 1-based cursor. Filling the last column leaves
 * the cursor pending past the edge; the wrap, and any scroll, waits for the next character or line
 * end.
 */
#include "console/screen.hpp"

#include <algorithm>

#include "common/error.hpp"

namespace vestral {

void Screen::clear() {
    cells_.fill(Cell{' ', color_});
    row_ = 1;
    column_ = 1;
}

void Screen::place(int row, int column) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns)
        throw RunTimeError(err::kIllegalFunctionCall, "placeCursor");
    row_ = row;
    column_ = column;
}

void Screen::setColor(int value) {
    if (value < 0 || value > 31) throw RunTimeError(err::kIllegalFunctionCall, "setColor");
    // Values from 16 up set the top bit: 17 gives 128 + 1 = 129.
    color_ = static_cast<std::uint8_t>((value >= 16 ? 128 : 0) + value % 16);
}

void Screen::lineEnd() {
    column_ = 1;
    if (row_ < kWindowBottom) {
        ++row_;
        return;
    }
    // From row 24 or 25: scroll the text window and stand on row 24.
    auto windowEnd = cells_.begin() + static_cast<std::ptrdiff_t>(index(kWindowBottom, 1));
    // Rows 2 to 24 move up one; row 25 stays as it is.
    std::copy(cells_.begin() + kColumns, windowEnd + kColumns, cells_.begin());
    std::fill(windowEnd, windowEnd + kColumns, Cell{' ', color_});
    row_ = kWindowBottom;
}

void Screen::putChar(std::uint8_t code) {
    if (column_ == kPendingColumn) lineEnd();
    cells_[index(row_, column_)] = Cell{code, color_};
    ++column_;
}

void Screen::print(std::string_view bytes, bool withLineEnd) {
    const auto room = static_cast<std::size_t>(kPendingColumn - column_);
    // A text too long for the rest of the row moves whole to the next; from column 1 it starts
    // there and wraps in putChar.
    if (bytes.size() > room && column_ != 1) lineEnd();
    for (char c : bytes) putChar(static_cast<std::uint8_t>(c));
    if (withLineEnd) lineEnd();
}

std::string formatNumber(std::int16_t value) {
    // Widened to int so that -32768 can be negated.
    const int v = value;
    std::string digits = std::to_string(v < 0 ? -v : v);
    return (v < 0 ? "-" : " ") + digits + " ";
}

}  // namespace vestral
