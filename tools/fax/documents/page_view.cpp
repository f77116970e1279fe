/*
 * Turns terminal bytes into keys, keys into a new view of a page, and a view into the pixels and
 * text to show. The moves, the clamping and the status line all take the size of the shown part
 * from shownRegion, so they agree for the same page and screen. Replies to graphicsQuery are
 * complete once graphicsAnswered says so, and graphicsFromReplies then picks the graphics. For
 * braille, brailleRows makes the rows that brailleScreen turns into terminal output. No state is
 * kept between calls.
 */
#include "fax/documents/page_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fax/documents/image_pages.hpp"

namespace vestral::fax {

namespace {

bool starts(std::string_view bytes, std::string_view with) { return bytes.substr(0, with.size()) == with; }

// The page's pixels shown in one cell row at this width.
double pixelsPerRow(const PageShape& page, const Screen& screen, double shownWidth) {
    // Fax pixels need not be square: 1728 pixels over 80 columns are 21.6 a column and 43.2 a row
    // with cells twice as high as wide, but at 204 x 98 dpi only about 20.8 a row. An unknown
    // resolution counts as square.
    const double aspect = page.xres > 0 && page.yres > 0 ? page.yres / page.xres : 1.0;
    return shownWidth / std::max(1, screen.columns) * screen.cellAspect * aspect;
}

// The zoom comes first because the size of the shown part, and so the furthest corner, depends on
// it.
ViewState clamped(ViewState view, const PageShape& page, const Screen& screen) {
    view.zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);
    const Region r = shownRegion(page, screen, {view.page, view.zoom, 0, 0});
    view.x = std::clamp(view.x, 0, std::max(0, page.width - r.width));
    view.y = std::clamp(view.y, 0, std::max(0, page.height - r.height));
    return view;
}

}  // namespace

ViewKey decodeKey(std::string_view bytes, std::size_t& used) {
    used = 0;
    if (bytes.empty()) return ViewKey::None;
    struct Sequence {
        std::string_view bytes;
        ViewKey key;
    };
    // Cursor keys arrive as ESC [ or, in application cursor mode, as ESC O. No entry is the
    // beginning of another, so their order does not matter.
    static constexpr Sequence sequences[] = {
        {"\033[A", ViewKey::Up},        {"\033OA", ViewKey::Up},    {"\033[B", ViewKey::Down},
        {"\033OB", ViewKey::Down},      {"\033[C", ViewKey::Right}, {"\033OC", ViewKey::Right},
        {"\033[D", ViewKey::Left},      {"\033OD", ViewKey::Left},  {"\033[5~", ViewKey::PageUp},
        {"\033[6~", ViewKey::PageDown}, {"\033[H", ViewKey::Home},  {"\033OH", ViewKey::Home},
        {"\033[1~", ViewKey::Home},     {"\033[7~", ViewKey::Home}, {"\033[F", ViewKey::End},
        {"\033OF", ViewKey::End},       {"\033[4~", ViewKey::End},  {"\033[8~", ViewKey::End},
    };
    for (const Sequence& s : sequences) {
        if (starts(bytes, s.bytes)) {
            used = s.bytes.size();
            return s.key;
        }
    }
    if (bytes[0] == '\033') {
        // Another sequence is passed over whole; Esc alone leaves.
        if (bytes.size() >= 2 && (bytes[1] == '[' || bytes[1] == 'O')) {
            // Parameters run up to a final byte from 0x40 to 0x7e: Ctrl-Right, ESC [1;5C, is
            // passed over as six bytes. Without a final byte, everything there is taken.
            std::size_t end = 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
            used = std::min(bytes.size(), end + 1);
            return ViewKey::None;
        }
        used = 1;
        return ViewKey::Quit;
    }
    // An unknown byte is used up as well, so a caller looping over the input gets ahead.
    used = 1;
    switch (bytes[0]) {
    case '+':
    case '=':
        return ViewKey::ZoomIn;
    case '-':
    case '_':
        return ViewKey::ZoomOut;
    case 'n':
    case 'N':
        return ViewKey::NextPage;
    case 'p':
    case 'P':
        return ViewKey::PreviousPage;
    case ' ':
        return ViewKey::PageDown;
    case 'b':
    case 'B':
        return ViewKey::PageUp;
    case 'q':
    case 'Q':
    case '\r':
    case '\n':
        return ViewKey::Quit;
    default:
        break;
    }
    return ViewKey::None;
}

