// The setup screen: settings, the location page and its paging, the location
// editor, and VESTRAL.CFG on the way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/key_press.hpp"
#include "storage/fixed_text.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// One screen cell but three bytes in UTF-8. The expectations below count it as a single column, so
// widths passed to textAt are cells and not string lengths.
const std::string kBlock = "\u2593";  // the field editor's end marker, code 178

// n must not be negative: the cast would turn -1 into an enormous length and the string
// constructor would throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Byte offset of location n in LOCATION.DAT. Numbers start at 1 and a record takes 48 bytes, so
// location 1 is at 0 and location 30 at 29 * 48 = 1392. Passing 0 would wrap round to a huge
// offset.
std::size_t offsetOf(int n) { return static_cast<std::size_t>(n - 1) * 48; }

// The last value makes location 2 current, so a run on the sample files begins with BRANCH in the
// main screen's header.
const std::string kSettings = "\"C:\\FAX\",\"EDIT\",\"2\"\r\n";

// Starts from thirty blank records and overwrites five in place; a replacement has to be 48 bytes
// long or the records after it would shift. Location 10 fills its fields to the limit (25 + 3 + 10
// + 10 = 48), which shows up any column that is cut short or overlaps. Location 3 stays blank for
// the tests that choose or fill an empty record.
std::string sampleLocations() {
    std::string file = blankRecords(30);
    file.replace(offsetOf(1), 48, locationRecord("HOME OFFICE", "212", "9", "9,1"));
    file.replace(offsetOf(2), 48, locationRecord("BRANCH", "415", "", "1"));
    file.replace(offsetOf(4), 48, locationRecord("WAREHOUSE", "617", "8", "8,1"));
    file.replace(offsetOf(10), 48, locationRecord("ABCDEFGHIJKLMNOPQRSTUVWXY", "999", "1234567890", "ABCDEFGHIJ"));
    file.replace(offsetOf(30), 48, locationRecord("LAST STOP", "808", "7", "7,1"));
    return file;
}

// kSetupScreen is the picture of exactly these two files, so a change to the settings or to
// locations 1 to 10 must be made there as well.
void writeSampleFiles(const TempDir& dir) {
    dir.write("VESTRAL.CFG", kSettings);
    dir.write("LOCATION.DAT", sampleLocations());
}

// Location n is called "PLACE n".
std::string numberedLocations() {
    std::string file;
    // The area code is 100 + n, 101 to 130, so a row can be recognised by its name and its area
    // code independently.
    for (int n = 1; n <= 30; ++n) file += locationRecord("PLACE " + std::to_string(n), std::to_string(100 + n), "", "");
    return file;
}

// Empties a field of `width` and types a new value, then Enter.
std::string replaceWith(std::string_view text, int width) {
    // Sends as many backspaces as the field can hold, so the old value is gone whatever its
    // length. Backspaces left over in an emptied field are expected to be silent; the tests' bell
    // counts depend on that.
    return std::string(static_cast<std::size_t>(width), '\b') + std::string(text) + "\r";
}

// A run that opens the setup screen from the main screen and keeps the
// screen at every key wait: waits[i] is the screen at which key i is taken.
struct SetupRun : ScenarioRun {
    // Queues the two keys that lead to the setup screen. The notice is wait 0, the main screen
    // wait 1 and the setup screen wait 2, so the first key a test adds is taken at wait 2. Nothing
    // happens until run() is called, so the whole script must be queued before it.
    SetupRun() {
        t.type(" ");  // the notice
        t.extended(key::kF2);
    }
    // The wait at which the next scripted key will be taken.
    std::size_t next() const { return t.keys.size(); }
    // F2 back to the main screen, then Q.
    void leave() { t.extended(key::kF2).type("q"); }
    // Wait 2 follows from the two keys the constructor queues; another key there would move this
    // index. Meaningful only after run(), and at() throws if the run ended sooner.
    const Screen& opened() const { return waits.at(2); }
    // The last wait is the one that takes the Q queued by leave(), so this is the main screen
    // after the return from setup. It needs a finished run, because back() on an empty list is
    // undefined.
    const Screen& atQuit() const { return waits.back(); }
};

