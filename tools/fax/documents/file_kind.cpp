/*
 * Matches signatures at the start of the data first, then falls back to counting control bytes to
 * tell text from anything else.
 */
#include "fax/documents/file_kind.hpp"

namespace vestral::fax {

FileKind classifyFile(std::string_view head) {
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    // The explicit length 4 keeps the zero byte, where a plain literal would end.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return FileKind::Tiff;
    if (starts("%PDF")) return FileKind::Pdf;
    if (starts("%!") || starts("\x04%!")) return FileKind::PostScript;
    if (starts("\x89PNG") || starts("\xff\xd8\xff") || starts("GIF8") || starts("P4") || starts("P5") || starts("P6")) {
        return FileKind::Image;
    }
    // Text: no zero bytes and few control characters.
    std::size_t odd = 0;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) return FileKind::Other;
        if (u < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1a) ++odd;
    }
    // At most one odd byte in twenty: 100 bytes may hold 5, and empty input counts as text.
    return odd * 20 <= head.size() ? FileKind::Text : FileKind::Other;
}

}  // namespace vestral::fax
