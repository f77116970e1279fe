// Editing one field of a record on the prompt line, for the entry editor
// and the location editor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vestral {

// The prompt at row 23, column 4, then the field editor on the stored value
// without its fill blanks; the result comes back padded to the field's width.
std::string editRecordField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width);

}  // namespace vestral
