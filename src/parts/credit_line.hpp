// The 26-character credit line at row 24, column 53 of every screen.
#pragma once

#include <string_view>

namespace vestral {

inline constexpr std::string_view kCreditLine = "VESTRAL Fax Front End v1.0";
static_assert(kCreditLine.size() == 26);

}  // namespace vestral
