// The one table between code page 437 bytes and Unicode, used only at the
// terminal's edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vestral {

extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code a typed character stands for; none for characters the code page lacks.
std::optional<std::uint8_t> cp437FromUnicode(char32_t cp);

// Codes that would move, clear or ring a PC screen; they print as blanks.
constexpr bool isControlCode(std::uint8_t code) {
    return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

}  // namespace vestral
