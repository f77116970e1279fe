// Prompted input: a prompt, an editable answer line of up to 255
// characters, and its conversion to a 16-bit integer or a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vestral {

inline constexpr std::size_t kMaxAnswerLength = 255;

enum class ConversionError { None, Syntax, Overflow };

struct IntegerConversion {
    std::int16_t value = 0;
    ConversionError error = ConversionError::None;
};

IntegerConversion convertInteger(std::string_view answer);
// Nothing when the answer does not convert ("Redo from start").
std::optional<std::string> convertText(std::string_view answer);

// Ask at the cursor until the answer converts. Ctrl-C throws BreakRequest.
std::int16_t promptInteger(Console& console, std::string_view prompt);
std::string promptText(Console& console, std::string_view prompt);

}  // namespace vestral
