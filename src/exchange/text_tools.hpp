// Small text helpers shared by the vCard and CSV readers and writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestral::exchange {

std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
// Blanks, tabs and line ends removed at both ends.
std::string trim(std::string_view text);
// Parts between separators that stand outside double quotes.
std::vector<std::string> splitOutsideQuotes(std::string_view text, char separator);
// The text without the double quotes around it.
std::string unquote(std::string_view text);
// The most of one value a reader keeps: far more than any name (the book
// keeps 25 characters) or number (one of more than 20 is refused), so that
// a file of one huge value costs no copies of it.
inline constexpr std::size_t kLongestValue = 1024;
// The first `limit` bytes of the text, no UTF-8 character cut in two.
std::string_view boundedText(std::string_view text, std::size_t limit = kLongestValue);
// Runs of blanks, tabs and line ends as one blank, none at the ends.
std::string tidyName(std::string_view text);

// Calls `take` with each line of the text, without its line end (CR LF,
// LF or CR), until it returns false: no list of the lines is made, which
// for a file of blank lines would cost many times the file.
template <typename Take>
void forEachLine(std::string_view text, Take take) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (!take(text.substr(start, i - start))) return;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) take(text.substr(start));
}

// A stored field (code page 437, fill blanks, maybe zero bytes from a short
// file) as UTF-8 without its trailing fill.
std::string exportedField(std::string_view field);
// Only fill: blanks, or the zero bytes of a record past a short file's end.
bool isBlankField(std::string_view field);
// A record number of 1 to `largest` as a backup writes it; 0 for any other text.
int recordNumber(std::string_view text, int largest);

}  // namespace vestral::exchange