// The id 31 is the one graphicsFromReplies looks for; a=q only asks and displays nothing.
std::string graphicsQuery() { return "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c"; }

// The closing c is looked for only after the start of the DA1 answer, so a c in an earlier reply
// does not count.
bool graphicsAnswered(std::string_view replies) {
    const auto at = replies.find("\033[?");
    return at != std::string_view::npos && replies.find('c', at) != std::string_view::npos;
}

Graphics graphicsFromReplies(std::string_view replies) {
    const auto da = replies.find("\033[?");
    const auto kitty = replies.find("\033_Gi=31;OK");
    if (kitty != std::string_view::npos && (da == std::string_view::npos || kitty < da)) return Graphics::Kitty;
    if (da == std::string_view::npos) return Graphics::Symbols;
    const auto end = replies.find('c', da);
    if (end == std::string_view::npos) return Graphics::Symbols;
    // Attributes are compared whole: "62;4;6" names sixel, "64" does not.
    const std::string_view params = replies.substr(da + 3, end - da - 3);
    std::size_t start = 0;
    // After a trailing semicolon start equals the size, which substr still accepts; the last
    // attribute ends the loop.
    while (start <= params.size()) {
        const auto semi = params.find(';', start);
        const std::string_view one = params.substr(start, semi == std::string_view::npos ? params.npos : semi - start);
        if (one == "4") return Graphics::Sixel;
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return Graphics::Symbols;
}

const char* chafaFormat(Graphics graphics) {
    switch (graphics) {
    case Graphics::Sixel:
        return "sixels";
    case Graphics::Kitty:
        return "kitty";
    case Graphics::Symbols:
        break;
    }
    return "symbols";
}

Region shownRegion(const PageShape& page, const Screen& screen, const ViewState& view) {
    Region r;
    const int zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);
    // At zoom 2 a page of 1728 x 2200 square pixels shows 864 across; on 80 x 24 cells twice as
    // high as wide that is 21.6 pixels a row, so 518 down.
    r.width = std::max(1, page.width / zoom);
    const double perRow = pixelsPerRow(page, screen, r.width);
    r.height =
        std::clamp(static_cast<int>(std::lround(perRow * std::max(1, screen.rows))), 1, std::max(1, page.height));
    r.x = std::clamp(view.x, 0, std::max(0, page.width - r.width));
    r.y = std::clamp(view.y, 0, std::max(0, page.height - r.height));
    return r;
}

// The view is clamped before the key is applied, so steps start from what is really shown, and
// again afterwards against the page it ends on. The cases may therefore run past an edge.
ViewState moveView(const ViewState& view, ViewKey key, int pages, const PageShape& page, const Screen& screen,
                   const PageShape& previousPage, const PageShape& nextPage) {
    ViewState next = clamped(view, page, screen);
    const Region r = shownRegion(page, screen, next);
    const int bottom = std::max(0, page.height - r.height);
    // The tenth left over repeats on the next screen: a part 518 pixels high moves by 467.
    const int stride = std::max(1, r.height - r.height / 10);
    switch (key) {
    case ViewKey::Up:
        next.y -= std::max(1, r.height / 4);
        break;
    case ViewKey::Down:
        next.y += std::max(1, r.height / 4);
        break;
    case ViewKey::Left:
        next.x -= std::max(1, r.width / 4);
        break;
    case ViewKey::Right:
        next.x += std::max(1, r.width / 4);
        break;
    case ViewKey::PageUp:
        // The page turns only when its top is already shown; a PgUp that merely reaches the top
        // stops there, and PgDn does the same at the bottom.
        if (next.y == 0 && next.page > 0) {
            next.page -= 1;
            next.y = previousPage.height;  // its bottom, once clamped
            return clamped(next, previousPage, screen);
        }
        next.y -= stride;
        break;
    case ViewKey::PageDown:
        if (next.y >= bottom && next.page + 1 < pages) {
            next.page += 1;
            next.y = 0;
            return clamped(next, nextPage, screen);
        }
        next.y += stride;
        break;
    case ViewKey::Home:
        next.y = 0;
        next.x = 0;
        break;
    case ViewKey::End:
        // Past the end on purpose; the final clamp brings it back to the lowest position, and x
        // stays.
        next.y = page.height;
        break;
    case ViewKey::ZoomIn:
    case ViewKey::ZoomOut: {
        const int zoom = std::clamp(next.zoom + (key == ViewKey::ZoomIn ? 1 : -1), kMinZoom, kMaxZoom);
        // At either zoom limit the view stays put instead of being centred again.
        if (zoom == next.zoom) break;
        const double middleX = r.x + r.width / 2.0;
        const double middleY = r.y + r.height / 2.0;
        next.zoom = zoom;
        // Only the new size is needed here; the middle comes from the old region. With x 400 and
        // width 864 the middle is 832, so a new width of 576 starts at 544.
        const Region z = shownRegion(page, screen, {next.page, zoom, 0, 0});
        next.x = static_cast<int>(std::lround(middleX - z.width / 2.0));
        next.y = static_cast<int>(std::lround(middleY - z.height / 2.0));
        break;
    }
    // Turning a page keeps x and the zoom, so a reader stays in the same column, as far as the new
    // page is wide enough.
    case ViewKey::NextPage:
        if (next.page + 1 < pages) {
            next.page += 1;
            next.y = 0;
            return clamped(next, nextPage, screen);
        }
        break;
    case ViewKey::PreviousPage:
        if (next.page > 0) {
            next.page -= 1;
            next.y = 0;
            return clamped(next, previousPage, screen);
        }
        break;
    case ViewKey::None:
    case ViewKey::Quit:
        break;
    }
    return clamped(next, page, screen);
}

