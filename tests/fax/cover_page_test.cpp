/*
 * Covers how a fax cover page is made: loadCoverTemplate picks the user's template or the built-in
 * one, and fillCoverTemplate puts the facts in place of its @WORD@ marks. Most tests fill a short
 * template and compare the whole result, for plain text and for PostScript, which treat unusual
 * characters differently.
 */
#include "fax/records/cover_page.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fax/documents/text_layout.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;

// Filled by position, so a change in the order of CoverFacts' fields must be followed here. The 4
// pages already include the cover.
CoverFacts facts() {
    return {"Branch North", "95550102", "Head Office", "+1 212 555 0100", "2026-12-24", 4, "Prices for Q1, as agreed"};
}

std::vector<std::string> lines(const std::string& text) {
    // Starts with one empty line, so text without a newline still gives one entry, and a final
    // newline gives an empty entry at the end.
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The built-in page: every fact on its own labelled line, in this order.
TEST(CoverPage, TheBuiltInPageNamesEveryFact) {
    const std::string page = fillCoverTemplate({defaultCoverTemplate(), false, ""}, facts());
    std::vector<std::string> filled;
    for (const std::string& line : lines(page)) {
        if (line.find_first_not_of(' ') != std::string::npos) filled.push_back(line);
    }
    // ASSERT, because the lines below index up to 8. The line at index 7 is held by this count
    // alone.
    ASSERT_EQ(filled.size(), 9u) << page;
    EXPECT_EQ(filled[0], "                                    F A X");
    EXPECT_EQ(filled[1], "  To:      Branch North");
    EXPECT_EQ(filled[2], "  Fax:     95550102");
    EXPECT_EQ(filled[3], "  From:    Head Office");
    EXPECT_EQ(filled[4], "  Fax:     +1 212 555 0100");
    EXPECT_EQ(filled[5], "  Date:    2026-12-24");
    EXPECT_EQ(filled[6], "  Pages:   4, this one included");
    EXPECT_EQ(filled[8], "  Prices for Q1, as agreed");
    // One page of text: the count above is right when it is the cover alone.
    EXPECT_EQ(layOutText(page).pages, 1);
}

TEST(CoverPage, ValuesCannotBreakTheTemplate) {
    CoverFacts f = facts();
    f.text = "line\nbreak\fpage (and) \\ done";
    // The hex escape ends at "[", which is no hex digit, so this is the one byte 0x1B followed by
    // "[2J".
    f.toName = "A\x1b[2J";
    const std::string text = fillCoverTemplate({"@TO_NAME@|@TEXT@", false, ""}, f);
    // Plain text drops control characters, newline and form feed included, so a value cannot add
    // lines or pages.
    EXPECT_EQ(text, "A[2J|linebreakpage (and) \\ done");
    const std::string ps = fillCoverTemplate({"(@TO_NAME@) show (@TEXT@) show", true, ""}, f);
    // PostScript shows "?" for each control character and puts a backslash before parentheses and
    // backslashes; a bare ")" would otherwise end the string and leave the rest to run as code.
    EXPECT_EQ(ps, "(A?[2J) show (line?break?page \\(and\\) \\\\ done) show");
}

TEST(CoverPage, UnknownWordsAndLoneAtSignsStay) {
    // The search must not pair the "@" of the mail address with the one that opens @FOO@, and
    // "@PAGES@@" becomes "4@" as its last sign is left over.
    EXPECT_EQ(fillCoverTemplate({"mail@example.com @FOO@ @PAGES@@", false, ""}, facts()), "mail@example.com @FOO@ 4@");
}

TEST(CoverPage, TheUsersTemplateComesFirstPostScriptBeforeText) {
    TempDir dir;
    std::string problem;
    // An empty source marks the built-in template; having no template of one's own is not a
    // problem.
    EXPECT_EQ(loadCoverTemplate(dir.path(), problem).source, "");
    writeFile(dir.file("cover.txt"), "To @TO_NAME@\n");
    CoverTemplate cover = loadCoverTemplate(dir.path(), problem);
    EXPECT_EQ(cover.source, dir.file("cover.txt"));
    EXPECT_FALSE(cover.postscript);
    // cover.txt is still there, so this shows which of the two wins.
    writeFile(dir.file("cover.ps"), "%!PS\n(@TO_NAME@) show showpage\n");
    cover = loadCoverTemplate(dir.path(), problem);
    EXPECT_EQ(cover.source, dir.file("cover.ps"));
    EXPECT_TRUE(cover.postscript);
    EXPECT_EQ(fillCoverTemplate(cover, facts()), "%!PS\n(Branch North) show showpage\n");
    EXPECT_TRUE(problem.empty());
}

TEST(CoverPage, AnUnreadableTemplateIsSaidAndTheBuiltInOneUsed) {
    TempDir dir;
    // A FIFO without a writer blocks a plain open for reading, so a loader that did not check the
    // file type first would hang here.
    ASSERT_EQ(::mkfifo(dir.file("cover.ps").c_str(), 0600), 0);
    std::string problem;
    const CoverTemplate cover = loadCoverTemplate(dir.path(), problem);
    EXPECT_EQ(cover.source, "");
    EXPECT_EQ(cover.text, defaultCoverTemplate());
    EXPECT_NE(problem.find("cover.ps cannot be read (not a regular file)"), std::string::npos) << problem;
}

}  // namespace
}  // namespace vestral::fax
