// Prompted input on the fake terminal: the editing keys, the visible cursor,
// the run-on of long answers, "Redo from start" and Ctrl-C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/prompt_input.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// The answer columns hold for a prompt that starts at column 4: 4 + 25 = 29 here and 4 + 24 = 28
// for the number prompt. Changing either text shifts the expected columns in the tests below.
constexpr const char* kTextPrompt = "Enter File Name to View: ";   // 25 characters: answer from column 29
constexpr const char* kNumberPrompt = "Enter Record # to Edit: ";  // 24 characters: answer from column 28

// Every row labelled at column 70, so a scroll shows.
void labelRows(Console& console) {
    // Row 25 is labelled too, so tests can show that it stays put while rows 1 to 24 scroll. The
    // longest label, "row 25", ends at column 75 and cannot wrap. The cursor is left on row 25, so
    // callers place it again before prompting.
    for (int row = 1; row <= 25; ++row) {
        console.placeCursor(row, 70);
        console.printText("row " + std::to_string(row));
    }
}

// Columns 1-69 of a row, trailing blanks removed.
std::string leftPart(const Screen& s, int row) { return trimmed(textAt(s, row, 1, 69)); }

// Screen cells taken by a UTF-8 text.
int cellCount(const std::string& utf8) {
    int n = 0;
    for (char c : utf8) {
        // Bytes of the form 10xxxxxx continue a character and take no cell of their own.
        // "\xc3\xa9t\xce\x98" followed by three blanks is 8 bytes but 6 cells.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

KeyPress ext(std::uint8_t scan) { return KeyPress::extended(scan); }
KeyPress chr(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }

std::vector<KeyPress> typed(const std::string& text) {
    std::vector<KeyPress> keys;
    for (char c : text) keys.push_back(chr(c));
    return keys;
}

// Takes the left side by value, so the shared key lists in a table row are never changed by the
// appending.
std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Chains group from the left and need a list as their first operand, since two single keys have no
// operator here. That is why one case starts with a braced list of two Backspaces.
std::vector<KeyPress> operator+(std::vector<KeyPress> a, KeyPress b) {
    a.push_back(b);
    return a;
}

// One row of the editing table. The answer on the screen and the returned value are kept apart
// because they can differ: blanks at the ends of an unquoted answer show in the cells but are not
// in the value.
struct EditCase {
    const char* name;
    std::vector<KeyPress> keys;  // Enter follows
    // Trailing blanks reach past the answer to prove that cells freed by a deletion are wiped:
    // "ABC" then Backspace must show "AB" and blanks, not a leftover C.
    std::string shown;           // the answer's cells after Enter (blanks matter)
    std::string value;           // what promptText returns
    // Counted from 0 at the answer's first cell, so position 2 means the cursor stands in column
    // 31.
    int position;                // editing position after the keys
    int bells;
};

// Most rows end by typing a letter, which reveals both the position and the mode. In "Left ends
// insert", X goes in before ABC to give XABC, Left returns to position 0 and Y replaces the X:
// YABC. Had insert stayed on, the result would be YXABC.
std::vector<EditCase> editCases() {
    const KeyPress left = ext(key::kLeft), right = ext(key::kRight), home = ext(key::kHome), end = ext(key::kEnd);
    // Backspace and Esc arrive as plain character codes, 8 and 27, while Ins, Del and the movement
    // keys arrive as extended scan codes.
    const KeyPress ins = ext(key::kIns), del = ext(key::kDel), bs = chr('\b'), esc = chr('\x1b');
    const KeyPress ctrlLeft = ext(key::kCtrlLeft), ctrlRight = ext(key::kCtrlRight), ctrlEnd = ext(key::kCtrlEnd);
    // Tab goes to the next multiple of 8. In overwrite mode it blanks what it passes: ABCDEFGHIJ
    // from position 0 leaves eight blanks and IJ, and the value is "IJ". In insert mode at
    // position 1 of ABCD it puts in seven blanks, moving BCD to position 8.
    return {
        {"typing", typed("ABC"), "ABC   ", "ABC", 3, 0},
        {"overwrite", typed("ABC") + left + left + chr('X'), "AXC   ", "AXC", 2, 0},
        {"insert", typed("ABC") + left + left + ins + chr('X'), "AXBC  ", "AXBC", 2, 0},
        {"insert at start", typed("ABC") + home + ins + typed("XY"), "XYABC ", "XYABC", 2, 0},
        {"Ins twice is overwrite", typed("ABC") + home + ins + ins + chr('X'), "XBC   ", "XBC", 1, 0},
        {"Backspace at end", typed("ABC") + bs, "AB    ", "AB", 2, 0},
        {"Backspace inside", typed("ABC") + left + bs, "AC    ", "AC", 1, 0},
        {"Backspace at start deletes at position", typed("ABC") + home + bs, "BC    ", "BC", 0, 0},
        {"Backspace on empty", std::vector<KeyPress>{bs, bs} + typed("A"), "A     ", "A", 1, 0},
        {"Del", typed("ABC") + home + del, "BC    ", "BC", 0, 0},
        {"Del at end", typed("ABC") + del, "ABC   ", "ABC", 3, 0},
        {"Del keeps insert on", typed("ABC") + home + ins + del + chr('X'), "XBC   ", "XBC", 1, 0},
        {"Left at start stays", typed("AB") + home + left + chr('X'), "XB    ", "XB", 1, 0},
        {"Right inside", typed("ABC") + home + right + chr('X'), "AXC   ", "AXC", 2, 0},
        {"Right at end adds a blank", typed("AB") + right + chr('C'), "AB C  ", "AB C", 4, 0},
        {"Right at end twice", typed("AB") + right + right, "AB    ", "AB", 4, 0},
        {"Home and End", typed("ABC") + home + end + chr('D'), "ABCD  ", "ABCD", 4, 0},
        {"Ctrl-Left once", typed("ONE TWO THREE") + ctrlLeft + chr('X'), "ONE TWO XHREE", "ONE TWO XHREE", 9, 0},
        {"Ctrl-Left twice", typed("ONE TWO THREE") + ctrlLeft + ctrlLeft + chr('X'), "ONE XWO THREE", "ONE XWO THREE",
         5, 0},
        {"Ctrl-Left from a word's start", typed("ONE  TWO") + ctrlLeft + ctrlLeft + ctrlLeft + chr('X'), "XNE  TWO",
         "XNE  TWO", 1, 0},
        {"Ctrl-Right", typed("ONE  TWO") + home + ctrlRight + chr('X'), "ONE  XWO", "ONE  XWO", 6, 0},
        {"Ctrl-Right past the last word", typed("ONE TWO") + home + ctrlRight + ctrlRight + chr('X'), "ONE TWOX",
         "ONE TWOX", 8, 0},
        {"Ctrl-End", typed("ABCDEF") + left + left + left + ctrlEnd, "ABC      ", "ABC", 3, 0},
        {"Esc", typed("ABCDEF") + left + esc + chr('X'), "X      ", "X", 1, 0},
        {"Left ends insert", typed("ABC") + home + ins + chr('X') + left + chr('Y'), "YABC  ", "YABC", 1, 0},
        {"Right ends insert", typed("ABC") + home + ins + right + chr('X'), "AXC   ", "AXC", 2, 0},
        {"Home ends insert", typed("ABC") + ins + home + chr('X'), "XBC   ", "XBC", 1, 0},
        {"End ends insert", typed("ABC") + home + ins + end + left + chr('X'), "ABX   ", "ABX", 3, 0},
        {"Ctrl-Left ends insert", typed("AB CD") + ins + ctrlLeft + chr('X'), "AB XD", "AB XD", 4, 0},
        {"Ctrl-Right ends insert", typed("AB CD") + home + ins + ctrlRight + chr('X'), "AB XD", "AB XD", 4, 0},
        {"Esc ends insert", typed("AB") + ins + esc + typed("CD") + home + chr('X'), "XD  ", "XD", 1, 0},
        {"Ctrl-End ends insert", typed("ABCD") + left + left + ins + ctrlEnd + home + chr('X'), "XB    ", "XB", 1, 0},
        {"Tab to 8", typed("AB") + chr('\t') + chr('C'), "AB      C ", "AB      C", 9, 0},
        {"Tab from 8 to 16", typed("ABCDEFGH") + chr('\t') + chr('X'), "ABCDEFGH        X ", "ABCDEFGH        X", 17,
         0},
        {"Tab overwrites", typed("ABCDEFGHIJ") + home + chr('\t'), "        IJ", "IJ", 8, 0},
        {"Tab inserts", typed("ABCD") + home + right + ins + chr('\t'), "A       BCD ", "A       BCD", 8, 0},
        {"Up and Down beep", typed("AB") + ext(key::kUp) + ext(key::kDown) + chr('C'), "ABC   ", "ABC", 3, 2},
        {"function keys ignored",
         typed("AB") + ext(key::kF1) + ext(64) + ext(key::kF10) + ext(key::kF11) + ext(key::kF12) + chr('C'), "ABC   ",
         "ABC", 3, 0},
        {"other control keys ignored", typed("A") + chr('\x01') + chr('\x1a') + chr('\n') + chr('B'), "AB    ", "AB", 2,
         0},
        {"code-page characters", typed("\x82t\xe9"), "\xc3\xa9t\xce\x98   ", "\x82t\xe9", 3, 0},
    };
}

TEST(PromptInputTest, EditingKeys) {
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        FakeTerminal t;
        Console console(t);
        // Must come before the prompt, which starts wherever the cursor stands; the columns
        // checked below count from here.
        console.placeCursor(23, 4);
        // The whole script is queued first, because promptText does not return until it has read
        // the Enter that follows.
        for (const KeyPress& k : c.keys) t.press(k);
        t.enter();
        EXPECT_EQ(promptText(console, kTextPrompt), c.value);
        const Screen& s = console.screen();
        EXPECT_EQ(textAt(s, 23, 4, 25), kTextPrompt);
        EXPECT_EQ(textAt(s, 23, 29, cellCount(c.shown)), c.shown) << "the answer's cells";
        EXPECT_EQ(s.cursorRow(), 23);
        // Enter leaves the cursor at the editing position rather than at the end of the answer.
        // After "ABC", Left, Left, X that is position 2, column 31, though the answer ends in
        // column 31 and its end position is column 32.
        EXPECT_EQ(s.cursorColumn(), 29 + c.position);
        EXPECT_EQ(t.bells, c.bells);
        EXPECT_EQ(s.cursorShape(), CursorShape::Hidden);
        // Exactly the scripted keys are used: none is left over, and a further read would have
        // found the script empty.
        EXPECT_TRUE(t.keys.empty());
    }
}

TEST(PromptInputTest, VisibleCursorFollowsTheEditingPositionAndIsTallInInsertMode) {
    FakeTerminal t;
    Console console(t);
    console.placeCursor(23, 4);
    t.type("AB").extended(key::kLeft).extended(key::kIns).type("X").extended(key::kEnd).enter();
    struct Seen {
        int column;
        CursorShape shape;
    };
    // Attached just before the prompt, so the waits hold one screen for each of the seven keys,
    // Enter included, taken before that key is handled.
    WaitRecorder recorder(t);
    EXPECT_EQ(promptText(console, kTextPrompt), "AXB");
    std::vector<Seen> seen;
    for (const Screen& s : recorder.waits) {
        EXPECT_EQ(s.cursorRow(), 23);
        seen.push_back({s.cursorColumn(), s.cursorShape()});
    }
    // Each pair is the cursor before the next key: A, B, Left, Ins, X, End, Enter. Left moves it
    // from 31 back to 30, Ins makes it tall there, X moves it on to 31, and End goes to 32 and
    // restores the normal shape.
    const std::vector<std::pair<int, CursorShape>> expected = {
        {29, CursorShape::Normal}, {30, CursorShape::Normal}, {31, CursorShape::Normal}, {30, CursorShape::Normal},
        {30, CursorShape::Tall},   {31, CursorShape::Tall},   {32, CursorShape::Normal},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].column, expected[i].first) << "wait " << i;
        EXPECT_EQ(seen[i].shape, expected[i].second) << "wait " << i;
    }
    EXPECT_EQ(console.screen().cursorShape(), CursorShape::Hidden);
    // The terminal still holds the screen shown at the wait for Enter, while the console's own
    // screen has already changed.
    EXPECT_EQ(t.shown.cursorShape(), CursorShape::Normal) << "hidden only from the next showing on";
}

