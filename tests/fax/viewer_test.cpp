#include "fax/documents/viewer.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

TEST(ClassifyFile, ByTheFirstBytes) {
    const std::pair<std::string, FileKind> cases[] = {
        {std::string("II*\0\x08\0\0\0", 8), FileKind::Tiff},
        {std::string("MM\0*\0\0\0\x08", 8), FileKind::Tiff},
        {"%PDF-1.4\n", FileKind::Pdf},
        {"%!PS-Adobe-3.0\n", FileKind::PostScript},
        {"\x89PNG\r\n\x1a\n", FileKind::Image},
        {"P4\n1728 2200\n", FileKind::Image},
        {"Dear Sir,\r\n\r\nPlease find\tenclosed\f", FileKind::Text},
        {"", FileKind::Text},
        {std::string("\x01\x02\x03\0abc", 7), FileKind::Other},
    };
    for (const auto& [head, kind] : cases) EXPECT_EQ(classifyFile(head), kind) << head;
}

TEST(RenderedRows, KeepsThePageShapeForTallFaxPixels) {
    // A4 at fine resolution (204 x 196 dpi) and normal (204 x 98): the same
    // page, so the same rows.
    EXPECT_EQ(renderedRows(1728, 2292, 204, 196, 80), 55);
    EXPECT_EQ(renderedRows(1728, 1146, 204, 98, 80), 55);
    // Square pixels without a resolution.
    EXPECT_EQ(renderedRows(800, 800, 0, 0, 80), 40);
    EXPECT_EQ(renderedRows(1728, 10, 204, 196, 80), 1);
    EXPECT_EQ(renderedRows(0, 100, 204, 196, 80), 0);
}

}  // namespace
}  // namespace vestral::fax