int brailleStartZoom(const PageShape& page, const Screen& screen) {
    const double scale = page.xres > 0 ? page.xres / 204.0 : 1.0;
    // A cell is two dots wide: 80 columns at 204 dpi cover 160 x 3.6 = 576 pixels, so a page of
    // 1728 starts at zoom 3, and with 120 columns at 2.
    const double dots = 2.0 * std::max(1, screen.columns) * kReadableDotPixels * scale;
    // The small subtraction keeps a rounding error in an exact quotient from raising the zoom by
    // one.
    const int zoom = static_cast<int>(std::ceil(page.width / dots - 1e-9));
    return std::clamp(zoom, kStartZoom, kMaxZoom);
}

std::vector<std::string> brailleRows(const GrayImage& page, const Region& region, int columns, int rows) {
    std::vector<std::string> lines(static_cast<std::size_t>(std::max(0, rows)));
    if (page.width <= 0 || page.height <= 0 || columns <= 0 || rows <= 0) return lines;
    // The region is pulled inside the page, so the pixel reads below stay within it.
    const int x0 = std::clamp(region.x, 0, page.width - 1);
    const int y0 = std::clamp(region.y, 0, page.height - 1);
    const int w = std::clamp(region.width, 1, page.width - x0);
    const int h = std::clamp(region.height, 1, page.height - y0);
    // Ink counted over the region once; each dot's share is then four reads.
    const auto stride = static_cast<std::size_t>(w) + 1;
    // Entry (y, x) holds the ink in the first y rows and x columns of the region. The extra row
    // and column of zeros spare the dots at the top and left a special case.
    std::vector<std::uint32_t> inked(stride * (static_cast<std::size_t>(h) + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::uint32_t run = 0;
        for (int x = 0; x < w; ++x) {
            // Values under 128 are dark and count as ink; run is this row's ink so far, added to
            // the total of the rows above.
            run += page.at(x0 + x, y0 + y) < 128 ? 1U : 0U;
            inked[(static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1] =
                inked[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) + 1] + run;
        }
    }
    const int dotsAcross = columns * 2;
    const int dotsDown = rows * 4;
    // The edges of dot d: at least one pixel wide, when zoomed past them.
    const auto edge = [](int d, int dots, int pixels) {
        // Multiplying before dividing spreads the remainder: 576 pixels over 160 dots give edges
        // 0, 3, 7, 10, 14, 18.
        return static_cast<int>(static_cast<long>(d) * pixels / dots);
    };
    std::vector<int> left(static_cast<std::size_t>(dotsAcross) + 1);
    for (int d = 0; d <= dotsAcross; ++d) left[static_cast<std::size_t>(d)] = edge(d, dotsAcross, w);
    const auto isInk = [&](int dx, int dy) {
        const int xa = left[static_cast<std::size_t>(dx)];
        const int xb = std::max(xa + 1, left[static_cast<std::size_t>(dx) + 1]);
        const int ya = edge(dy, dotsDown, h);
        const int yb = std::max(ya + 1, edge(dy + 1, dotsDown, h));
        const auto at = [&](int x, int y) {
            return inked[static_cast<std::size_t>(std::min(y, h)) * stride + static_cast<std::size_t>(std::min(x, w))];
        };
        // The whole corner less the parts left and above, with their overlap added back. A passing
        // negative value wraps in unsigned arithmetic and comes out right.
        const std::uint32_t ink = at(xb, yb) - at(xa, yb) - at(xb, ya) + at(xa, ya);
        const long area = static_cast<long>(std::min(xb, w) - xa) * (std::min(yb, h) - ya);
        // A dot over 3 x 4 pixels needs 3 of its 12 inked.
        return area > 0 && static_cast<long>(ink) * 4 >= area;
    };
    // Braille's dot numbering: the left column 1 2 3 7, the right 4 5 6 8.
    static constexpr int kBit[4][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 7}};
    for (int row = 0; row < rows; ++row) {
        std::string& line = lines[static_cast<std::size_t>(row)];
        std::size_t kept = 0;
        for (int column = 0; column < columns; ++column) {
            unsigned bits = 0;
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    if (isInk(column * 2 + dx, row * 4 + dy)) bits |= 1U << kBit[dy][dx];
                }
            }
            // A plain space, not the empty braille character, because brailleScreen looks for runs
            // of spaces.
            if (bits == 0) {
                line += ' ';
                continue;
            }
            // The character U+2800 + bits in UTF-8: bits 0xC1 give U+28C1, the bytes E2 A3 81.
            line += static_cast<char>(0xE2);
            line += static_cast<char>(0xA0 | (bits >> 6));
            line += static_cast<char>(0x80 | (bits & 0x3F));
            kept = line.size();
        }
        // Cuts the blanks after the last cell with ink; a row without ink becomes empty.
        line.resize(kept);
    }
    return lines;
}

