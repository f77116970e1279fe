/*
 * Draws the parts the options pages have in common and turns text and keys into the forms those
 * pages work with. Text stays UTF-8 while columns are put together with padded, firstCells and
 * cellsOf; fitted then changes it to code page bytes for printAt. A page calls drawFramedPage
 * first, because it clears the screen, then drawNumberedRows and showMessage on top. No state is
 * kept between calls: the rows and the string being edited belong to the caller.
 */
#include "fax/screen/options_frame.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/box_chars.hpp"
#include "common/cp437.hpp"
#include "fax/base/messages.hpp"

namespace vestral::fax {

std::string screenText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = nextCodePoint(text, pos);
        const std::optional<std::uint8_t> code = printableCodePoint(cp) ? cp437FromUnicode(cp) : std::nullopt;
        out += code ? static_cast<char>(*code) : '?';
    }
    return out;
}

std::string fitted(std::string_view text, std::size_t width) {
    // Cut after the change, when a byte is a cell; cutting UTF-8 by bytes could split a letter.
    // The result is no longer UTF-8, so it is not to be fitted again.
    std::string out = screenText(text).substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::size_t cellsOf(std::string_view text) {
    std::size_t cells = 0;
    for (std::size_t pos = 0; pos < text.size(); ++cells) nextCodePoint(text, pos);
    return cells;
}

std::string firstCells(std::string_view text, std::size_t cells) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < cells && pos < text.size(); ++n) nextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out = firstCells(printable(text), width);
    // Counted in cells, not bytes: four letters of which one takes two bytes are five bytes, and
    // still get two blanks in a width of 6.
    out.append(width - std::min(width, cellsOf(out)), ' ');
    return out;
}

void showMessage(Console& console, std::string_view text) {
    printAt(console, kMessageRow, 4, fitted(text, kMessageWidth));
}

namespace {

constexpr char kCutMark = static_cast<char>(174);  // the code page's left guillemet

// The part of `text` the field shows, the typing position one past it.
std::string fieldView(const std::string& text, std::size_t width) {
    // A text exactly as wide as the field is cut too, for the typing position needs a column of
    // its own.
    if (text.size() < width) return fitted(text, width);
    // One column for the mark, one for the typing position.
    return kCutMark + printable(text.substr(text.size() - (width - 2))) + ' ';
}

}  // namespace

void editWideField(Console& console, int row, int column, std::size_t width, std::string& text, std::size_t maxLength) {
    bool messageShown = false;
    for (;;) {
        printAt(console, row, column, fieldView(text, width));
        // 10 characters put the cursor 10 columns in; 60 in a field of 55 put it on the blank in
        // the last column, 54 in.
        const std::size_t typing = std::min(text.size(), width - 1);
        console.placeCursor(row, column + static_cast<int>(typing));
        const KeyPress k = console.waitKey();
        if (messageShown) {
            showMessage(console, "");
            messageShown = false;
        }
        if (k.isCharacter(key::kEnter)) break;
        if (k.isCharacter(key::kBackspace)) {
            if (!text.empty()) text.pop_back();
            continue;
        }
        // Codes 32 to 125 are taken; Enter and Backspace are handled above, and other keys are
        // dropped without a bell.
        if (!k.isCharacter() || k.code < 32 || k.code > 125) continue;
        if (text.size() >= maxLength) {
            showMessage(console, "MAXIMUM LENGTH IS " + std::to_string(maxLength));
            messageShown = true;
            console.beep();
            continue;
        }
        text.push_back(static_cast<char>(k.code));
    }
    printAt(console, row, column, fieldView(text, width));
}

void drawFramedPage(Console& console, std::string_view title, const std::vector<KeyLabel>& keys) {
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    frameSides(console, 2, 24);
    printAt(console, 2, 4, title);
    // The rules come after the sides, so their tees replace the side pieces in rows 3 and 21.
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    for (const KeyLabel& key : keys) printKeyLabel(console, key);
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

std::vector<KeyLabel> keyRow(std::initializer_list<std::pair<const char*, const char*>> keys) {
    std::vector<KeyLabel> row;
    int column = 4;
    for (const auto& [key, label] : keys) {
        row.push_back({kKeyRow, column, key, label});
        // "1-7 " and "Choose" take 10 columns from column 4, so the next label starts at 16.
        column += static_cast<int>(std::string_view(key).size() + std::string_view(label).size()) + 2;
    }
    return row;
}

char pageKey(const KeyPress& key) {
    if (!key.isCharacter()) return 0;
    const auto c = static_cast<char>(key.code);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void drawNumberedRows(Console& console, const std::vector<std::string>& rows, std::size_t chosen, bool marked,
                      std::string_view more, const std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < rows.size() && i < kListRows; ++i) {
        const int row = 6 + static_cast<int>(i) * 2;
        if (marked) printAt(console, row, 2, i == chosen ? ">" : " ");
        // 4 and 72 cells from column 4 end at column 79, just inside the right side of the frame.
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(rows[i], 72));
        if (i < notes.size() && !notes[i].empty()) printAt(console, row + 1, 8, fitted(notes[i], 71));
    }
    if (rows.size() > kListRows) {
        printAt(console, 20, 8, std::to_string(rows.size() - kListRows) + std::string(more));
    }
}

}  // namespace vestral::fax
