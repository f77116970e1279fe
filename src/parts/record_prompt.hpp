// The record-number prompt of Edit, Send and the setup screen's Edit.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.hpp"

namespace vestral {

// Asks at row 23, column 4 until the number is 1 to maxNumber; a number
// outside brings the blinking "Must be 1 to N !!" at (messageRow, 27), a
// beep, and the answer blanked.
std::int16_t promptRecordNumber(Console& console, std::string_view prompt, int maxNumber, int messageRow);

}  // namespace vestral