std::string brailleScreen(const std::vector<std::string>& rows) {
    std::string out = "\033[H";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Line ends stand only between rows, since one after the last could scroll the screen.
        if (i > 0) out += "\r\n";
        out += "\033[2K";
        const std::string& line = rows[i];
        for (std::size_t at = 0; at < line.size();) {
            std::size_t blanks = 0;
            while (at + blanks < line.size() && line[at + blanks] == ' ') ++blanks;
            // The cursor move takes at least four bytes, so shorter runs are cheaper as spaces.
            // The cells skipped are blank already because the line was cleared.
            if (blanks >= 5) {
                out += "\033[" + std::to_string(blanks) + "C";
            } else {
                out.append(blanks, ' ');
            }
            at += blanks;
            // Searching for a space cannot split a braille character, as no byte of one equals a
            // space.
            const std::size_t next = line.find(' ', at);
            const std::size_t end = next == std::string::npos ? line.size() : next;
            out.append(line, at, end - at);
            at = end;
        }
    }
    return out;
}

std::string statusLine(const ViewState& view, int pages, const PageShape& page, const Screen& screen) {
    const Region r = shownRegion(page, screen, view);
    // Measured at the bottom of the shown part: y 518 and height 518 of 2200 read 47%, and the
    // page's end reads 100%.
    const int percent = page.height > 0 ? (r.y + r.height) * 100 / page.height : 100;
    const std::string where = "Page " + std::to_string(view.page + 1) + " of " + std::to_string(pages) + ", " +
                              std::to_string(std::min(100, percent)) + "%, zoom " + std::to_string(view.zoom) + "x";
    const std::vector<std::string> helps = {
        "  arrows PgUp PgDn move, + - zoom, N P page, Q returns",
        "  arrows PgUp PgDn, + -, N P, Q returns",
        "  Q returns",
    };
    // Ordered from longest to shortest, so the first help that fits tells the most; the text is
    // ASCII, so bytes are columns.
    for (const std::string& help : helps) {
        if (where.size() + help.size() <= static_cast<std::size_t>(std::max(0, screen.columns))) return where + help;
    }
    return where.substr(0, static_cast<std::size_t>(std::max(0, screen.columns)));
}

}  // namespace vestral::fax