// Entry row - 1 holds screen row `row`. Rows 10 to 19 are locations 1 to 10, row 20 is the message
// line, and rows 23 and 24 take the prompts and their caret, which is why they are blank here
// apart from the footer text.
const char* const kSetupScreen[25] = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║  VESTRAL Utility Setup Menu      Version 1.0                                 ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║  A: Document Directory: C:\\FAX             B: Editor Name: EDIT              ║",
    "║                                                                              ║",
    "║  C: Current Location:   2                                                    ║",
    "║                                            F2 Return to Main Menu            ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║   Loc #       Location Name         Area Code    Local Prefix   Long Prefix  ║",
    "║     1   HOME OFFICE                    212        9              9,1         ║",
    "║     2   BRANCH                         415                       1           ║",
    "║     3                                                                        ║",
    "║     4   WAREHOUSE                      617        8              8,1         ║",
    "║     5                                                                        ║",
    "║     6                                                                        ║",
    "║     7                                                                        ║",
    "║     8                                                                        ║",
    "║     9                                                                        ║",
    "║    10   ABCDEFGHIJKLMNOPQRSTUVWXY      999        1234567890     ABCDEFGHIJ  ║",
    "║                                                                              ║",
    "║  E Edit  Pg Up Scroll Up  Pg Dn Scroll Down  Home First Page  End Last Page  ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║                                                                              ║",
    "║                                                   VESTRAL Fax Front End v1.0 ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// '.' colour 7, 'B' colour 15.
const char* const kSetupAttributes[25] = {
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "...BB........................................BB.................................",
    "................................................................................",
    "...BB...........................................................................",
    ".............................................BBB................................",
    "................................................................................",
    "....BBBBB.......BBBBBBBBBBBBB.........BBBBBBBBB....BBBBBBBBBBBB...BBBBBBBBBBB...",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "...B.......BBBBBB...........BBBBBB.............BBBBB............BBBB............",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
};

}  // namespace

TEST(SetupScreenTest, MatchesThePictureAndTheAttributeMap) {
    TempDir dir;
    writeSampleFiles(dir);
    SetupRun run;
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);
    // Four keys give four waits: notice, main screen, setup screen, main screen again. This is an
    // ASSERT because the code below indexes into the waits.
    ASSERT_EQ(run.waits.size(), 4u);
    const Screen& s = run.opened();
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(rowText(s, row), kSetupScreen[row - 1]) << "row " << row;
        EXPECT_EQ(rowAttributes(s, row), kSetupAttributes[row - 1]) << "row " << row;
    }
    EXPECT_EQ(s.color(), 7);
    EXPECT_EQ(run.t.bells, 0);
    // Back on the main screen, colour 7 and the header of location 2.
    EXPECT_EQ(run.atQuit().color(), 7);
    // The settings name location 2, so its record supplies the header, padded to the 25 columns of
    // a name.
    EXPECT_EQ(textAt(run.atQuit(), 2, 22, 25), fitField("BRANCH", 25));
}

TEST(SetupScreenTest, KeysWithoutACommandBeepOrDoNothing) {
    TempDir dir;
    writeSampleFiles(dir);
    SetupRun run;
    // Seven extended keys, the same number as the bells expected below; the six plain keys that
    // follow add nothing to the total.
    for (std::uint8_t scan : {key::kF1, key::kF3, key::kF4, key::kUp, key::kDown, key::kLeft, key::kRight})
        run.t.extended(scan);
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, \x1b7 would be read as one character and not as Escape and then 7. The q is here
    // to show that it does not quit from this screen.
    run.t.type(
        "x\r\x1b"
        "7q ");
    const std::size_t beforeF2 = run.next();
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);
    EXPECT_EQ(run.t.bells, 7);
    EXPECT_TRUE(run.t.pauses.empty());
    EXPECT_TRUE(run.t.commands.empty());
    // Compares the complete screen, taken when F2 is about to be read, with the one first shown,
    // so a stray mark left by any of the keys would fail here.
    EXPECT_EQ(run.waits.at(beforeF2), run.opened()) << "the screen did not change";
}

