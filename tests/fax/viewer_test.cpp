#include "fax/documents/viewer.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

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
