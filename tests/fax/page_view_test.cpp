#include "fax/documents/page_view.hpp"

#include <gtest/gtest.h>

#include "fax/documents/image_pages.hpp"

namespace vestral::fax {
namespace {

// A fax page at fine resolution, and a terminal of 80 x 25 (24 rows for the
// picture) whose cells are twice as tall as wide.
const PageShape kFine{1728, 2156, 204, 196};
const PageShape kNormal{1728, 1078, 204, 98};
const Screen kTerminal{80, 24, 2.0};

TEST(PageView, KeysFromWhatTheTerminalSends) {
    struct Case {
        std::string bytes;
        ViewKey key;
        std::size_t used;
    };
    const Case cases[] = {
        {"\033[A", ViewKey::Up, 3},
        {"\033OA", ViewKey::Up, 3},
        {"\033[B", ViewKey::Down, 3},
        {"\033[C", ViewKey::Right, 3},
        {"\033[D", ViewKey::Left, 3},
        {"\033OD", ViewKey::Left, 3},
        {"\033[5~", ViewKey::PageUp, 4},
        {"\033[6~", ViewKey::PageDown, 4},
        {"\033[H", ViewKey::Home, 3},
        {"\033[1~", ViewKey::Home, 4},
        {"\033[F", ViewKey::End, 3},
        {"\033[4~", ViewKey::End, 4},
        {"+", ViewKey::ZoomIn, 1},
        {"=", ViewKey::ZoomIn, 1},
        {"-", ViewKey::ZoomOut, 1},
        {"n", ViewKey::NextPage, 1},
        {"P", ViewKey::PreviousPage, 1},
        {" ", ViewKey::PageDown, 1},
        {"q", ViewKey::Quit, 1},
        {"Q", ViewKey::Quit, 1},
        {"\033", ViewKey::Quit, 1},
        {"\r", ViewKey::Quit, 1},
        {"x", ViewKey::None, 1},
        // A key this reader does not know is passed over whole (F5).
        {"\033[15~", ViewKey::None, 5},
        // Two keys in one read: the first, and how far it went.
        {"\033[B\033[B", ViewKey::Down, 3},
        {"", ViewKey::None, 0},
    };
    for (const Case& c : cases) {
        std::size_t used = 99;
        EXPECT_EQ(decodeKey(c.bytes, used), c.key) << c.bytes.substr(1);
        EXPECT_EQ(used, c.used) << c.bytes.substr(1);
    }
}

TEST(PageView, GraphicsFromTheTerminalsAnswers) {
    struct Case {
        std::string replies;
        Graphics graphics;
        bool answered;
    };
    const Case cases[] = {
        // kitty: its graphics answer before the device attributes.
        {"\033_Gi=31;OK\033\\\033[?62;c", Graphics::Kitty, true},
        // xterm -ti vt340, foot, mlterm: attribute 4 is sixel.
        {"\033[?63;1;2;4;6;9;15;22c", Graphics::Sixel, true},
        {"\033[?4;6c", Graphics::Sixel, true},
        // tmux, plain xterm, the Linux console: characters.
        {"\033[?1;2c", Graphics::Symbols, true},
        {"\033[?62;22;44c", Graphics::Symbols, true},
        // A kitty error is no kitty graphics.
        {"\033_Gi=31;ENOTSUPPORTED\033\\\033[?62;c", Graphics::Symbols, true},
        // Nothing yet, or half an answer.
        {"", Graphics::Symbols, false},
        {"\033[?62;4", Graphics::Symbols, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphicsFromReplies(c.replies), c.graphics) << c.replies.substr(1);
        EXPECT_EQ(graphicsAnswered(c.replies), c.answered) << c.replies.substr(1);
    }
    EXPECT_STREQ(chafaFormat(Graphics::Kitty), "kitty");
    EXPECT_STREQ(chafaFormat(Graphics::Sixel), "sixels");
    EXPECT_STREQ(chafaFormat(Graphics::Symbols), "symbols");
    // The kitty query first, then DA1, which every terminal answers.
    EXPECT_EQ(graphicsQuery().substr(graphicsQuery().size() - 3), "\033[c");
    EXPECT_EQ(graphicsQuery().rfind("\033_G", 0), 0u);
}

TEST(PageView, TheShownPartSpansTheTerminalsWidth) {
    struct Case {
        PageShape page;
        int zoom;
        int width;
        int height;
    };
    const Case cases[] = {
        // The whole width: 21.6 dots a column, 41.5 fine rows a cell row.
        {kFine, 1, 1728, 996},
        {kFine, 2, 864, 498},
        {kFine, 4, 432, 249},
        // Normal resolution: half the rows for the same part of the paper.
        {kNormal, 2, 864, 249},
    };
    for (const Case& c : cases) {
        const Region r = shownRegion(c.page, kTerminal, {0, c.zoom, 0, 0});
        EXPECT_EQ(r.width, c.width) << c.zoom;
        EXPECT_EQ(r.height, c.height) << c.zoom;
    }
    // Never past the page's edges.
    const Region corner = shownRegion(kFine, kTerminal, {0, 2, 5000, 5000});
    EXPECT_EQ(corner.x, 1728 - 864);
    EXPECT_EQ(corner.y, 2156 - 498);
}

TEST(PageView, KeysMoveTheViewAcrossTheFax) {
    struct Case {
        ViewState from;
        ViewKey key;
        ViewState to;
    };
    const Case cases[] = {
        // Cursor keys: a quarter of the shown part (864 x 498 at zoom 2).
        {{0, 2, 0, 0}, ViewKey::Down, {0, 2, 0, 124}},
        {{0, 2, 0, 124}, ViewKey::Up, {0, 2, 0, 0}},
        {{0, 2, 0, 0}, ViewKey::Up, {0, 2, 0, 0}},
        {{0, 2, 0, 0}, ViewKey::Right, {0, 2, 216, 0}},
        {{0, 2, 800, 0}, ViewKey::Right, {0, 2, 864, 0}},
        {{0, 2, 100, 0}, ViewKey::Left, {0, 2, 0, 0}},
        // PgDn: all of it but a tenth; at the bottom, the next page's top.
        {{0, 2, 0, 0}, ViewKey::PageDown, {0, 2, 0, 449}},
        {{0, 2, 0, 1500}, ViewKey::PageDown, {0, 2, 0, 1658}},
        {{0, 2, 100, 1658}, ViewKey::PageDown, {1, 2, 100, 0}},
        // PgUp at the top: the previous page's bottom.
        {{1, 2, 0, 0}, ViewKey::PageUp, {0, 2, 0, 1658}},
        {{0, 2, 0, 600}, ViewKey::PageUp, {0, 2, 0, 151}},
        // The last page's bottom and the first one's top stay where they are.
        {{2, 2, 0, 1658}, ViewKey::PageDown, {2, 2, 0, 1658}},
        {{0, 2, 0, 0}, ViewKey::PageUp, {0, 2, 0, 0}},
        {{0, 2, 300, 900}, ViewKey::Home, {0, 2, 0, 0}},
        {{0, 2, 300, 0}, ViewKey::End, {0, 2, 300, 1658}},
        // Zoom about the middle of what is shown.
        {{0, 2, 0, 0}, ViewKey::ZoomIn, {0, 3, 144, 83}},
        {{0, 2, 864, 1658}, ViewKey::ZoomOut, {0, 1, 0, 1160}},
        {{0, kMaxZoom, 0, 0}, ViewKey::ZoomIn, {0, kMaxZoom, 0, 0}},
        {{0, kMinZoom, 0, 0}, ViewKey::ZoomOut, {0, kMinZoom, 0, 0}},
        // N and P: the top of the next or previous page, the column kept.
        {{0, 2, 400, 900}, ViewKey::NextPage, {1, 2, 400, 0}},
        {{1, 2, 400, 900}, ViewKey::PreviousPage, {0, 2, 400, 0}},
        {{2, 2, 0, 900}, ViewKey::NextPage, {2, 2, 0, 900}},
    };
    for (const Case& c : cases) {
        const ViewState to = moveView(c.from, c.key, 3, kFine, kTerminal, kFine, kFine);
        EXPECT_EQ(to.page, c.to.page) << static_cast<int>(c.key) << " from y " << c.from.y;
        EXPECT_EQ(to.zoom, c.to.zoom) << static_cast<int>(c.key) << " from y " << c.from.y;
        EXPECT_EQ(to.x, c.to.x) << static_cast<int>(c.key) << " from y " << c.from.y;
        EXPECT_EQ(to.y, c.to.y) << static_cast<int>(c.key) << " from y " << c.from.y;
    }
    // Onto a shorter page: its own bottom.
    const ViewState up = moveView({1, 2, 0, 0}, ViewKey::PageUp, 2, kFine, kTerminal, kNormal, kFine);
    EXPECT_EQ(up.page, 0);
    EXPECT_EQ(up.y, 1078 - 249);
}

TEST(PageView, TheStatusLineSaysWhereAndFitsTheWidth) {
    EXPECT_EQ(statusLine({0, 2, 0, 0}, 3, kFine, kTerminal),
              "Page 1 of 3, 23%, zoom 2x  arrows PgUp PgDn move, + - zoom, N P page, Q returns");
    EXPECT_EQ(statusLine({2, 1, 0, 5000}, 3, kFine, {40, 24, 2.0}), "Page 3 of 3, 100%, zoom 1x  Q returns");
    // Fewer columns show a taller part: 604 of 2156 rows.
    EXPECT_EQ(statusLine({0, 2, 0, 0}, 1, kFine, {66, 24, 2.0}),
              "Page 1 of 1, 28%, zoom 2x  arrows PgUp PgDn, + -, N P, Q returns");
    for (int columns : {10, 30, 50, 80, 132}) {
        EXPECT_LE(statusLine({0, 2, 0, 0}, 12, kFine, {columns, 24, 2.0}).size(), static_cast<std::size_t>(columns));
    }
}

// A white page of `width` x `height` with the listed pixels black.
GrayImage pageWith(int width, int height, const std::vector<std::pair<int, int>>& black) {
    GrayImage page;
    page.width = width;
    page.height = height;
    page.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    for (const auto& [x, y] : black) page.pixels[static_cast<std::size_t>(y * width + x)] = 0;
    return page;
}

TEST(PageView, BrailleDotsFollowTheInk) {
    // One pixel a dot: cells of 2 x 4 pixels.
    const GrayImage dots = pageWith(4, 4, {{0, 0}, {1, 1}, {0, 3}, {3, 2}});
    // Dots 1 (top left), 5 (second right), 7 (bottom left): U+2851; the
    // second cell has dot 6 (third right) alone: U+2820.
    EXPECT_EQ(brailleRows(dots, {0, 0, 4, 4}, 2, 1), std::vector<std::string>{"\u2851\u2820"});
    // A dot of 4 x 4 pixels is ink from 4 of them, a quarter; 3 are paper.
    const GrayImage quarter = pageWith(8, 16, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    EXPECT_EQ(brailleRows(quarter, {0, 0, 8, 16}, 1, 1), std::vector<std::string>{"\u2801"});
    // Blank cells are blanks, and none end a row.
    const GrayImage right = pageWith(6, 4, {{4, 0}});
    EXPECT_EQ(brailleRows(right, {0, 0, 6, 4}, 3, 1), std::vector<std::string>{"  \u2801"});
    EXPECT_EQ(brailleRows(pageWith(6, 4, {{0, 0}}), {0, 0, 6, 4}, 3, 1), std::vector<std::string>{"\u2801"});
    // Zoomed past the pixels, one pixel inks every dot it lies under.
    EXPECT_EQ(brailleRows(pageWith(2, 2, {{0, 0}}), {0, 0, 1, 1}, 1, 1), std::vector<std::string>{"\u28ff"});
}

TEST(PageView, ABrailleScreenClearsEachRowAndSkipsLongBlanks) {
    EXPECT_EQ(brailleScreen({"a  b", "", "      c"}), "\033[H\033[2Ka  b\r\n\033[2K\r\n\033[2K\033[6Cc");
}

TEST(PageView, BrailleStartsWhereTwelvePointPrintIsLegible) {
    // 1728 dots across: 3.6 a braille dot at 3x on 80 columns (2 dots a
    // cell), at 2x from 120 columns, and never beyond the highest zoom.
    EXPECT_EQ(brailleStartZoom(kFine, kTerminal), 3);
    EXPECT_EQ(brailleStartZoom(kFine, {120, 40, 2.0}), 2);
    EXPECT_EQ(brailleStartZoom(kFine, {200, 60, 2.0}), kStartZoom);
    EXPECT_EQ(brailleStartZoom(kFine, {20, 10, 2.0}), kMaxZoom);
    // A page of 102 dpi across has half the dots to the inch.
    EXPECT_EQ(brailleStartZoom({864, 1078, 102, 98}, kTerminal), 3);
}

}  // namespace
}  // namespace vestral::fax