TEST(SetupScreenTest, CurrentLocationTakesOnlyOneToThirty) {
    struct Case {
        std::string typed;
        std::string stored;  // currentLocationText after the field
        std::string header;  // the main screen's location name afterwards
        bool rejected;       // then "4" is typed over it
    };
    // The text is kept as typed while its rounded value picks the record: "030" is location 30. A
    // half goes to the even neighbour, so 2.5 gives location 2, BRANCH, and 3.5 gives location 4,
    // WAREHOUSE. A lone point, zero and an empty field are all refused.
    const Case cases[] = {
        {"030", "030", "LAST STOP", false}, {"2.5", "2.5", "BRANCH", false}, {"3.5", "3.5", "WAREHOUSE", false},
        {".", "4", "WAREHOUSE", true},      {"0", "4", "WAREHOUSE", true},   {"", "4", "WAREHOUSE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        TempDir dir;
        writeSampleFiles(dir);
        SetupRun run;
        // The field opens over the stored "2" with the caret behind it, so one backspace empties
        // it before the case's text is typed.
        run.t.type("c\b" + c.typed + "\r");
        // The wait right after Enter. For a refused value the field is open again here; for an
        // accepted one no more keys are queued, so this is the same wait as `after`.
        const std::size_t again = run.next();
        // Three backspaces clear the widest possible answer, and shorter ones leave some over. The
        // single bell expected below belongs to the refusal, not to these.
        if (c.rejected) run.t.type("\b\b\b4\r");
        const std::size_t after = run.next();
        run.leave();
        EXPECT_EQ(run.run().exitStatus, 0);
        EXPECT_EQ(dir.read("VESTRAL.CFG"), "\"C:\\FAX\",\"EDIT\",\"" + c.stored + "\"\r\n");
        EXPECT_EQ(textAt(run.atQuit(), 2, 22, 25), fitField(c.header, 25));
        EXPECT_EQ(run.t.bells, c.rejected ? 1 : 0);
        // ASSERT, since pauses[0] is read next and would be out of bounds if no pause had been
        // recorded.
        ASSERT_EQ(run.t.pauses.size(), c.rejected ? 1u : 0u);
        if (c.rejected) {
            EXPECT_GE(run.t.pauses[0].count(), 300);
            EXPECT_LE(run.t.pauses[0].count(), 1000);
            // The field is offered again with the rejected text under the blinking message.
            const Screen& s = run.waits.at(again);
            EXPECT_EQ(textAt(s, 20, 2, 78), blanks(28) + "Must be 1 to 30!!" + blanks(33));
            // Attribute strings count from 0 and columns from 1. The message starts at column 2 +
            // 28 = 30, which is index 29, and is 17 characters long, so index 46 is the first one
            // past it.
            EXPECT_EQ(rowAttributes(s, 20).substr(29, 17), std::string(17, '*'));
            EXPECT_EQ(rowAttributes(s, 20).substr(46), std::string(34, '.'));
            // The field is three wide from column 27, so its end mark stands in column 30 whatever
            // the length of the refused text.
            EXPECT_EQ(textAt(s, 6, 27, 4), fitField(c.typed, 3) + kBlock);
            EXPECT_EQ(s.color(), 7);
        }
        const Screen& done = run.waits.at(after);
        EXPECT_EQ(textAt(done, 20, 2, 78), blanks(78));
        EXPECT_EQ(rowAttributes(done, 20), std::string(80, '.'));
        EXPECT_EQ(textAt(done, 6, 27, 4), fitField(c.stored, 4)) << "end marker gone, value in place";
    }
}

TEST(SetupScreenTest, SettingsAreEditedInPlaceAndWrittenOnF2) {
    TempDir dir;
    writeSampleFiles(dir);
    SetupRun run;
    run.t.type("a");
    const std::size_t directory = run.next();
    // Six backspaces remove the six characters of C:\FAX. The refused quote leaves no trace in the
    // value and rings no bell, so C:\DOCS is what gets stored.
    run.t.type(std::string(6, '\b') + "C:\\DO\"CS\r");  // the double quote is refused
    run.t.type("b");
    const std::size_t editor = run.next();
    // Enter alone keeps the value on offer, so EDIT must come out in the file unchanged.
    run.t.type("\r");
    // Upper case here, lower case for the two fields before: the commands answer to both.
    run.t.type("C");
    const std::size_t location = run.next();
    run.t.type("\b3\r");
    const std::size_t edited = run.next();
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);

    // A brace list of integer constants compiles only while they fit in a char; a value above 0x7F
    // would be a narrowing error where char is signed.
    const std::string expected = {0x22, 0x43, 0x3A, 0x5C, 0x44, 0x4F, 0x43, 0x53, 0x22, 0x2C, 0x22,
                                  0x45, 0x44, 0x49, 0x54, 0x22, 0x2C, 0x22, 0x33, 0x22, 0x0D, 0x0A};
    EXPECT_EQ(dir.read("VESTRAL.CFG"), expected);
    EXPECT_EQ(run.t.bells, 0);

    // Each field opens over its value, the end mark one past the widest value.
    const Screen& a = run.waits.at(directory);
    // The value starts at column 27 and may be 15 long, so the mark is at 27 + 15 = 42: six
    // characters, nine blanks, then the mark.
    EXPECT_EQ(textAt(a, 4, 27, 16), "C:\\FAX" + blanks(9) + kBlock);
    // The caret is on the row below the field, one column past the last character: C:\FAX ends in
    // column 32, so the caret is in column 33.
    EXPECT_EQ(textAt(a, 5, 32, 3), " ^ ");
    const Screen& b = run.waits.at(editor);
    EXPECT_EQ(textAt(b, 4, 42, 1), " ") << "the first field's end mark is gone";
    EXPECT_EQ(textAt(b, 4, 27, 7), "C:\\DOCS");
    EXPECT_EQ(textAt(b, 4, 62, 19), "EDIT" + blanks(11) + kBlock + blanks(2) + "\u2551");
    EXPECT_EQ(textAt(b, 5, 65, 3), " ^ ");
    const Screen& c = run.waits.at(location);
    EXPECT_EQ(textAt(c, 6, 27, 4), "2  " + kBlock);
    EXPECT_EQ(textAt(c, 7, 27, 3), " ^ ");
    const Screen& after = run.waits.at(edited);
    EXPECT_EQ(rowText(after, 4), "║  A: Document Directory: C:\\DOCS            B: Editor Name: EDIT              ║");
    // Row 5 held the carets of the first two fields and must be blank again once they close.
    EXPECT_EQ(rowText(after, 5), "║" + blanks(78) + "║");
    EXPECT_EQ(rowText(after, 6), "║  C: Current Location:   3" + blanks(52) + "║");
    // Row 7 held the caret of the location field but also carries the F2 hint, so erasing the
    // caret must leave the hint standing.
    EXPECT_EQ(rowText(after, 7), kSetupScreen[6]);
    EXPECT_EQ(textAt(run.atQuit(), 2, 22, 25), fitField("", 25)) << "location 3 is blank";
}

