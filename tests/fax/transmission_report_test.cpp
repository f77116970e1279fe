/*
 * Follows a transmission report from its journal entry to the finished PDF. One made-up entry and
 * one drawn fax page feed the tests: the page is reduced to a small grey picture, which can be
 * saved and loaded again, and entry and picture together become the report. The PDF is read back
 * with pdftotext, pdfinfo and pdfimages, so those tools have to be installed, while escaping and
 * wording are checked on the PostScript and the text lines before any PDF is made. The last test
 * runs the whole chain into the reports directory, which it moves under a temporary one through
 * the environment.
 */
#include "fax/records/transmission_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/documents/image_pages.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The values agree with each other: 14:52:10 to 14:54:15 is 125 seconds, which the report prints
// as 2 minutes 5 seconds. Two pages of three announced gives "2 of 3 sent".
JournalEntry sentFax() {
    JournalEntry e;
    e.time = "2026-12-24 14:52:10";
    e.ended = "2026-12-24 14:54:15";
    e.direction = "send";
    e.number = "95551234567";
    e.name = "ACME FAX";
    e.station = "+1 212 555 1234";
    e.pages = 2;
    e.announced = 3;
    e.seconds = 125;
    e.line = "efax ttyS0";
    e.result = "failed";
    e.reason = "NO ANSWER";
    e.job = "job-20261224-145210-1";
    e.files = {"memo.txt", "price list.pdf"};
    return e;
}

// A fax page with a black band across its top half.
std::string faxPage(const TempDir& dir) {
    // Starts all white (255), then blackens the upper half, so the first and last pixels of the
    // reduced picture have known, opposite values.
    GrayImage page;
    page.width = kFaxWidth;
    page.height = kFaxHeight;
    page.xres = kFaxXres;
    page.yres = kFaxYres;
    page.pixels.assign(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height), 255);
    for (int y = 0; y < page.height / 2; ++y) {
        for (int x = 0; x < page.width; ++x) page.pixels[static_cast<std::size_t>(y * page.width + x)] = 0;
    }
    const std::string path = dir.file("p00001.001");
    std::string error;
    EXPECT_TRUE(writeFaxPage(page, path, error)) << error;
    return path;
}