// Where a prompt and its answer stand, from where the prompt starts: the
// prompt is never moved, the answer follows it and runs on below, and the
// window scrolls only when the answer leaves row 24. Every row is labelled
// at column 70 first (labelRows), so a scroll shows.
struct Cells {
    int row, column;
    std::string text;
    // Extra words for the failure message.
    const char* note = "";
};

struct PlacementCase {
    const char* name;
    int row, column;  // where the prompt starts
    const char* prompt;
    std::string keys;  // Enter included
    bool integer;      // promptInteger, else promptText
    // Kept as text so that one field serves both prompts; the integer result is converted before
    // the comparison.
    std::string value;
    std::vector<Cells> cells;                  // afterwards
    std::vector<std::pair<int, int>> sameRow;  // a row afterwards, the row before that it shows
    int cursorRow, cursorColumn;
};

// Pairs each row except the changed one with itself, which states that nothing scrolled. For 23
// that gives 24 pairs, row 25 among them.
std::vector<std::pair<int, int>> rowsBut(int changed) {
    std::vector<std::pair<int, int>> rows;
    for (int row = 1; row <= 25; ++row)
        if (row != changed) rows.emplace_back(row, row);
    return rows;
}

std::vector<PlacementCase> placementCases() {
    // Nineteen, because the second Backspace in the run-on case also removes the twentieth a. The
    // c then takes column 80 of row 23 and the d column 1 of row 24, so the value is these
    // nineteen and "cd".
    const std::string as(19, 'a');
    return {
        {"an accepted answer stays on row 23 and scrolls nothing",
         23,
         4,
         kNumberPrompt,
         "12\r",
         true,
         "12",
         {{23, 1, "   Enter Record # to Edit: 12" + std::string(40, ' ')}, {23, 70, "row 23"}},
         rowsBut(23),
         23,
         30},
        // 20 characters fill columns 61-80 after the prompt; the 21st runs on
        // and the window scrolls; "d" takes the cell "b" had: no second scroll.
        {"a run-on from row 24 scrolls once and Backspace does not scroll again",
         24,
         60,
         "?",
         std::string(20, 'a') + "b" + "\b\bcd\r",
         false,
         as + "cd",
         {{23, 60, "?" + as + "c"}, {24, 1, "d  "}},
         {{1, 2}, {22, 23}, {25, 25}},
         24,
         2},
        // 11 characters: columns 70-80.
        {"the prompt is never moved and an answer after a full row starts below",
         22,
         70,
         "Your answer",
         "x\r",
         false,
         "x",
         {{22, 70, "Your answer", "no fit rule for the prompt"}, {23, 1, "x "}},
         {{1, 1}},
         23,
         2},
    };
}

