// The 25x80 cell screen and every printing rule: fit rule, pending column 81,
// line end, scrolling of rows 1-24 with row 25 fixed. A plain value; no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestral {

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { Hidden, Normal, Tall };

class Screen {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr int kPendingColumn = 81;
    static constexpr int kWindowBottom = 24;  // rows 1-24 scroll, row 25 never

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    std::uint8_t color() const { return color_; }
    CursorShape cursorShape() const { return shape_; }
    void setCursorShape(CursorShape shape) { shape_ = shape; }

    void clear();
    // Both throw error 5 for values out of range, changing nothing.
    void place(int row, int column);
    void setColor(int value);

    void print(std::string_view bytes, bool lineEnd = false);
    void lineEnd();

    bool operator==(const Screen&) const = default;

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
    }
    void putChar(std::uint8_t code);

    std::array<Cell, kRows * kColumns> cells_{};
    int row_ = 1;
    int column_ = 1;
    std::uint8_t color_ = 7;
    CursorShape shape_ = CursorShape::Hidden;
};

// A sign position, the digits, one trailing blank: 7 -> " 7 ", -5 -> "-5 ".
std::string formatNumber(std::int16_t value);

}  // namespace vestral