TEST(SetupScreenTest, LeavingAtOnceRewritesTheUnchangedSettings) {
    struct Case {
        std::string before;
        std::string after;
    };
    // In the first case the blanks around the comma are dropped and the quotes added. An empty
    // file reads as three empty values, which are still written, each in its quotes.
    const Case cases[] = {
        {"C:\\DOCS , EDIT,3\r\n", "\"C:\\DOCS\",\"EDIT\",\"3\"\r\n"},  // unquoted, as typed by hand
        {"", "\"\",\"\",\"\"\r\n"},                                    // an empty file
        {kSettings, kSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir dir;
        // No LOCATION.DAT is written in this test, and the run is still expected to end with
        // status 0.
        dir.write("VESTRAL.CFG", c.before);
        SetupRun run;
        bool removed = false;
        // The hook runs during run() and holds `run` and `removed` by reference, so both must
        // outlive that call. Three waits on record means the setup screen is up and its settings
        // have been read, so what is written later can only come from memory.
        run.recorder.afterEach = [&](const Screen&) {
            // Gone while the screen is open: leaving writes it again.
            if (run.waits.size() == 3) removed = std::filesystem::remove(dir.path() / "VESTRAL.CFG");
        };
        run.leave();
        EXPECT_EQ(run.run().exitStatus, 0);
        // Guards the comparison below: in the last case the file already has the expected content,
        // so without the removal it would match even if nothing had been written.
        EXPECT_TRUE(removed);
        EXPECT_EQ(dir.read("VESTRAL.CFG"), c.after);
    }
}

TEST(SetupScreenTest, PagingWrapsAndEachOpeningStartsOnTheFirstPage) {
    TempDir dir;
    dir.write("VESTRAL.CFG", kSettings);
    dir.write("LOCATION.DAT", numberedLocations());
    SetupRun run;
    struct Step {
        std::uint8_t scan;
        int top;
    };
    // Thirty locations at ten a page give tops 1, 11 and 21. Page Up from 1 wraps to 21 and Page
    // Down from 21 wraps to 1, while a second End or Home stays put. The list ends on 21 so that
    // the reopened screen, expected at 1, cannot have kept the old page.
    const Step steps[] = {
        {key::kPageUp, 21},   {key::kPageUp, 11},  {key::kPageUp, 1},    {key::kPageDown, 11},
        {key::kPageDown, 21}, {key::kPageDown, 1}, {key::kEnd, 21},      {key::kEnd, 21},
        {key::kHome, 1},      {key::kHome, 1},     {key::kPageDown, 11}, {key::kPageDown, 21},
    };
    std::vector<std::size_t> shown;
    for (const Step& step : steps) {
        run.t.extended(step.scan);
        // Taken after the key is queued, so it is the wait at which that key's effect can be seen.
        shown.push_back(run.next());
    }
    // The first F2 goes back to the main screen and the second, taken there, opens setup again.
    run.t.extended(key::kF2);
    run.t.extended(key::kF2);  // open again
    const std::size_t reopened = run.next();
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);
    EXPECT_EQ(run.t.bells, 0);

    // Every row of a page: the number's last digit in column 7, the name in
    // 11, the area code in 42, columns 4 to 8 holding nothing else.
    auto expectPage = [&](const Screen& s, int top) {
        for (int i = 0; i < 10; ++i) {
            const int n = top + i;
            // Both forms are five cells wide, columns 4 to 8. For 7 the digit has three blanks
            // before it and for 17 it has two and a 1, so the blanks also prove that a tens digit
            // from the previous page was wiped.
            const std::string number = n < 10 ? "   " + std::to_string(n) + " " : "  " + std::to_string(n) + " ";
            EXPECT_EQ(textAt(s, 10 + i, 1, 44), "║  " + number + "  " + fitField("PLACE " + std::to_string(n), 25) +
                                                    blanks(6) + std::to_string(100 + n))
                << "top " << top << " row " << 10 + i;
        }
    };
    expectPage(run.opened(), 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        expectPage(run.waits.at(shown[i]), steps[i].top);
    }
    expectPage(run.waits.at(reopened), 1);
    // Row 20 is directly below the tenth location, so a page drawn one row too long would spill
    // into it. The check is made after paging back through all three pages.
    EXPECT_EQ(rowText(run.waits.at(shown[2]), 20), "║" + blanks(78) + "║");
}

