/*
 * Checks that converting a document stops at set bounds on time, pages, memory, scratch space and
 * silence, and that the user is told which bound was met. Small documents written to a temporary
 * directory unfold into huge work and go through prepareDocuments, countDocumentPages or
 * runBounded, some with a limit lowered to keep the test short. Results are mostly compared as the
 * whole sentence the user reads, so a change of wording or of a default limit shows up here. The
 * last test covers files turned away for their size. Ghostscript has to be installed as gs.
 */
#include "fax/base/conversion_bounds.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>

#include "fax/base/safe_files.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/documents/page_count.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/documents/text_layout.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Every file left in the conversion's directory but the copies of the
// documents (s1, s1.ps, ...): a stopped conversion leaves no pages.
std::vector<std::string> pagesLeft(const TempDir& work) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work.path())) {
        const std::string leaf = entry.path().filename().string();
        // Told apart by the first letter alone, so a page file whose name began with "s" would go
        // unnoticed here.
        if (leaf[0] != 's') left.push_back(leaf);
    }
    return left;
}

// A one-page PDF whose content stream inflates to `inflated` bytes of
// drawing operators while the file stays about a thousandth of that.
void makeInflatingPdf(const std::string& path, std::size_t inflated) {
    // The operator multiplies by the identity matrix, so it costs the interpreter work and marks
    // nothing. At 15 bytes a line the chunk ends at 4370 lines, 65550 bytes.
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += "1 0 0 1 0 0 cm\n";
    // Zeroed because deflateInit reads the allocator fields: null there selects zlib's own
    // allocator.
    z_stream z{};
    // ASSERT leaves this helper, not the test that called it; the caller then finds no file at the
    // path.
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    std::string packed;
    char buffer[64 * 1024];
    // Counts input in whole chunks, so the total may pass `inflated` by less than one chunk: for
    // 256 MB (268435456 bytes) it takes 4096 rounds, 268492800 bytes.
    for (std::size_t done = 0; done < inflated; done += chunk.size()) {
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = static_cast<uInt>(chunk.size());
        // The last chunk has to carry Z_FINISH, or the stream would lack its final block and
        // checksum. Earlier chunks use Z_NO_FLUSH so that zlib packs across their borders.
        const int flush = done + chunk.size() >= inflated ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means zlib may hold more, so the same call is repeated with a fresh
        // buffer until some room is left over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            // avail_out is what remained free, so the difference is what this call wrote. The
            // length is given because packed data contains zero bytes.
            packed.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    };
    // The file is built in one string so that its size at any moment is the byte offset of what
    // comes next, which the cross-reference table needs.
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended. The header is 9 bytes, so object 1 is at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Object 0 is the head of the free list and has no body, hence one entry more than there are
    // objects: "0 5" for the four here.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, as readers find entries by multiplication; the
        // blank before the newline makes up the count. Offset 9 gives "0000000009 00000 n " and
        // the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    writeFile(path, pdf);
}

// Pins the default limits and the sentence for each bound. The amounts are put in the largest
// fitting unit: 300 seconds reads "5 minutes", 60 reads "1 minute", and 1024 MB reads "1 GB" while
// 512 MB stays in MB.
TEST(ConversionBounds, TheDefaultsLieFarAboveAnyFax) {
    const ConversionLimits& limits = defaultLimits();
    EXPECT_EQ(limits.seconds, 300);
    EXPECT_EQ(limits.pages, 1000);
    EXPECT_EQ(limits.memoryBytes, 1024UL * 1024 * 1024);
    EXPECT_EQ(limits.scratchBytes, 512UL * 1024 * 1024);
    EXPECT_EQ(limits.idleSeconds, 60);
    EXPECT_EQ(boundReason("Ghostscript", Bound::Stalled, limits),
              "Ghostscript was stopped when it made no page for 1 minute, longer than any fax page takes");
    EXPECT_EQ(boundReason("Ghostscript", Bound::Time, limits),
              "Ghostscript was stopped after 5 minutes, longer than any fax takes to convert");
    EXPECT_EQ(boundReason("Ghostscript", Bound::Memory, limits),
              "Ghostscript was stopped when it needed more than 1 GB of memory, more than any fax page takes");
    EXPECT_EQ(boundReason("Ghostscript", Bound::Pages, limits),
              "Ghostscript was stopped when it passed 1000 pages, more than any fax holds");
    EXPECT_EQ(boundReason("Ghostscript", Bound::Scratch, limits),
              "Ghostscript was stopped when its pages passed 512 MB of scratch space, more than any fax takes");
}

