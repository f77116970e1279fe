// The one table between code page 437 bytes and Unicode, used only at the
// terminal's edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestral {

extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code a typed character stands for; none for characters the code page lacks.
std::optional<std::uint8_t> cp437FromUnicode(char32_t cp);

// What a terminal that cannot show the glyphs prints instead: the frame in
// + = |, the shaded blocks as #, other codes beyond ASCII as ?.
char asciiGlyph(std::uint8_t code);

// How the glyphs reach a terminal whose locale has `codeset` (nl_langinfo)
// and LC_CTYPE name `ctype`: as UTF-8; as UTF-8 after switching LC_CTYPE
// (a C or POSIX locale says nothing of the terminal, which is UTF-8 nearly
// everywhere); or, where the locale names another encoding (Latin-1 and
// the like), as plain ASCII.
enum class GlyphOutput : std::uint8_t { Utf8, SwitchToUtf8, Ascii };
GlyphOutput glyphOutputFor(std::string_view ctype, std::string_view codeset);

// Codes that would move, clear or ring a PC screen; they print as blanks.
constexpr bool isControlCode(std::uint8_t code) {
    return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

// The UTF-8 bytes of one code point, appended to `out`.
void appendUtf8(std::string& out, char32_t cp);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the UTF-8 at `pos` in `text`, `pos` moved past it; a
// malformed sequence (overlong, surrogate, cut short) is one
// kReplacementCharacter for its first byte.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace vestral
