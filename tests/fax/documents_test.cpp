/*
 * Checks how files named for a fax are judged, laid out and turned into fax pages. Content is
 * sorted by its first bytes, text goes to PostScript, and whole sets go through prepareDocuments,
 * which gives page files or a problem in words. The conversion tests run gs, tiffcp and tiffinfo
 * as real programs, so these must be on the PATH. Files live in temporary directories, and what a
 * page really holds is read back from tiffinfo's output. The test of bare names also changes the
 * current directory, which the whole process shares, and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/documents/document_names.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/documents/text_layout.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// tiffinfo prints one block for each image in the file, so a search of this output finds a text
// that stands in at least one of them.
std::string tiffinfo(const std::string& page) { return runCaptured({"tiffinfo", page}).output; }

// A PDF of `pages` pages, made by Ghostscript from a small PostScript file.
void makePdf(const TempDir& dir, const std::string& name, int pages) {
    // The first line must begin with %! for the file to count as PostScript. The font is set once
    // and holds for all the pages below.
    std::string ps = "%!PS\n/Helvetica findfont 24 scalefont setfont\n";
    // Each showpage ends one page, so the loop's count is the PDF's page count.
    for (int i = 1; i <= pages; ++i) ps += "72 700 moveto (Page " + std::to_string(i) + ") show showpage\n";
    writeFile(dir.file("src.ps"), ps);
    const ProcessResult r = runCaptured({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                         "-sOutputFile=" + dir.file(name), dir.file("src.ps")});
    // ASSERT_TRUE needs a function that returns void, and a failure here leaves this helper, not
    // the test that called it. The test then goes on and fails again where the PDF is missing.
    ASSERT_TRUE(r.succeeded()) << r.output;
}

TEST(Documents, TheConversionIsChosenByContentNotName) {
    struct Case {
        std::string head;
        Conversion conversion;
        std::string description;
    };
    // Heads with zero bytes are built with an explicit length of 8, since a plain literal would
    // end at the first zero. The two TIFF rows are the two byte orders: "II*" then a zero, and
    // "MM", a zero, then "*". The program's head is split after \x7f because the E that follows
    // would be read as another hex digit.
    const Case cases[] = {
        {"Dear customer,\nthe memo.\n", Conversion::TextToPages, "text"},
        {"%PDF-1.4\n%\xe2\xe3\n", Conversion::Ghostscript, "a PDF document"},
        {"%!PS-Adobe-3.0\n", Conversion::Ghostscript, "a PostScript document"},
        {std::string("II*\0\x08\0\0\0", 8), Conversion::TiffPages, "a TIFF image"},
        {std::string("MM\0*\0\0\0\x08", 8), Conversion::TiffPages, "a TIFF image"},
        {"\x89PNG\r\n\x1a\n", Conversion::Picture, "a PNG image"},
        {"\xff\xd8\xff\xe0", Conversion::Picture, "a JPEG image"},
        {"GIF89a", Conversion::Refuse, "a GIF image"},
        {"P6\n640 480\n255\n", Conversion::Refuse, "a PBM/PGM/PPM image"},
        {std::string("PK\x03\x04\x14\0\0\0", 8), Conversion::Refuse, "a ZIP archive (an office document?)"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0",
                     8),
         Conversion::Refuse, "a program"},
    };
    // The Refuse rows have a description too, since it is what tells the user why a file cannot be
    // sent.
    for (const Case& c : cases) {
        EXPECT_EQ(conversionOf(c.head), c.conversion) << c.description;
        EXPECT_EQ(describeContent(c.head), c.description);
    }
    // From here the same judgement is asked of files on disk, where an empty answer means that the
    // file can be sent.
    TempDir dir;
    // A PDF called .txt is a PDF; a text called .pdf is text.
    writeFile(dir.file("report.txt"), "%PDF-1.4\n");
    writeFile(dir.file("memo.pdf"), "just words\n");
    // JPEG bytes under a TIFF's name pass, while GIF bytes under a JPEG's name are refused with
    // the words for a GIF.
    writeFile(dir.file("photo.tif"), "\xff\xd8\xff\xe0 jpeg");
    writeFile(dir.file("logo.jpg"), "GIF89a gif");
    // An empty file has no head to judge, so it has a wording of its own instead of passing as
    // text.
    writeFile(dir.file("empty.txt"), "");
    EXPECT_EQ(sendableProblem(dir.file("report.txt")), "");
    EXPECT_EQ(sendableProblem(dir.file("memo.pdf")), "");
    EXPECT_EQ(sendableProblem(dir.file("photo.tif")), "");
    EXPECT_EQ(sendableProblem(dir.file("logo.jpg")),
              "Cannot send \"" + dir.file("logo.jpg") +
                  "\": it is a GIF image; a fax can be sent from text, PostScript, PDF, TIFF, PNG and JPEG files.");
    EXPECT_EQ(sendableProblem(dir.file("empty.txt")),
              "Cannot send \"" + dir.file("empty.txt") +
                  "\": it is empty; a fax can be sent from text, PostScript, PDF, TIFF, PNG and JPEG files.");
    // Reading /dev/zero would give bytes without end, so the refusal has to come from the kind of
    // file and not from its content.
    EXPECT_EQ(sendableProblem("/dev/zero"), "Cannot send \"/dev/zero\": not a regular file.");
}

TEST(Documents, TextIsLaidOutInPagesOf62Lines) {
    // Exactly one full page. It ends in a newline, and the second case below shows that this
    // newline does not open a second page.
    std::string lines;
    for (int i = 0; i < kTextLinesPerPage; ++i) lines += "line\n";
    struct Case {
        std::string text;
        int pages;
    };
    // The last case takes the final "line\n", 5 characters, off the full page. That leaves 61
    // lines; the 81 x's take two more, which makes 63 and so a second page. A form feed starts a
    // page when text follows it, but at the end of the text it adds no blank one.
    const Case cases[] = {
        {"one line", 1},
        {lines, 1},
        {lines + "one more\n", 2},
        {"first page\fsecond page\n", 2},
        {"ends in a form feed\n\f", 1},
        // 81 columns wrap onto a second line, not off the page.
        {lines.substr(0, lines.size() - 5) + std::string(81, 'x') + "\n", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(layOutText(c.text).pages, c.pages) << c.text.substr(0, 20);
    // Parentheses and backslashes would end or change a PostScript string, so they come out
    // escaped. The two UTF-8 bytes of é become the one octal code 351, and the euro sign, which
    // Latin-1 lacks, becomes a question mark. The tab counts characters as printed: 13 stand
    // before it, so 3 spaces reach column 16.
    const std::string ps = layOutText("(a) \\b caf\xc3\xa9 \xe2\x82\xac\ttab").postscript;
    EXPECT_NE(ps.find("(\\(a\\) \\\\b caf\\351 ?   tab) show"), std::string::npos) << ps;
}

TEST(Documents, APdfOfTwoPagesBecomesTwoFaxPages) {
    TempDir dir;
    makePdf(dir, "report.pdf", 2);
    writeFile(dir.file("memo.txt"), "Quarterly memo\n");
    // The pages go to a directory apart from the sources, so the two cannot be mixed up.
    TempDir work;
    const PreparedSet set = prepareDocuments({dir.file("report.pdf"), dir.file("memo.txt")}, work.path().string());
    ASSERT_TRUE(set.ok) << set.problem;
    ASSERT_EQ(set.documents.size(), 2u);
    // Documents keep the order in which they were named, each with its own pages: 2 from the PDF
    // and 1 from the text, 3 in all.
    EXPECT_EQ(set.documents[0].pages.size(), 2u);
    EXPECT_EQ(set.documents[1].pages.size(), 1u);
    EXPECT_EQ(set.pageCount(), 3);
    for (const PreparedDocument& d : set.documents) {
        for (const std::string& page : d.pages) {
            const std::string info = tiffinfo(page);
            // The space after 1728 keeps a longer number that begins with the same digits from
            // matching.
            EXPECT_NE(info.find("Image Width: 1728 "), std::string::npos) << info;
            EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
            // The efax script sends files named *.NNN as they are.
            EXPECT_EQ(page.substr(page.size() - 4), ".001");
        }
    }
}

TEST(Documents, AGroup4TiffAsHylafaxReceivesItBecomesGroup3Pages) {
    TempDir dir;
    makePdf(dir, "two.pdf", 2);
    TempDir work;
    const PreparedSet first = prepareDocuments({dir.file("two.pdf")}, work.path().string());
    ASSERT_TRUE(first.ok) << first.problem;
    // tiffcp joins the single pages into one Group 4 file of two images, so the second preparation
    // has to split the file as well as change its compression.
    std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
    argv.insert(argv.end(), first.documents[0].pages.begin(), first.documents[0].pages.end());
    argv.push_back(dir.file("received.tif"));
    ASSERT_TRUE(runCaptured(argv).succeeded());
    // Proves that the input really is Group 4; without this the Group 3 check below could pass on
    // pages that were never converted.
    ASSERT_NE(tiffinfo(dir.file("received.tif")).find("CCITT Group 4"), std::string::npos);

    TempDir again;
    const PreparedSet set = prepareDocuments({dir.file("received.tif")}, again.path().string());
    ASSERT_TRUE(set.ok) << set.problem;
    ASSERT_EQ(set.pageCount(), 2);
    for (const std::string& page : set.documents[0].pages) {
        EXPECT_NE(tiffinfo(page).find("CCITT Group 3"), std::string::npos);
    }
}

// Each resolution's pages: 1728 dots across, 196 or 98 lines an inch, a
// US Letter page long; a fax-shaped TIFF of the other resolution is drawn
// again, not sent twice as long or half as long.
TEST(Documents, FineAndNormalPagesHaveTheirResolution) {
    struct Case {
        bool fine;
        const char* resolution;
        // Eleven inches of Letter paper give 196 x 11 = 2156 lines for fine and 98 x 11 = 1078 for
        // normal.
        const char* length;
    } cases[] = {{true, "Resolution: 204, 196 pixels/inch", "Image Length: 2156"},
                 {false, "Resolution: 204, 98 pixels/inch", "Image Length: 1078"}};
    TempDir dir;
    writeFile(dir.file("memo.txt"), "Quarterly memo\n");
    for (const Case& c : cases) {
        // Each resolution is made twice: from text, and from a fax page that already has the right
        // width but the other resolution.
        for (const bool otherTiff : {false, true}) {
            std::string source = dir.file("memo.txt");
            if (otherTiff) {
                // A fax TIFF of the other resolution.
                TempDir first;
                const PreparedSet other = prepareDocuments({source}, first.path().string(), !c.fine);
                ASSERT_TRUE(other.ok) << other.problem;
                // The name tells the resolution wanted, not the one inside: other-fine.tif holds a
                // page of 98 lines an inch. The copy goes into dir because first lasts only to the
                // end of this block.
                source = dir.file(std::string("other-") + (c.fine ? "fine" : "normal") + ".tif");
                std::filesystem::copy_file(other.documents[0].pages[0], source,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            TempDir work;
            const PreparedSet set = prepareDocuments({source}, work.path().string(), c.fine);
            ASSERT_TRUE(set.ok) << set.problem;
            ASSERT_EQ(set.pageCount(), 1);
            const std::string info = tiffinfo(set.documents[0].pages[0]);
            EXPECT_NE(info.find("Image Width: 1728 "), std::string::npos) << info;
            EXPECT_NE(info.find(c.length), std::string::npos) << c.resolution << otherTiff << info;
            EXPECT_NE(info.find(c.resolution), std::string::npos) << otherTiff << info;
        }
    }
}

TEST(Documents, OneDocumentThatCannotBeSentStopsAllBeforeAnyConversion) {
    TempDir dir;
    writeFile(dir.file("memo.txt"), "memo\n");
    writeFile(dir.file("logo.gif"), "GIF89a....");
    TempDir work;
    // The memo alone could be sent and comes first, yet the set ends with no pages at all, so a
    // fax is not sent with a part left out.
    const PreparedSet set = prepareDocuments({dir.file("memo.txt"), dir.file("logo.gif")}, work.path().string());
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.problem,
              "Cannot send \"" + dir.file("logo.gif") +
                  "\": it is a GIF image; a fax can be sent from text, PostScript, PDF, TIFF, PNG and JPEG files.");
    EXPECT_EQ(set.pageCount(), 0);
    // A missing file is reported in the system's own words for the error.
    const PreparedSet missing = prepareDocuments({dir.file("nothing.txt")}, work.path().string());
    EXPECT_EQ(missing.problem, "Cannot send \"" + dir.file("nothing.txt") + "\": No such file or directory.");
}

// The phone book puts its document directory before the first name only.
TEST(Documents, LaterBareNamesAreFoundInTheFirstDocumentsDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "faxes");
    writeFile(dir.file("faxes/memo.txt"), "memo\n");
    writeFile(dir.file("faxes/price.ps"), "%!\nshowpage\n");
    writeFile(dir.file("faxes/both.txt"), "in the directory\n");
    writeFile(dir.file("both.txt"), "here\n");
    std::filesystem::create_directories(dir.path() / "other");
    // Bare names stand in the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string first = "faxes/memo.txt";
    struct Case {
        std::vector<std::string> typed;
        std::vector<std::string> sent;
    };
    // Each row is the names as typed and the paths expected for them. The file both.txt stands in
    // both places, which shows that the current directory wins.
    const Case cases[] = {
        // Not where it stands: taken from the first one's directory.
        {{first, "price.ps"}, {first, "faxes/price.ps"}},
        // Found where it stands.
        {{first, "both.txt"}, {first, "both.txt"}},
        // A name with a directory of its own is left as it is.
        {{first, "other/price.ps"}, {first, "other/price.ps"}},
        // Nowhere: left as typed, for the message that it is missing.
        {{first, "nowhere.txt"}, {first, "nowhere.txt"}},
        // The first name is never moved, nor a name after a bare first one.
        {{"price.ps", "memo.txt"}, {"price.ps", "memo.txt"}},
        {{first, "both.txt", "price.ps"}, {first, "both.txt", "faxes/price.ps"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> sent;
        for (const ResolvedName& r : resolveDocumentNames(c.typed)) sent.push_back(r.path);
        EXPECT_EQ(sent, c.sent) << c.typed[1];
    }
    // A moved name keeps what was typed beside the path it was found at, so a caller can tell the
    // user about the change.
    const std::vector<ResolvedName> moved = resolveDocumentNames({first, "price.ps"});
    EXPECT_EQ(moved[1].typed, "price.ps");
    EXPECT_TRUE(moved[1].moved());
    EXPECT_FALSE(moved[0].moved());
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace vestral::fax