TEST(SetupScreenTest, RangeMessageAtTheEditPromptThenTheEditorForLocationThirty) {
    TempDir dir;
    writeSampleFiles(dir);
    SetupRun run;
    // 31 is the first number past the end. The answer is refused and the prompt comes back empty,
    // so the next one is typed without backspaces.
    run.t.type("E31\r");
    const std::size_t again = run.next();
    run.t.type("30\r");
    const std::size_t name = run.next();
    // The editor asks for name, area code, local prefix and long distance prefix in that order,
    // and Enter moves on to the next. The waits noted in between are those at which a prompt is
    // open over its old value.
    run.t.type(replaceWith("NEW TOWN", 25));
    const std::size_t area = run.next();
    run.t.type(replaceWith("303", 3));
    const std::size_t local = run.next();
    run.t.type(replaceWith("8", 10));
    const std::size_t longDistance = run.next();
    run.t.type(replaceWith("8,1", 10));
    const std::size_t stored = run.next();
    run.t.extended(key::kEnd);
    const std::size_t lastPage = run.next();
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);

    std::string expected = sampleLocations();
    expected.replace(1392, 48, locationRecord("NEW TOWN", "303", "8", "8,1"));
    EXPECT_EQ(dir.read("LOCATION.DAT"), expected) << "only bytes 1,392 to 1,439 changed";
    EXPECT_EQ(run.t.bells, 1);
    // Unlike the refusal in the Current Location field, which pauses once.
    EXPECT_TRUE(run.t.pauses.empty()) << "no pause after this message";

    const Screen& s = run.waits.at(again);
    // This wording has a blank before the exclamation marks and the one in the Current Location
    // field has none; it also starts at column 27, not 30. The two messages are not
    // interchangeable.
    EXPECT_EQ(textAt(s, 20, 2, 78), blanks(25) + "Must be 1 to 30 !!" + blanks(35));
    EXPECT_EQ(rowAttributes(s, 20), std::string(26, '.') + std::string(18, '*') + std::string(36, '.'));
    EXPECT_EQ(textAt(s, 23, 4, 34), "Enter Record # to Edit: " + blanks(10)) << "the answer 31 is erased";

    // The four prompts, each field one column after its prompt, its end mark
    // at column + maximum, the caret on row 24.
    const Screen& n = run.waits.at(name);
    // The range message must be gone by the time a valid number has opened the editor.
    EXPECT_EQ(textAt(n, 20, 2, 78), blanks(78));
    // The value starts at column 13 and may be 25 long, so the mark is at column 38. LAST STOP
    // ends in column 21, which puts the caret below in column 22.
    EXPECT_EQ(textAt(n, 23, 2, 78), "  Name   : LAST STOP" + blanks(16) + kBlock + blanks(41));
    EXPECT_EQ(textAt(n, 24, 21, 3), " ^ ");
    const Screen& a = run.waits.at(area);
    // Three digits fill this field, so the end mark follows the value directly and the caret, in
    // column 18, is right under it.
    EXPECT_EQ(textAt(a, 23, 2, 78), "  Area Code: 808" + kBlock + blanks(61));
    EXPECT_EQ(textAt(a, 24, 17, 3), " ^ ");
    const Screen& l = run.waits.at(local);
    EXPECT_EQ(textAt(l, 23, 2, 78), "  Local Prefix : 7" + blanks(9) + kBlock + blanks(50));
    EXPECT_EQ(textAt(l, 24, 19, 3), " ^ ");
    const Screen& d = run.waits.at(longDistance);
    EXPECT_EQ(textAt(d, 23, 2, 78), "  Long Distance Prefix : 7,1" + blanks(7) + kBlock + blanks(42));
    EXPECT_EQ(textAt(d, 24, 29, 3), " ^ ");

    // Stored, the prompt line cleared; location 30 is not on the page shown,
    // so the page stays as it was until End shows it.
    const Screen& after = run.waits.at(stored);
    EXPECT_EQ(textAt(after, 23, 2, 78), blanks(78));
    // Only columns 2 to 52 are compared, because the footer text begins in column 53 of this row.
    EXPECT_EQ(textAt(after, 24, 2, 51), blanks(51));
    for (int row = 10; row <= 19; ++row) EXPECT_EQ(rowText(after, row), kSetupScreen[row - 1]) << "row " << row;
    EXPECT_EQ(rowText(run.waits.at(lastPage), 19), "║    30   " + fitField("NEW TOWN", 25) + blanks(6) + "303" +
                                                       blanks(8) + fitField("8", 10) + blanks(5) + fitField("8,1", 10) +
                                                       blanks(2) + "║");
}