// Turns each run of blanks, line ends and page breaks into one blank, so that fields match however
// pdftotext -layout pads them. Leading blanks are dropped, but one blank may remain at the end.
std::string squeezed(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\f') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

TEST(TransmissionReport, TheFirstPageIsReducedToAnEighthInItsShape) {
    TempDir dir;
    std::string error;
    const std::optional<ReducedPage> page = reducePage(faxPage(dir), error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(page->width, kFaxWidth / 8);
    EXPECT_EQ(page->height, kFaxHeight / 8);
    EXPECT_EQ(page->grey[0], 0) << "the band is black";
    EXPECT_EQ(page->grey.back(), 255) << "the rest white";
    // Kept and read back for a report made later.
    ASSERT_TRUE(saveReducedPage(*page, dir.path() / "first.pgm", error)) << error;
    const std::optional<ReducedPage> back = loadReducedPage(dir.path() / "first.pgm");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, page->width);
    EXPECT_EQ(back->grey, page->grey);
    // The header promises 99999 by 2 pixels, yet only two bytes follow, so the loader has to
    // refuse it.
    test::writeFile(dir.file("bad.pgm"), "P5 99999 2 255\nxx");
    EXPECT_FALSE(loadReducedPage(dir.path() / "bad.pgm"));
}

// The PDF's own text (pdftotext) carries every field, and it holds the
// first page's picture.
TEST(TransmissionReport, ThePdfCarriesEveryFieldAndTheFirstPage) {
    TempDir dir;
    std::string error;
    const std::optional<ReducedPage> page = reducePage(faxPage(dir), error);
    ASSERT_TRUE(page) << error;
    // The reports directory does not exist yet; writeReport has to make it.
    const fs::path pdf = dir.path() / "reports" / "r.pdf";
    ASSERT_TRUE(writeReport(sentFax(), &*page, pdf, error)) << error;
    // The "-" sends the text to standard output, where runCaptured collects it.
    const ProcessResult text = runCaptured({"pdftotext", "-layout", pdf.string(), "-"});
    ASSERT_TRUE(text.succeeded()) << text.startError << text.output;
    const std::string words = squeezed(text.output);
    for (const char* field :
         {"TRANSMISSION REPORT", "Time: 2026-12-24 14:52:10 to 14:54:15", "Number dialled: 95551234567",
          "Name: ACME FAX", "Answering station: +1 212 555 1234", "Pages: 2 of 3 sent",
          "Time on the line: 2 minutes 5 seconds", "Line: efax ttyS0", "Result: failed", "Reason: NO ANSWER",
          "Job: job-20261224-145210-1", "Documents: memo.txt, price list.pdf", "First page, reduced:"}) {
        EXPECT_NE(words.find(field), std::string::npos) << field << "\n" << text.output;
    }
    const ProcessResult pages = runCaptured({"pdfinfo", pdf.string()});
    // The blank after the 1 matters: without it, 10 or more pages would match too.
    EXPECT_NE(squeezed(pages.output).find("Pages: 1 "), std::string::npos) << pages.output;
    const ProcessResult images = runCaptured({"pdfimages", "-list", pdf.string()});
    ASSERT_TRUE(images.succeeded()) << images.output;
    // 216 by 269 is the fax page's width and height divided by 8, rounded down, so the picture
    // goes in at its reduced size.
    EXPECT_NE(squeezed(images.output).find(" image 216 269 gray "), std::string::npos) << images.output;
    // Never replaced: a second report at the same name is refused.
    EXPECT_FALSE(writeReport(sentFax(), nullptr, pdf, error));
}

// Text that PostScript would act on stays text; a fax without its page
// says so in its place.
TEST(TransmissionReport, NamesAreTextAndAMissingPageIsSaid) {
    JournalEntry e = sentFax();
    // In a PostScript string an unescaped ")" closes the text, and "show" would then run as an
    // operator. Each parenthesis and backslash therefore needs a backslash before it.
    e.name = "Evil) show (x) \\ quit";
    e.reason = std::string(300, 'r');
    const std::string ps = reportPostScript(e, nullptr);
    EXPECT_NE(ps.find("Evil\\) show \\(x\\) \\\\ quit"), std::string::npos);
    EXPECT_NE(ps.find("First page: not kept for this fax."), std::string::npos);
    // With no picture given, the word must not occur at all, neither as an operator nor in a
    // comment.
    EXPECT_EQ(ps.find("image"), std::string::npos);
    // The direction picks the wording: a received fax has a "Calling station" and pages
    // "received". The cleared station gives the "not told by the line" text.
    e.direction = "receive";
    e.station.clear();
    const std::vector<std::string> lines = reportLines(e);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Calling station:    not told by the line"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Pages:              2 of 3 received"), lines.end());
}

TEST(TransmissionReport, ReportForEntryNamesItInTheJournalColumn) {
    TempDir dir;
    // Both directories are redirected before reportForEntry runs, so the user's own reports and
    // settings stay out of the test.
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    JournalEntry e = sentFax();
    std::string error;
    const std::optional<ReducedPage> page = reducePage(faxPage(dir), error);
    reportForEntry(e, page ? &*page : nullptr, true);
    // The entry receives only a file name, which has to be joined to reportsDirectory() to find
    // the PDF. The reduced page lies beside it under the same stem, ending in .pgm.
    ASSERT_FALSE(e.report.empty());
    EXPECT_TRUE(fs::is_regular_file(reportsDirectory() / e.report));
    EXPECT_TRUE(fs::is_regular_file(reportsDirectory() / (fs::path(e.report).stem().string() + ".pgm")));
    // Reports show whom a fax went to and its first page, so the group gets no read, write or
    // search permission on the directory.
    EXPECT_EQ(fs::status(reportsDirectory()).permissions() & fs::perms::group_all, fs::perms::none);
}

}  // namespace
}  // namespace vestral::fax