TEST(PromptInputTest, PromptAndAnswerPlacement) {
    for (const PlacementCase& c : placementCases()) {
        SCOPED_TRACE(c.name);
        FakeTerminal t;
        Console console(t);
        labelRows(console);
        // A copy, so the prompt's changes to the console do not reach it.
        const Screen before = console.screen();
        // Has to follow labelRows, which moves the cursor to row 25.
        console.placeCursor(c.row, c.column);
        t.type(c.keys);
        const std::string value =
            c.integer ? std::to_string(promptInteger(console, c.prompt)) : promptText(console, c.prompt);
        EXPECT_EQ(value, c.value);
        const Screen& s = console.screen();
        for (const Cells& cells : c.cells)
            EXPECT_EQ(textAt(s, cells.row, cells.column, cellCount(cells.text)), cells.text)
                << "row " << cells.row << ", column " << cells.column << " " << cells.note;
        // Whole rows are compared, label included, so a row that scrolled once too often or not at
        // all fails on its number.
        for (const auto& [row, rowBefore] : c.sameRow)
            EXPECT_EQ(rowText(s, row), rowText(before, rowBefore)) << "row " << row;
        EXPECT_EQ(s.cursorRow(), c.cursorRow);
        EXPECT_EQ(s.cursorColumn(), c.cursorColumn);
    }
}

