// Text pages as PostScript: Courier on US Letter, 80 columns and
// kTextLinesPerPage lines a page; long lines wrap, a form feed starts a page,
// tabs stop every 8 columns. Latin-1 letters written in UTF-8 are kept.
#pragma once

#include <string>
#include <string_view>

namespace vestral::fax {

inline constexpr int kTextLinesPerPage = 62;

struct TextLayout {
    std::string postscript;
    int pages = 0;
};
TextLayout layOutText(std::string_view text);

}  // namespace vestral::fax