// Each hostile document stops at its bound, is said to, and leaves no page.
TEST(ConversionBounds, HostileDocumentsStopAtTheirBound) {
    TempDir dir;
    // Draws nothing, for ever.
    writeFile(dir.file("loop.ps"), "%!\n{} loop\n");
    // 36 bytes, a million blank pages.
    writeFile(dir.file("million.ps"), "%!PS\n1000000 { showpage } repeat\n");
    // Asks for 6 GB of strings.
    writeFile(dir.file("memory.ps"), "%!\n/x [ 100000 { 60000 string } repeat ] def\n");
    // Pages of one-dot stripes: the least that G3 can pack.
    writeFile(dir.file("stripes.ps"),
              "%!\n100 { 0 1 611 { 0 moveto 0 792 rlineto } for 0.1 setlinewidth stroke showpage } repeat\n");
    // Stripes two dots apart: each page about 570 KB, under the 1 MB a file
    // may take, so the kernel lets every page be and only FAX's own sum of
    // the scratch space stops them.
    writeFile(dir.file("wide-stripes.ps"),
              "%!\n400 { 0 2 611 { 0 moveto 0 792 rlineto } for 0.1 setlinewidth stroke showpage } repeat\n");
    makeInflatingPdf(dir.file("inflates.pdf"), 256UL * 1024 * 1024);
    // Shows that the file itself is small, so its size on disk gives no warning of the 256 MB it
    // unfolds to.
    ASSERT_LT(fs::file_size(dir.file("inflates.pdf")), 1024UL * 1024);

    // Each set lowers one bound and leaves the rest as they are built, so that the bound under
    // test is the one met first.
    ConversionLimits quick;
    quick.seconds = 1;
    ConversionLimits smallMemory;
    smallMemory.memoryBytes = 256UL * 1024 * 1024;
    ConversionLimits smallScratch;
    // At 1 MB, two pages of wide-stripes.ps at about 570 KB each already pass the sum, though
    // neither does alone.
    smallScratch.scratchBytes = 1024 * 1024;
    struct Case {
        std::string name;
        ConversionLimits limits;
        std::string reason;
    };
    // Pairs each document with the bound it should meet. million.ps runs under the defaults
    // because its pages are cheap enough to reach 1000 long before the time is up.
    const Case cases[] = {
        {"loop.ps", quick, "Ghostscript was stopped after 1 second, longer than any fax takes to convert"},
        {"inflates.pdf", quick, "Ghostscript was stopped after 1 second, longer than any fax takes to convert"},
        {"million.ps", defaultLimits(), "Ghostscript was stopped when it passed 1000 pages, more than any fax holds"},
        {"memory.ps", smallMemory,
         "Ghostscript was stopped when it needed more than 256 MB of memory, more than any fax page takes"},
        {"stripes.ps", smallScratch,
         "Ghostscript was stopped when its pages passed 1 MB of scratch space, more than any fax takes"},
        {"wide-stripes.ps", smallScratch,
         "Ghostscript was stopped when its pages passed 1 MB of scratch space, more than any fax takes"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that pages left by one document cannot be blamed on
        // the next.
        TempDir work;
        const auto start = std::chrono::steady_clock::now();
        const PreparedSet set = prepareDocuments({dir.file(c.name)}, work.path().string(), true, c.limits);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(set.ok) << c.name;
        // The reason from boundReason comes wrapped with the document's path and a closing full
        // stop.
        EXPECT_EQ(set.problem, "Cannot send \"" + dir.file(c.name) + "\": " + c.reason + ".");
        // Pages finished before the stop do not count either: a stopped document contributes none,
        // rather than a cut-off fax.
        EXPECT_EQ(set.pageCount(), 0) << c.name;
        EXPECT_EQ(pagesLeft(work), std::vector<std::string>{}) << c.name;
        // Stopped at the bound, not by the end of the document.
        EXPECT_LT(took, std::chrono::seconds(c.limits.seconds + 10)) << c.name;
    }
}

// A converter that prints without end and makes no page: stopped when no
// page came for the idle bound, and only the end of what it said is kept.
TEST(ConversionBounds, AConverterThatMakesNoPageIsStopped) {
    TempDir dir;
    writeFile(dir.file("print.ps"), "%!\n/s (a line printed for ever) def { s print } loop\n");
    ConversionLimits idle;
    // Far below the time limit, so that silence and not the total time ends the run.
    idle.idleSeconds = 1;
    // Progress can be watched in two ways, and endless printing must not pass for progress in
    // either: by page files appearing in a directory, or by a marker line in the converter's
    // output.
    for (const bool counting : {false, true}) {
        WatchedOutput watch;
        if (counting) {
            // The bbox device writes such a line for each page and draws no image, so the lines
            // stand for pages.
            watch.pageLine = "%%BoundingBox:";
        } else {
            // Matches the names that -sOutputFile below would produce, such as p00001.tif.
            watch.dir = dir.path().string();
            watch.prefix = "p";
            watch.suffix = ".tif";
        }
        const auto start = std::chrono::steady_clock::now();
        const BoundedRun run =
            runBounded({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", counting ? "-sDEVICE=bbox" : "-sDEVICE=tiffg3",
                        "-sOutputFile=" + dir.file("p%05d.tif"), dir.file("print.ps")},
                       watch, idle);
        EXPECT_EQ(run.bound, Bound::Stalled) << counting;
        EXPECT_FALSE(run.succeeded());
        // Leaves room for starting and stopping the converter beyond the 1 second idle bound, and
        // still fails if the 300 second limit were what ended it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // The output has no end, so keeping all of it would let the converter fill FAX's own
        // memory; the phrase must still be found in the part that is kept.
        EXPECT_LE(run.output.size(), 32U * 1024);
        EXPECT_NE(run.output.find("a line printed for ever"), std::string::npos);
    }
}

TEST(ConversionBounds, PagesAreCountedWithoutWritingThem) {
    TempDir dir;
    writeFile(dir.file("three.ps"), "%!\n3 { showpage } repeat\n");
    writeFile(dir.file("million.ps"), "%!PS\n1000000 { showpage } repeat\n");
    writeFile(dir.file("broken.ps"), "%!\nnot-an-operator\n");
    std::string text;
    // One line more than a page holds, so the memo runs to a second page.
    for (int i = 0; i < kTextLinesPerPage + 1; ++i) text += "a line\n";
    writeFile(dir.file("memo.txt"), text);
    ConversionLimits quick;
    quick.seconds = 2;
    writeFile(dir.file("loop.ps"), "%!\n{} loop\n");

    const PageCount counted = countDocumentPages({dir.file("three.ps"), dir.file("memo.txt")});
    EXPECT_TRUE(counted.ok) << counted.problem;
    // Three pages from the PostScript file and two from the memo.
    EXPECT_EQ(counted.pages, 5);

    struct Case {
        std::string name;
        ConversionLimits limits;
        std::string problem;
    };
    const Case cases[] = {
        {"million.ps", defaultLimits(), "Ghostscript was stopped when it passed 1000 pages, more than any fax holds"},
        {"loop.ps", quick, "Ghostscript was stopped after 2 seconds, longer than any fax takes to convert"},
    };
    for (const Case& c : cases) {
        const PageCount count = countDocumentPages({dir.file(c.name)}, c.limits);
        EXPECT_FALSE(count.ok);
        EXPECT_EQ(count.problem, "Cannot send \"" + dir.file(c.name) + "\": " + c.problem + ".");
    }
    // A good document ahead of a bad one does not rescue the count, and the problem names the one
    // that failed.
    const PageCount broken = countDocumentPages({dir.file("three.ps"), dir.file("broken.ps")});
    EXPECT_FALSE(broken.ok);
    // rfind with position 0 can match at the start only, so this is a prefix test. What
    // Ghostscript prints after the error name is left open.
    EXPECT_EQ(broken.problem.rfind("Cannot send \"" + dir.file("broken.ps") +
                                       "\": Ghostscript could not convert it: Error: /undefined in not-an-operator",
                                   0),
              0u)
        << broken.problem;
}

TEST(ConversionBounds, ADocumentTooLargeToConvertIsRefusedUnread) {
    TempDir dir;
    // Sparse: the size is there, the blocks are not.
    const auto sparse = [&](const std::string& name, const std::string& head, std::size_t size) {
        writeFile(dir.file(name), head);
        // Growing the file fills it with zeros, so nothing after the head is real content and the
        // test writes almost nothing to disk.
        fs::resize_file(dir.file(name), size);
    };
    // Text as far as it is looked at.
    std::string letter;
    while (letter.size() < 8192) letter += "Dear Sir, please find enclosed our offer.\n";
    // One byte over the limit is reported as 21 MB against 20 MB: sizes are rounded up, so the
    // sentence never claims that a file is too large at the very size allowed.
    sparse("long.txt", letter, kTextLimit + 1);
    // The PDF header puts this file under the larger limit for documents instead of the one for
    // text.
    sparse("huge.pdf", "%PDF-1.4\n", kDocumentLimit + 1);
    writeFile(dir.file("fits.txt"), letter);
    EXPECT_EQ(sendableProblem(dir.file("long.txt")),
              "Cannot send \"" + dir.file("long.txt") +
                  "\": it is 21 MB of text, more than 1000 fax pages hold (at most 20 MB).");
    EXPECT_EQ(sendableProblem(dir.file("huge.pdf")),
              "Cannot send \"" + dir.file("huge.pdf") + "\": it is 257 MB, larger than the 256 MB FAX converts.");
    // An empty string means that there is no objection.
    EXPECT_EQ(sendableProblem(dir.file("fits.txt")), "");
    const PageCount count = countDocumentPages({dir.file("fits.txt"), dir.file("huge.pdf")});
    EXPECT_FALSE(count.ok);
    // Counting refuses with the same sentence as the check before sending, even though the first
    // document in the list is fine.
    EXPECT_EQ(count.problem, sendableProblem(dir.file("huge.pdf")));
}

}  // namespace
}  // namespace vestral::fax
