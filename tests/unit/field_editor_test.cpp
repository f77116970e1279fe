/*
 * Runs editField against a scripted terminal and looks at the screens it draws. A test queues its
 * keys first, ending with Enter, and then calls edit, which returns once the Enter is handled.
 * atWait[0] is the field as first shown and atWait[n] the field after n keys; what Enter leaves
 * behind is read from console.screen(). The caret is drawn in the row below the text, with a blank
 * on either side.
 */
#include "console/field_editor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_terminal.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

const std::string kBlock = "\u2593";  // the shaded block, code 178

// Keeps the screen at every key wait and at every pause.
struct Recorder : FakeTerminal {
    // The length message is wiped before the next key wait, so a copy taken during the pause is
    // what shows it.
    void pause(std::chrono::milliseconds duration) override {
        FakeTerminal::pause(duration);
        atPause.push_back(shown);
    }
    // atWait refers into waits, so waits has to be declared first. A Recorder must be used in
    // place: a copy's atWait would still read the original's screens.
    WaitRecorder waits{*this};
    const std::vector<Screen>& atWait = waits.waits;
    std::vector<Screen> atPause;
};

// With the defaults the text takes columns 13 to 37, the end marker stands at 13 + 25 = 38 and the
// caret in row 24.
struct Field {
    int row = 23, column = 13;
    bool numeric = false;
    int maxLength = 25;
    std::string refused;
};

std::string edit(Console& console, const Field& f, std::string text) {
    editField(console, f.row, f.column, f.numeric, text, f.maxLength, f.refused);
    return text;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

KeyPress ch(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }

}  // namespace

TEST(FieldEditorTest, ShowsValueEndMarkerAndCaret) {
    Recorder t;
    Console console(t);
    t.enter();
    EXPECT_EQ(edit(console, {}, "ACME"), "ACME");
    ASSERT_EQ(t.atWait.size(), 1u);
    const Screen& s = t.atWait[0];
    EXPECT_EQ(textAt(s, 23, 13, 4), "ACME");
    EXPECT_EQ(textAt(s, 23, 17, 21), blanks(21));
    EXPECT_EQ(textAt(s, 23, 38, 1), kBlock);
    EXPECT_EQ(s.cell(23, 38).code, 178);
    // Four characters put the typing position at 13 + 4 = 17. The caret and its blanks cover 16 to
    // 18, and 15 + 3 + 62 fills the 80 columns.
    EXPECT_EQ(rowText(s, 24), blanks(15) + " ^ " + blanks(62));
    // The blinking cursor stays hidden; the caret is the only mark.
    EXPECT_EQ(s.cursorShape(), CursorShape::Hidden);
}

TEST(FieldEditorTest, TypedCharacterAndBackspaceMoveTheCaret) {
    Recorder t;
    Console console(t);
    t.type("X\b\r");
    EXPECT_EQ(edit(console, {}, "ACME"), "ACME");
    ASSERT_EQ(t.atWait.size(), 3u);
    const Screen& afterX = t.atWait[1];
    EXPECT_EQ(textAt(afterX, 23, 13, 5), "ACMEX");
    EXPECT_EQ(textAt(afterX, 24, 16, 4), "  ^ ");
    const Screen& afterBackspace = t.atWait[2];
    EXPECT_EQ(textAt(afterBackspace, 23, 13, 5), "ACME ");
    EXPECT_EQ(textAt(afterBackspace, 24, 16, 4), " ^  ");
}

TEST(FieldEditorTest, EnterBlanksMarkerAndCaretAndKeepsTheText) {
    Recorder t;
    Console console(t);
    t.type("X\r");
    EXPECT_EQ(edit(console, {}, "ACME"), "ACMEX");
    const Screen& s = console.screen();
    EXPECT_EQ(textAt(s, 23, 13, 5), "ACMEX");
    EXPECT_EQ(s.cell(23, 38).code, ' ');
    EXPECT_EQ(rowText(s, 24), blanks(80));
    EXPECT_EQ(t.bells, 0);
}

TEST(FieldEditorTest, BackspaceOnAnEmptyFieldLeavesTheCaretAtTheFirstColumn) {
    Recorder t;
    Console console(t);
    t.type("\b\b\r");
    EXPECT_EQ(edit(console, {}, ""), "");
    for (const Screen& s : t.atWait) EXPECT_EQ(textAt(s, 24, 12, 3), " ^ ");
    EXPECT_EQ(t.bells, 0);
}

// In a full text field even arrows, function keys and Esc get the bell and the message, though
// they could not add a character; a field with room drops such keys silently.
TEST(FieldEditorTest, FullFieldAnswersEveryOtherKeyWithTheLengthMessage) {
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    for (KeyPress k : {ch('Z'), KeyPress::extended(key::kLeft), KeyPress::extended(key::kF1),
                       KeyPress::extended(key::kPageUp), ch('~'), ch('\x1b')}) {
        SCOPED_TRACE(int(k.code));
        Recorder t;
        Console console(t);
        // Row 20 holds other text; only columns 26-53 are the message's.
        console.placeCursor(20, 1);
        console.printText(std::string(80, '#'));
        t.press(k).enter();
        EXPECT_EQ(edit(console, {}, full), full);
        EXPECT_EQ(t.bells, 1);
        ASSERT_EQ(t.atPause.size(), 1u);
        EXPECT_GE(t.pauses[0], std::chrono::milliseconds(300));
        EXPECT_LE(t.pauses[0], std::chrono::milliseconds(1000));
        EXPECT_EQ(textAt(t.atPause[0], 20, 26, 22), "MAXIMUM LENGTH IS  25 ");
        ASSERT_EQ(t.atWait.size(), 2u);
        const Screen& after = t.atWait[1];
        // The message area is blanked, not restored: 28 blanks for columns 26 to 53, with the # on
        // both sides untouched.
        EXPECT_EQ(textAt(after, 20, 1, 80), std::string(25, '#') + blanks(28) + std::string(27, '#'));
        EXPECT_EQ(textAt(after, 23, 13, 26), full + kBlock);
        EXPECT_EQ(textAt(after, 24, 37, 3), " ^ ");
    }
}

