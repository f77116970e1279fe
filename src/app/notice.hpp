// The opening notice.
#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"
#include "parts/credit_line.hpp"

namespace vestral {

// The text is a view that owns nothing; it must point at characters that outlive it, such as
// literals.
struct NoticeLine {
    int row;
    int column;
    std::string_view text;
};

extern const std::array<NoticeLine, 11> kNoticeLines;

void showNotice(Console& console);

}  // namespace vestral
