// Fixed-width, space-filled text fields in code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

namespace vestral {

// The first `width` characters of text, filled up with spaces.
inline std::string fitField(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

// Trailing spaces removed; zero bytes and other characters stay.
inline std::string trimRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace vestral
