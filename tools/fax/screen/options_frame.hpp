// What every page of FAX options shares: the framed page with its title and
// key labels, drawn once here; the message row; keys read as page keys.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "parts/frame.hpp"

namespace vestral::fax {

inline constexpr int kMessageRow = 23;
inline constexpr std::size_t kMessageWidth = 75;
inline constexpr int kKeyRow = 22;
// Rows 6 to 19 hold seven entries, each with the row under it for a note;
// "N more." comes on row 20, above the rule.
inline constexpr int kListRows = 7;

// `text` (UTF-8, as FAX keeps names and messages) in the code page's
// glyphs the screen draws, one a cell; what the page lacks or a terminal
// must not act on (see printable) as '?'.
std::string screenText(std::string_view text);

// `text` made printable and cut or filled to `width` cells, in the
// screen's glyphs: what is drawn. A part of a longer line (a column of a
// row) is padded() instead, and the line fitted once.
std::string fitted(std::string_view text, std::size_t width);

// How many cells UTF-8 `text` takes on the screen.
std::size_t cellsOf(std::string_view text);
// `text` made printable and cut or filled to `width` cells, still UTF-8.
std::string padded(std::string_view text, std::size_t width);
// The first `cells` cells of UTF-8 `text`.
std::string firstCells(std::string_view text, std::size_t cells);

void showMessage(Console& console, std::string_view text);

// Clears the screen and draws the frame, the title on row 2, the rules under
// it and above the keys, the key labels (on kKeyRow) and the version.
void drawFramedPage(Console& console, std::string_view title, const std::vector<KeyLabel>& keys);

// Key labels from column 4 on, two blanks apart ("A-K " is the key text).
std::vector<KeyLabel> keyRow(std::initializer_list<std::pair<const char*, const char*>> keys);

// Edits `text` in the `width` columns from (row, column), typing and
// Backspace at its end, until Enter. A value wider than the field scrolls:
// its tail is shown behind a cut mark, so the whole value is kept and
// nothing is drawn past the field. The length message goes on the message
// row; the terminal's cursor marks the typing position.
void editWideField(Console& console, int row, int column, std::size_t width, std::string& text, std::size_t maxLength);

// A character key in upper case; 0 for any other key. Esc is kEscKey.
inline constexpr char kEscKey = 27;
char pageKey(const KeyPress& key);

// Rows of up to kListRows numbered lines from row 6, two rows apart, with
// ">" beside the chosen one when `marked` and each one's note (when
// `notes` has one) on the row under it; "N more." under them when cut.
void drawNumberedRows(Console& console, const std::vector<std::string>& rows, std::size_t chosen, bool marked,
                      std::string_view more, const std::vector<std::string>& notes = {});

}  // namespace vestral::fax