TEST(PromptInputTest, EnterAtOnceGivesZeroOrTheEmptyText) {
    FakeTerminal t;
    Console console(t);
    console.placeCursor(23, 4);
    t.enter().enter();
    EXPECT_EQ(promptInteger(console, kNumberPrompt), 0);
    // The first prompt moved the cursor. Without this the second would not start at column 4, and
    // its end would not be column 29.
    console.placeCursor(23, 4);
    EXPECT_EQ(promptText(console, kTextPrompt), "");
    EXPECT_EQ(console.screen().cursorColumn(), 29);
}

struct RedoCase {
    const char* answer;
    // Set when an "Overflow" line is printed ahead of "Redo from start", which costs one more
    // scroll.
    bool overflow;
};

// The messages are printed from row 24 and each line end there scrolls the window. With one
// message the question ends on row 22, "Redo from start" on 23 and the new prompt on 24. With
// "Overflow" as well, the question ends on row 21 and "Overflow" on 22.
TEST(PromptInputTest, RejectedAnswerScrollsAndAsksAgainAtRow24) {
    for (const RedoCase& c : {RedoCase{"12ABC", false}, RedoCase{"1,2", false}, RedoCase{"40000", true}}) {
        SCOPED_TRACE(c.answer);
        FakeTerminal t;
        Console console(t);
        labelRows(console);
        const Screen before = console.screen();
        console.placeCursor(23, 4);
        t.type(c.answer).enter().type("7").enter();
        // One wait for each character and one for Enter. "12ABC" uses waits 0 to 5, so index 6 is
        // the first wait of the second prompt, before the 7 is typed.
        const std::size_t firstWaits = std::string(c.answer).size() + 1;
        WaitRecorder recorder(t);
        EXPECT_EQ(promptInteger(console, kNumberPrompt), 7);
        ASSERT_GT(recorder.waits.size(), firstWaits);
        const Screen atSecondPrompt = recorder.waits[firstWaits];
        const int scrolls = c.overflow ? 2 : 1;
        const Screen& s = atSecondPrompt;
        // Rows above the question: after one scroll rows 1 to 21 show the former 2 to 22, after
        // two scrolls rows 1 to 20 show the former 3 to 22.
        for (int row = 1; row <= 22 - scrolls; ++row) {
            EXPECT_EQ(rowText(s, row), rowText(before, row + scrolls)) << row;
        }
        EXPECT_EQ(leftPart(s, 23 - scrolls), std::string("   Enter Record # to Edit: ") + c.answer);
        EXPECT_EQ(textAt(s, 23 - scrolls, 70, 6), "row 23");
        if (c.overflow) {
            EXPECT_EQ(leftPart(s, 22), "Overflow");
        }
        EXPECT_EQ(leftPart(s, 23), "Redo from start");
        EXPECT_EQ(trimmed(rowText(s, 24)), "Enter Record # to Edit:");
        EXPECT_EQ(rowText(s, 25), rowText(before, 25)) << "row 25 never moves";
        EXPECT_EQ(s.cursorRow(), 24);
        // The repeated prompt starts at column 1, not at the first one's column 4, so its 24
        // characters put the answer at column 25.
        EXPECT_EQ(s.cursorColumn(), 25);
        EXPECT_EQ(s.cursorShape(), CursorShape::Normal);
        EXPECT_EQ(trimmed(rowText(console.screen(), 24)), "Enter Record # to Edit: 7");
        EXPECT_EQ(t.bells, 0);
    }
}

