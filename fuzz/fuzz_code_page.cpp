// The pure half of the key mapping: UTF-8 typed by the user turned into
// code page 437 codes. Every code found maps back to the same character,
// and every printable glyph of the table is found again.
#include <string>

#include "common/cp437.hpp"
#include "fuzz_check.hpp"

namespace {

// Decodes one UTF-8 sequence; invalid bytes give U+FFFD and one byte.
char32_t decode(const std::uint8_t* p, std::size_t n, std::size_t& used) {
    used = 1;
    if (p[0] < 0x80) return p[0];
    const int extra = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : p[0] >= 0xC0 ? 1 : -1;
    if (extra < 0 || static_cast<std::size_t>(extra) >= n) return 0xFFFD;
    char32_t cp = p[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    used = static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool tableChecked = [] {
        for (int code = 1; code < 256; ++code) {
            const auto back = vestral::cp437FromUnicode(vestral::kCp437ToUnicode[static_cast<std::size_t>(code)]);
            FUZZ_CHECK(back && *back == code);
        }
        return true;
    }();
    (void)tableChecked;
    std::size_t i = 0;
    while (i < size) {
        std::size_t used = 1;
        const char32_t cp = decode(data + i, size - i, used);
        i += used;
        if (const auto code = vestral::cp437FromUnicode(cp)) {
            const char32_t shown = vestral::kCp437ToUnicode[*code];
            FUZZ_CHECK(shown == cp || cp < 0x80);
        }
    }
    return 0;
}
