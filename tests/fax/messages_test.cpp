/*
 * Checks how a long message is broken into rows: at blanks, with rows after the first indented by
 * two.
 */
#include "fax/base/messages.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

TEST(Report, MessagesWrapAtBlanksWithin80Columns) {
    struct Case {
        std::string line;
        std::size_t width;
        std::vector<std::string> rows;
    };
    // The indent counts towards the width. At width 9, "  three" takes 7 columns and " four" would
    // make 12, so it starts a new row. A line's own leading blanks stay on its first row.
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
        for (const std::string& row : wrapWords(c.line, c.width)) EXPECT_LE(row.size(), c.width);
    }
}

}  // namespace
}  // namespace vestral::fax