TEST(PromptInputTest, TextRedoThenQuotedAnswer) {
    FakeTerminal t;
    Console console(t);
    console.placeCursor(23, 4);
    // Unquoted, the comma splits the answer into two values where one is asked for. Inside quotes
    // it is part of the text, and the quotes show on the screen but are not returned.
    t.type("A,B").enter().type("\"A,B\"").enter();
    EXPECT_EQ(promptText(console, kTextPrompt), "A,B");
    EXPECT_EQ(trimmed(rowText(console.screen(), 23)), "Redo from start");
    EXPECT_EQ(trimmed(rowText(console.screen(), 24)), "Enter File Name to View: \"A,B\"");
}

TEST(PromptInputTest, A256thCharacterBeepsAndTheAnswerRunsOnWithTheWindow) {
    FakeTerminal t;
    Console console(t);
    labelRows(console);
    const Screen before = console.screen();
    console.placeCursor(23, 4);
    // 53 cells left on row 23, then whole rows: the 135th and the 215th
    // character each scroll the window once.
    t.type(std::string(255, 'x'));
    t.type("y");                                           // refused
    t.extended(key::kHome).extended(key::kIns).type("z");  // refused: insert would grow it
    // End also turns insert off, so the w typed later replaces a character. In insert mode it
    // would be refused like the z.
    t.extended(key::kEnd).extended(key::kRight);           // refused: Right at the end adds a blank
    t.extended(key::kHome).type("w");                      // overwriting is fine
    t.enter();
    EXPECT_EQ(promptText(console, kNumberPrompt), "w" + std::string(254, 'x'));
    EXPECT_EQ(t.bells, 3);
    const Screen& s = console.screen();
    EXPECT_EQ(rowText(s, 18), rowText(before, 20));
    // Two scrolls carry the prompt from row 23 to 21. The 255 characters then lie as 53 on row 21,
    // 80 each on rows 22 and 23, and 42 on row 24.
    EXPECT_EQ(textAt(s, 21, 1, 27), "   Enter Record # to Edit: ");
    EXPECT_EQ(textAt(s, 21, 28, 53), "w" + std::string(52, 'x'));
    EXPECT_EQ(rowText(s, 22), std::string(80, 'x'));
    EXPECT_EQ(rowText(s, 23), std::string(80, 'x'));
    EXPECT_EQ(rowText(s, 24), std::string(42, 'x') + std::string(38, ' '));
    EXPECT_EQ(rowText(s, 25), rowText(before, 25));
    EXPECT_EQ(s.cursorRow(), 21);
    // Position 1, just after the w that replaced the first x.
    EXPECT_EQ(s.cursorColumn(), 29);
}

