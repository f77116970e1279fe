// The in-place field editor: a value, a shaded block at the field's end and
// a caret under the typing position; Enter is the only way out.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vestral {

// `refused` lists characters never taken (silently), on top of the usual rules.
void editField(Console& console, int row, int column, bool numeric, std::string& text, int maxLength,
               std::string_view refused = {});

}  // namespace vestral
