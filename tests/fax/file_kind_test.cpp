/*
 * Checks that a file's kind is told from its first bytes, and that an empty head counts as text.
 */
#include "fax/documents/file_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vestral::fax {
namespace {

TEST(ClassifyFile, ByTheFirstBytes) {
    // Heads holding a zero byte state their length; built from the bare literal, the string would
    // end at that byte and II*\0 would shrink to three.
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

}  // namespace
}  // namespace vestral::fax