TEST(SetupScreenTest, LocationOnThePageIsShownAtOnceAndEntersRewriteIt) {
    TempDir dir;
    writeSampleFiles(dir);
    SetupRun run;
    // The lone Enter in the middle accepts the blank local prefix, which is why the expected
    // record has none.
    run.t.type("e3\r" + replaceWith("HQ", 25) + replaceWith("202", 3) + "\r" + replaceWith("1", 10));
    const std::size_t edited = run.next();
    // Four Enters over location 4, whose file's time is set back while its
    // last field is open: the record is written again all the same.
    run.t.type("e4\r\r\r\r\r");
    bool spoilt = false;
    run.recorder.afterEach = [&](const Screen& s) {
        // The first edit shows the same prompt, so the count of waits restricts this to the second
        // one, and `spoilt` makes it happen once. The relative path works only while the working
        // directory is the one with the sample files.
        if (!spoilt && run.waits.size() > edited && textAt(s, 23, 4, 22) == "Long Distance Prefix :") {
            // utimensat takes the access time and then the modification time; both are set to 1000
            // seconds after the epoch.
            const timespec longAgo[2] = {{1000, 0}, {1000, 0}};
            spoilt = ::utimensat(AT_FDCWD, "LOCATION.DAT", longAgo, 0) == 0;
        }
    };
    run.leave();
    EXPECT_EQ(run.run().exitStatus, 0);
    EXPECT_TRUE(spoilt);
    // The word struct is required, since stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat("LOCATION.DAT", &st), 0);
    // The record's content is the same before and after, so only the file's time can show that it
    // was written. The check on `spoilt` above makes sure the old time had really been set.
    EXPECT_GT(st.st_mtim.tv_sec, 1000) << "written again";
    std::string expected = sampleLocations();
    expected.replace(offsetOf(3), 48, locationRecord("HQ", "202", "", "1"));
    EXPECT_EQ(dir.read("LOCATION.DAT"), expected);
    // Location 3 is on the page in view, at row 10 + 2 = 12, and is redrawn without any paging
    // key.
    EXPECT_EQ(rowText(run.waits.at(edited), 12), "║     3   HQ" + blanks(23) + blanks(6) + "202" + blanks(8) +
                                                     blanks(10) + blanks(5) + "1" + blanks(11) + "║");
    EXPECT_EQ(run.t.bells, 0);
}

