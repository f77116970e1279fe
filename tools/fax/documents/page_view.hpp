// Reading a fax in the terminal: a part of the page drawn at the full width
// of the terminal, moved with the cursor keys and PgUp/PgDn, in the
// terminal's own graphics when it has them (sixel or kitty's), otherwise in
// characters. The pieces here are pure; viewer.cpp draws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

enum class ViewKey {
    None,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    ZoomIn,
    ZoomOut,
    NextPage,
    PreviousPage,
    Quit,
};

// The first key in the bytes a terminal sent; `used` says how many bytes it
// took (at least one when there are any).
ViewKey decodeKey(std::string_view bytes, std::size_t& used);

enum class Graphics { Symbols, Sixel, Kitty };

// Asks for kitty's graphics and then the device attributes (DA1), which
// every terminal answers; the answers come back as keys would.
std::string graphicsQuery();
// Complete once the DA1 answer is in.
bool graphicsAnswered(std::string_view replies);
// Kitty's OK before the DA1 answer, or DA1 naming sixel (attribute 4).
Graphics graphicsFromReplies(std::string_view replies);
// chafa's --format for it.
const char* chafaFormat(Graphics graphics);

inline constexpr int kMinZoom = 1;  // the whole width of the page
inline constexpr int kMaxZoom = 6;
inline constexpr int kStartZoom = 2;

struct PageShape {
    int width = 0;  // pixels
    int height = 0;
    double xres = 0;  // dpi, 0 when unknown
    double yres = 0;
};

struct Screen {
    int columns = 80;
    int rows = 24;            // for the picture, the status line apart
    double cellAspect = 2.0;  // a cell's height over its width
};

// Where the view stands: the page, the zoom (the page's width over the
// shown part's width) and the shown part's top left corner in pixels.
struct ViewState {
    int page = 0;
    int zoom = kStartZoom;
    int x = 0;
    int y = 0;
};

struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The part of the page the screen shows at this zoom, inside the page.
Region shownRegion(const PageShape& page, const Screen& screen, const ViewState& view);

// The view after a key: the cursor keys move by a quarter of the shown
// part, PgUp/PgDn by all of it but a tenth and on to the next or previous
// page at an end, Home/End to the page's top or bottom, + and - zoom about
// the middle, N and P turn pages. `pages` is the page count; the shapes of
// the pages before and after count when the view turns to them.
ViewState moveView(const ViewState& view, ViewKey key, int pages, const PageShape& page, const Screen& screen,
                   const PageShape& previousPage, const PageShape& nextPage);

// The first zoom in braille: the least from kStartZoom up at which a dot
// covers no more than kReadableDotPixels of the page's pixels across (of a
// 204 dpi fax), where 12-point print is legible.
inline constexpr double kReadableDotPixels = 3.6;
int brailleStartZoom(const PageShape& page, const Screen& screen);

struct GrayImage;

// The part `region` of a black-and-white page in braille, `columns` x `rows`
// cells of 2 x 4 dots, one text row each: the highest resolution that the
// fonts of nearly every terminal draw, in the terminal's own two colours.
// A dot is ink when a quarter of the pixels under it are, so that thin
// strokes of small print stay. Blank cells are blanks, none at a row's end.
std::vector<std::string> brailleRows(const GrayImage& page, const Region& region, int columns, int rows);

// The rows as a screen from the top left corner: each line cleared, runs of
// blanks skipped with a cursor move.
std::string brailleScreen(const std::vector<std::string>& rows);

// The last line: where the view stands and the keys, at most `columns` wide.
std::string statusLine(const ViewState& view, int pages, const PageShape& page, const Screen& screen);

}  // namespace vestral::fax