TEST(PromptInputTest, EditingARunOnAnswerRepaintsAcrossTheRowEnd) {
    FakeTerminal t;
    Console console(t);
    labelRows(console);
    const Screen before = console.screen();
    console.placeCursor(23, 4);
    std::string answer;
    // Neighbouring letters differ, so a cell left unpainted or shifted by one shows up; a run of
    // one letter would hide it.
    for (int i = 0; i < 60; ++i) answer.push_back(static_cast<char>('A' + i % 26));
    t.type(answer);
    t.extended(key::kHome).extended(key::kDel);  // waits 61, 62
    t.extended(key::kIns).type("#");             // waits 63, 64
    t.enter();                                   // wait 65
    WaitRecorder recorder(t);
    EXPECT_EQ(promptText(console, kNumberPrompt), "#" + answer.substr(1));
    ASSERT_EQ(recorder.waits.size(), 65u);
    // Index 62 is the 63rd wait, the one for Ins, and so shows the result of Del. Index 64, the
    // wait for Enter, shows the result of "#".
    const Screen& afterDelete = recorder.waits[62];
    const Screen& afterInsert = recorder.waits[64];
    // 53 characters fit on row 23 (columns 28-80), the rest run on to row 24.
    EXPECT_EQ(textAt(afterDelete, 23, 28, 53), answer.substr(1, 53));
    // The deletion leaves 59 characters, 53 and 6, so column 7 of row 24 must be blanked. The
    // insertion brings the answer back to 60 and fills column 7 again.
    EXPECT_EQ(textAt(afterDelete, 24, 1, 7), answer.substr(54) + " ");
    EXPECT_EQ(textAt(afterInsert, 23, 28, 53), "#" + answer.substr(1, 52));
    EXPECT_EQ(textAt(afterInsert, 24, 1, 8), answer.substr(53) + " ");
    EXPECT_EQ(textAt(afterDelete, 24, 8, 20), rowText(before, 24).substr(7, 20)) << "beyond the answer untouched";
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(rowText(console.screen(), row), rowText(before, row)) << row;
}

TEST(PromptInputTest, CtrlCPrintsBreakAndEndsWithTheClosingKeyPrompt) {
    // The whole program runs here and creates its missing files at start-up, so it needs a
    // directory of its own.
    TempDir dir;
    FakeTerminal t;
    t.enter();       // the notice
    t.type("e12");   // the Edit prompt and part of an answer
    t.type("\x03");  // Ctrl-C
    t.type("x");     // the closing key prompt
    ScenarioRun run(t);
    // A reference taken before the run; it sees the screens that the run adds.
    const std::vector<Screen>& waits = run.waits;
    const ProgramResult result = run.run();
    // Ctrl-C ends with status 0, unlike a trapped error, which ends with 1.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(t.keys.empty());
    // The notice, the main screen, the edit prompt before 1, before 2 and before Ctrl-C, and the
    // closing prompt.
    ASSERT_EQ(waits.size(), 6u);
    const Screen& s = waits.back();
    EXPECT_EQ(textAt(s, 23, 4, 33), "Enter Record # to Edit: 12*Break*");
    EXPECT_EQ(textAt(s, 24, 1, 32), "Hit any key to return to system ");
    EXPECT_EQ(s.cursorShape(), CursorShape::Hidden);
    // After the closing key the line stands on row 23, one row above its place at the wait.
    EXPECT_EQ(textAt(t.shown, 23, 1, 31), "Hit any key to return to system") << "the screen is not cleared";
}

TEST(PromptInputTest, CtrlCWithRedirectedOutputEndsWithoutTheKeyWait) {
    TempDir dir;
    FakeTerminal t;
    t.redirected = true;
    // No key follows Ctrl-C, so a closing wait would run the script out.
    t.enter().type("e\x03");
    const ProgramResult result = runScenario(t);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(textAt(t.shown, 23, 4, 31), "Enter Record # to Edit: *Break*");
}

}  // namespace
