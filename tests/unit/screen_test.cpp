/*
 * Exercises the 25 by 80 character screen model by placing the cursor, printing, and reading back
 * cells, attributes and cursor. Rows and columns count from 1, and column 81 stands for a full row
 * whose wrap is still to come. Rows 1 to 24 scroll as one text window while row 25 keeps its text,
 * so several tests put a marker text in row 1 to show whether a scroll took place.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include "common/box_chars.hpp"
#include "common/error.hpp"
#include "support/fake_terminal.hpp"

using namespace vestral;
using vestral::test::rowText;

TEST(ScreenTest, BottomRowFrameFillsRow25WithoutScrolling) {
    Screen s;
    s.place(1, 1);
    s.print("top");
    s.place(25, 1);
    s.print(box::frameLine(box::kBottomLeft, box::kBottomRight));
    EXPECT_EQ(s.cell(25, 1).code, 200);
    EXPECT_EQ(s.cell(25, 80).code, 188);
    EXPECT_EQ(rowText(s, 1).substr(0, 3), "top");
    EXPECT_EQ(s.cursorRow(), 25);
    // The wrap waits for the next character, so filling the last cell of the screen scrolls
    // nothing.
    EXPECT_EQ(s.cursorColumn(), 81);
}

TEST(ScreenTest, TeeLineRunsOnFromColumn80ToNextRow) {
    Screen s;
    s.place(2, 80);
    s.print(std::string(1, box::kVertical));
    EXPECT_EQ(s.cursorColumn(), 81);
    s.print(box::frameLine(box::kLeftTee, box::kRightTee));
    EXPECT_EQ(s.cell(2, 80).code, 186);
    EXPECT_EQ(s.cell(3, 1).code, 204);
    EXPECT_EQ(s.cell(3, 2).code, 205);
    EXPECT_EQ(s.cell(3, 80).code, 185);
    EXPECT_EQ(s.cursorRow(), 3);
}

TEST(ScreenTest, LineEndScrollsOnlyFromRows24And25) {
    Screen s;
    s.place(1, 1);
    s.print("first");
    s.place(25, 1);
    s.print("bottom");
    s.place(23, 5);
    // Row 24 is still below the cursor inside the window, so it only moves down.
    s.lineEnd();
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_EQ(rowText(s, 1).substr(0, 5), "first");

    s.lineEnd();  // from row 24: scroll
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(rowText(s, 1).substr(0, 5), "     ");
    EXPECT_EQ(rowText(s, 25).substr(0, 6), "bottom");

    s.place(25, 10);
    s.place(2, 1);
    // The next scroll lifts this text to row 1, where the check looks for it.
    s.print("second");
    s.place(25, 10);
    s.lineEnd();  // from row 25: scroll, stand on row 24, row 25 kept
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(rowText(s, 1).substr(0, 6), "second");
    EXPECT_EQ(rowText(s, 25).substr(0, 6), "bottom");
}

TEST(ScreenTest, FitRuleStartsANewLineForATextThatDoesNotFit) {
    Screen s;
    s.place(1, 1);
    s.print("row one");
    s.place(24, 79);
    // From column 79 these 25 characters would end at column 103, past 80, so the whole text moves
    // to a new line.
    s.print(std::string(25, 'x'));
    // One scroll, then the text from column 1 of row 24.
    EXPECT_EQ(rowText(s, 24).substr(0, 26), std::string(25, 'x') + " ");
    EXPECT_EQ(rowText(s, 1).substr(0, 7), "       ");
    EXPECT_EQ(s.cursorColumn(), 26);
    s.place(24, 79);
    s.print(std::string(25, 'y'), true);  // and the line end scrolls again
    EXPECT_EQ(s.cursorRow(), 24);
    // The y text's own scroll lifts the x row from 24 to 23; the line end lifts it to 22, with the
    // y row behind it on 23.
    EXPECT_EQ(rowText(s, 22).substr(0, 3), "xxx");
    EXPECT_EQ(rowText(s, 23).substr(0, 3), "yyy");
}

TEST(ScreenTest, FitRuleIgnoresColumnOneAndEmptyTexts) {
    Screen s;
    s.place(5, 1);
    // At column 1 a long text runs on: 80 characters fill row 5 and 20 stand on row 6, leaving
    // column 21.
    s.print(std::string(100, 'a'));
    EXPECT_EQ(s.cursorRow(), 6);
    EXPECT_EQ(s.cursorColumn(), 21);
    s.place(5, 81 - 1);
    s.print("");  // never moves
    EXPECT_EQ(s.cursorRow(), 5);
    s.print("", true);
    EXPECT_EQ(s.cursorRow(), 6);
    EXPECT_EQ(s.cursorColumn(), 1);
}

TEST(ScreenTest, NumberFormat) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, " 1 "}, {9, " 9 "},  {10, " 10 "}, {99, " 99 "},        {100, " 100 "},     {200, " 200 "},
        {0, " 0 "}, {-1, "-1 "}, {-5, "-5 "},  {-32768, "-32768 "}, {32767, " 32767 "},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatNumber(value), text) << value;
}

TEST(ScreenTest, SetColorMapping) {
    Screen s;
    // Value 16 becomes attribute bit 128 and the low four bits stay: 31 is 16 + 15, which gives
    // 128 + 15 = 143.
    const std::pair<int, int> cases[] = {{7, 7}, {15, 15}, {31, 143}, {16, 128}, {0, 0}};
    for (const auto& [value, attr] : cases) {
        s.setColor(value);
        EXPECT_EQ(s.color(), attr) << value;
    }
    s.setColor(31);
    s.clear();
    EXPECT_EQ(s.cell(10, 10).attr, 143);
    EXPECT_EQ(s.cell(10, 10).code, ' ');
}

TEST(ScreenTest, RangeErrorsAreErrorFiveAndChangeNothing) {
    Screen s;
    s.place(3, 4);
    const std::pair<int, int> badPlaces[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}};
    for (const auto& [r, c] : badPlaces) {
        try {
            s.place(r, c);
            ADD_FAILURE() << r << "," << c;
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
    EXPECT_EQ(s.cursorRow(), 3);
    EXPECT_EQ(s.cursorColumn(), 4);
    s.setColor(15);
    for (int bad : {-1, 32, 100}) {
        EXPECT_THROW(s.setColor(bad), RunTimeError);
    }
    EXPECT_EQ(s.color(), 15);
}

TEST(ScreenTest, ControlCodesOccupyTheirCellAndShowBlank) {
    Screen s;
    s.place(4, 10);
    // Ten characters from column 10 leave the cursor at 20. Codes 7, 9, 10 and 13 read as blanks,
    // while 27 has a glyph, so the sequence behind it is plain text.
    s.print(std::string("a\x07\x09\x0a\x0d\x1b[2Jb"));
    EXPECT_EQ(s.cursorRow(), 4);
    EXPECT_EQ(s.cursorColumn(), 20);
    EXPECT_EQ(s.cell(4, 11).code, 7);
    EXPECT_EQ(vestral::test::textAt(s, 4, 10, 10), "a    ←[2Jb");
}