// The setup screen's Edit after "Redo from start" scrolled the text window:
// the whole setup screen comes back at the next key.
TEST(SetupScreenTest, EditWhosePromptScrolledLeavesTheWholeScreen) {
    // The first script answers the record prompt with a letter, the second with 99999 and then 0,
    // which are both outside 1 to 30. Each then picks location 1 and accepts its four fields with
    // Enter, so neither the file nor the picture may differ at the end.
    for (const char* keys : {"ex\r1\r\r\r\r\r", "e99999\r0\r1\r\r\r\r\r"}) {
        SCOPED_TRACE(keys);
        TempDir dir;
        writeSampleFiles(dir);
        SetupRun run;
        run.t.type(keys);
        // The wait after the last Enter, with the editor closed. No key has been spent on a
        // redraw, so the complete picture must already be back.
        const std::size_t after = run.next();
        run.leave();
        EXPECT_EQ(run.run().exitStatus, 0);
        const Screen& s = run.waits.at(after);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(rowText(s, row), kSetupScreen[row - 1]) << "row " << row;
            EXPECT_EQ(rowAttributes(s, row), kSetupAttributes[row - 1]) << "row " << row;
        }
        EXPECT_EQ(s.color(), 7);
        EXPECT_EQ(dir.read("LOCATION.DAT"), sampleLocations());
    }
}
