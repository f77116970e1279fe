/*
 * Runs two text helpers over tables of input and exact expected output: one breaks a line into
 * rows of limited width, the other puts '?' for what a terminal could act on.
 */
#include "fax/base/messages.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

TEST(Report, MessagesWrapAtBlanksWithin80Columns) {
    struct Case {
        std::string line;
        // Counts the two-blank indent of continuation rows too: at 9, "  three" takes 7, so "
        // four" would make 12 and starts a new row.
        std::size_t width;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"Sent 1 page to 5551234.", 80, {"Sent 1 page to 5551234."}},
        {"one two three four", 9, {"one two", "  three", "  four"}},
        {"Stopped waiting; job 12 stays queued on the server (faxstat -s -h localhost:14584 shows it).",
         80,
         {"Stopped waiting; job 12 stays queued on the server (faxstat -s -h", "  localhost:14584 shows it)."}},
        // A word longer than a row is cut where the row ends.
        {"path /a/very/long/path/name", 10, {"path", "  /a/very/", "  long/pat", "  h/name"}},
        {"  indented tool output line", 14, {"  indented", "  tool output", "  line"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapWords(c.line, c.width), c.rows) << c.line;
        // Catches an expected row in the table that is itself wider than the case allows, which
        // the comparison above would accept.
        for (const std::string& row : wrapWords(c.line, c.width)) EXPECT_LE(row.size(), c.width);
    }
}

// Text from files and other machines: kept as text, UTF-8 included, while
// nothing in it can make the terminal act or turn the line around.
TEST(Report, PrintableKeepsTextAndStopsWhatATerminalWouldActOn) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // A well-formed but refused character gives one '?' however many bytes it has (U+202E has
    // three), while malformed UTF-8 gives one for each byte, so the surrogate gives three. The CSI
    // literal is split because "\x9b2" would be read as one hex escape.
    const Case cases[] = {
        {"ASCII", "ACME FAX, 555 0102", "ACME FAX, 555 0102"},
        {"UTF-8 letters", "M\u00fcller & S\u00f6hne \u2013 Z\u00fcrich", "M\u00fcller & S\u00f6hne \u2013 Z\u00fcrich"},
        {"an escape sequence", "\x1b[2J\x1b]0;x\x07", "?[2J?]0;x?"},
        {"DEL and a line end", "a\x7f\r\nb", "a???b"},
        {"a C1 control (CSI) in UTF-8",
         "\xc2\x9b"
         "2J",
         "?2J"},
        {"a right-to-left override", "abc\u202edef", "abc?def"},
        {"a zero-width space and a byte-order mark", "a\u200bb\ufeffc", "a?b?c"},
        {"a Latin-1 byte", "M\xfcller", "M?ller"},
        {"UTF-8 cut short", "ab\xc3", "ab?"},
        {"an overlong slash", "\xc0\xaf", "??"},
        {"a surrogate", "\xed\xa0\x80", "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.what;
}

}  // namespace
}  // namespace vestral::fax