TEST(FieldEditorTest, KeysTypedDuringThePauseAreHandledAfterIt) {
    Recorder t;
    Console console(t);
    const std::string full(25, 'A');
    // Z is refused and starts the pause with the rest already waiting. Backspace then leaves 24
    // characters and Q makes 25 again; emptying the key queue would lose both.
    t.type("Z\bQ\r");
    EXPECT_EQ(edit(console, {}, full), std::string(24, 'A') + "Q");
    EXPECT_EQ(t.bells, 1);
    EXPECT_EQ(t.discards, 0);
}

TEST(FieldEditorTest, OnlyCharacters32To125AreTaken) {
    struct Case {
        KeyPress key;
        bool taken;
    };
    const Case cases[] = {
        {ch(' '), true},
        {ch('!'), true},
        {ch('a'), true},
        {ch('}'), true},
        {ch('~'), false},
        {KeyPress::character(127), false},
        {KeyPress::character(130), false},
        {KeyPress::character(255), false},
        {ch('\t'), false},
        {ch('\x1b'), false},
        {ch('\x07'), false},
        {KeyPress::extended(key::kF1), false},
        {KeyPress::extended(key::kLeft), false},
        {KeyPress::extended(key::kDel), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key.code));
        Recorder t;
        Console console(t);
        t.press(c.key).enter();
        const std::string result = edit(console, {}, "AB");
        EXPECT_EQ(result, c.taken ? "AB" + std::string(1, static_cast<char>(c.key.code)) : "AB");
        EXPECT_EQ(t.bells, 0);
        EXPECT_TRUE(t.pauses.empty());
        // AB fills columns 13 and 14, so the caret is at 15, or at 16 once a character is taken;
        // the compared text starts one column to its left.
        EXPECT_EQ(textAt(t.atWait[1], 24, c.taken ? 15 : 14, 3), " ^ ");
    }
}

TEST(FieldEditorTest, NumericModeTakesDigitsAndFullStopOnly) {
    Recorder t;
    Console console(t);
    const Field location{6, 27, true, 3, ""};
    // 1, 2 and the full stop are taken and fill the field. Here the digit filter comes before the
    // length check, unlike in a text field: 5 rings the bell, x and F1 do not.
    t.type("a1+ 2");
    t.extended(key::kF1);
    t.type(".");
    t.type("5");  // a fourth character: the message
    t.type("x");  // not a digit: dropped silently even in a full field
    t.extended(key::kF1);
    t.type("\r");
    EXPECT_EQ(edit(console, location, ""), "12.");
    EXPECT_EQ(t.bells, 1);
    ASSERT_EQ(t.atPause.size(), 1u);
    EXPECT_EQ(textAt(t.atPause[0], 20, 26, 21), "MAXIMUM LENGTH IS  3 ");
    const Screen& s = console.screen();
    EXPECT_EQ(textAt(s, 6, 27, 4), "12. ");
    EXPECT_EQ(rowText(s, 7), blanks(80));
}

TEST(FieldEditorTest, RefusedCharactersAreDroppedSilently) {
    Recorder t;
    Console console(t);
    t.type("a\"b\r");
    EXPECT_EQ(edit(console, {4, 27, false, 15, "\""}, "C:"), "C:ab");
    EXPECT_EQ(t.bells, 0);
    EXPECT_EQ(textAt(console.screen(), 4, 27, 5), "C:ab ");
}

TEST(FieldEditorTest, TextLongerThanTheMaximumTakesNothingUntilShortened) {
    Recorder t;
    Console console(t);
    // x is refused at 12345, 1234 and 123, which gives the 3 bells; after the third Backspace the
    // text is 12 and x fits.
    t.type("x\bx\bx\bx\r");
    EXPECT_EQ(edit(console, {6, 27, false, 3, ""}, "12345"), "12x");
    const Screen& start = t.atWait[0];
    // Printed whole, the end marker over its fourth character.
    EXPECT_EQ(textAt(start, 6, 27, 5), "123" + kBlock + "5");
    EXPECT_EQ(textAt(start, 7, 31, 3), " ^ ");
    EXPECT_EQ(t.bells, 3);
    EXPECT_EQ(textAt(console.screen(), 6, 27, 5), "12x  ");
}

TEST(FieldEditorTest, TextRunningPastTheRightEdgeDoesNotFail) {
    // A hand-written editor name longer than its field: the typing position
    // lies beyond column 80, where nothing can be drawn.
    Recorder t;
    Console console(t);
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The 26 letters from column 62 would run to column 87. Twelve Backspaces leave 14, so the !
    // is the fifteenth and last character that fits.
    t.type(std::string(12, '\b'));
    t.type("!\r");
    std::string result;
    EXPECT_NO_THROW(result = edit(console, {4, 62, false, 15, ""}, name));
    EXPECT_EQ(result, name.substr(0, 14) + "!");
    EXPECT_EQ(t.bells, 0);
    // Column 77 is the end marker's, 62 + 15, and must be blank once Enter is handled.
    EXPECT_EQ(console.screen().cell(4, 77).code, ' ');
}
