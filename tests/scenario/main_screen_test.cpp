// The main screen, the entry page with its paging, and the main loop's keys.
#include "phonebook/main_screen.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/main_loop.hpp"
#include "phonebook/entry_page.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// Appends `width` blanks before cutting, so the result has exactly `width` characters whether the
// text was shorter or longer: field("20", 3) gives "20 ". An empty text gives `width` blanks.
std::string field(const std::string& text, std::size_t width) {
    return (text + std::string(width, ' ')).substr(0, width);
}

// Location 2 is current; entries 1, 3 and 10 hold data, the rest are blank.
void writeSampleFiles(const TempDir& dir) {
    // The third value, "2", selects the current location, which is why the record at offset 48
    // below is the one the main screen's heading shows.
    dir.write("VESTRAL.CFG", "\"C:\\FAX\",\"EDIT\",\"2\"\r\n");
    std::string locations = blankRecords(30);
    // Records are 48 bytes long and record n starts at (n - 1) * 48, so offset 48 is location 2.
    // Replacing 48 bytes with a record of the same size keeps the later records where they were.
    locations.replace(48, 48, locationRecord("HEAD OFFICE", "212", "9", "9,1"));
    dir.write("LOCATION.DAT", locations);
    std::string book = blankRecords(200);
    book.replace(0, 48, faxRecord("ACME WIDGETS", "415", "555-0101"));
    // Entry 3 fills its fields to the last character: 25 for the name, 3 for the area code and 20
    // for the number, which add up to the 48 bytes of a record. On the screen it shows that full
    // fields do not run into their neighbours.
    book.replace(2 * 48, 48, faxRecord("ABCDEFGHIJKLMNOPQRSTUVWXY", "999", "12345678901234567890"));
    book.replace(9 * 48, 48, faxRecord("GAMMA LTD", "020", "7946 0000"));
    dir.write("FAXNAMES.DAT", book);
}

// The main screen with entries 1 to 10 of the sample files.
const char* const kMainScreen[25] = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║  Current Location: HEAD OFFICE                Area Code: 212                 ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║ Record           Company Name          Area Code       Fax Phone #           ║",
    "║     1       ACME WIDGETS                   415      555-0101                 ║",
    "║     2                                                                        ║",
    "║     3       ABCDEFGHIJKLMNOPQRSTUVWXY      999      12345678901234567890     ║",
    "║     4                                                                        ║",
    "║     5                                                                        ║",
    "║     6                                                                        ║",
    "║     7                                                                        ║",
    "║     8                                                                        ║",
    "║     9                                                                        ║",
    "║    10       GAMMA LTD                      020      7946 0000                ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║  E Edit                    F1 DOS Shell           Pg Up Scroll Up            ║",
    "║  F Find Name               F2 Setup               Pg Dn Scroll Down          ║",
    "║  R Receive Fax             F3 Text Editor         Home  First Page           ║",
    "║  S Send Fax                F4 Configure Fax       End   Last Page            ║",
    "║  V View Fax                                                                  ║",
    "║  Q Quit                                                                      ║",
    "╠══════════════════════════════════════════════════════════════════════════════╣",
    "║                                                                              ║",
    "║                                                   VESTRAL Fax Front End v1.0 ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// '.' colour 7, 'B' colour 15.
const char* const kMainAttributes[25] = {
    "................................................................................",
    "...BBBBBBBBBBBBBBBBBB.........................BBBBBBBBBBBBB.....................",
    "................................................................................",
    "..BBBBBB...........BBBBBBBBBBBB..........BBBBBBBBB......BBBBBBBBBBBB............",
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
    "...B.........................BBB....................BBBBBB......................",
    "...BB........................BBB....................BBBBBB......................",
    "...BB........................BBB....................BBBBBB......................",
    "...BB........................BBB....................BBBBBB......................",
    "...BB...........................................................................",
    "...BB...........................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
};

// The keys are queued before the program runs, and ScenarioRun keeps the screen as it stood at
// each wait for a key. Enter answers the notice at waits[0], so waits[1] is the finished main
// screen just before 'q' is read.
TEST(MainScreenTest, MatchesThePictureAndTheAttributeMap) {
    TempDir dir;
    writeSampleFiles(dir);
    FakeTerminal t;
    t.enter().type("q");
    ScenarioRun program(t);
    program.run();
    const std::vector<Screen>& waits = program.waits;
    // An ASSERT, because the test goes on to index waits[1]; with fewer waits it has to stop here.
    ASSERT_EQ(waits.size(), 2u);
    const Screen& s = waits[1];
    // Screen rows count from 1 and the two picture arrays from 0, hence row - 1. Text and colours
    // are compared apart, so a failure tells whether the characters or the attributes differ.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(rowText(s, row), kMainScreen[row - 1]) << "row " << row;
        EXPECT_EQ(rowAttributes(s, row), kMainAttributes[row - 1]) << "row " << row;
    }
    EXPECT_EQ(s.color(), 7);
    EXPECT_EQ(s.cursorShape(), CursorShape::Hidden);
}

// Draws straight onto a console from a default ProgramState, with no files and no main loop. The
// expected heading row adds up to 80 cells: 21 with the first label, 25 blank, 13 with the second
// label, 20 blank and the frame.
TEST(MainScreenTest, BlankLocationShowsTheLabelsWithBlanksAfterThem) {
    FakeTerminal t;
    Console console(t);
    ProgramState state;
    drawMainScreen(console, state);
    const Screen& s = console.screen();
    // Label at 4, 25 blank name cells, label at 47, 3 blank area cells, blanks to the frame.
    EXPECT_EQ(rowText(s, 2),
              "║  Current Location: " + std::string(25, ' ') + "  Area Code: " + std::string(20, ' ') + "║");
    EXPECT_EQ(rowText(s, 1), kMainScreen[0]) << "the corner at row 25, column 80 scrolled nothing";
    EXPECT_EQ(rowText(s, 25), kMainScreen[24]);
    // Columns 2 to 79 of the list rows stay blank, record numbers included: drawMainScreen leaves
    // the ten rows empty and showEntryPage fills them.
    for (int row = 5; row <= 14; ++row) EXPECT_EQ(textAt(s, row, 2, 78), std::string(78, ' ')) << row;
    EXPECT_EQ(s.color(), 7);
}

// A book in which entry n is called "FIRM n".
PhoneBook numberedBook() {
    // Entry 7 becomes "FIRM 7", area code "7" and phone "555-1007", each padded to its field
    // width. Since the three fields derive from the number, expectPage can work out any row
    // without looking in the book.
    PhoneBook book;
    for (int n = 1; n <= PhoneBook::kSize; ++n) {
        FaxEntry e;
        e.companyName = field("FIRM " + std::to_string(n), 25);
        // The remainder keeps the number to three digits at most, so `field` pads it but cuts
        // nothing off.
        e.areaCode = field(std::to_string(n % 1000), 3);
        e.faxPhone = field("555-" + std::to_string(1000 + n), 20);
        book.store(n, e);
    }
    return book;
}

// The ten rows of a page beginning at `first`, as the list layout puts them.
void expectPage(const Screen& s, int first) {
    // The checks below join end to end: number in columns 4-7 and a blank in 8, gap 9-14, name
    // 15-39, gap 40-45, area code 46-48, gap 49-54, phone 55-74, then blanks and the frame in
    // column 80. A change to one width moves the columns after it.
    int n = first;
    for (int row = 5; row <= 14; ++row) {
        const std::string number = std::to_string(n);
        // Right-aligns the number in four cells: 7 gives "   7 " and 200 gives " 200 ". The
        // subtraction is unsigned, so a number of more than four digits would not work here.
        EXPECT_EQ(textAt(s, row, 4, 5), std::string(4 - number.size(), ' ') + number + " ") << "row " << row;
        EXPECT_EQ(textAt(s, row, 9, 6), "      ");
        EXPECT_EQ(textAt(s, row, 15, 25), field("FIRM " + number, 25)) << "row " << row;
        EXPECT_EQ(textAt(s, row, 40, 6), "      ");
        EXPECT_EQ(textAt(s, row, 46, 3), field(std::to_string(n % 1000), 3));
        EXPECT_EQ(textAt(s, row, 49, 6), "      ");
        EXPECT_EQ(textAt(s, row, 55, 20), field("555-" + std::to_string(1000 + n), 20));
        EXPECT_EQ(textAt(s, row, 75, 6), "     ║");
        // Entry 1 follows entry 200 on the same page. With `first` at 200, row 5 shows entry 200
        // and row 6 shows entry 1.
        n = n == 200 ? 1 : n + 1;
    }
}

// One console serves the whole test, so each page is drawn over the one before it and anything not
// overwritten would show up in expectPage.
TEST(EntryPageTest, NumbersEndInColumn7AndPagesWrapInsideThemselves) {
    FakeTerminal t;
    Console console(t);
    ProgramState state;
    state.phoneBook = numberedBook();
    drawMainScreen(console, state);
    // 1 and 191 are the first and last pages that fit without wrapping, 195 and 200 wrap part of
    // the way down, and 57 starts a page away from the multiples of ten.
    for (int first : {1, 191, 195, 200, 57}) {
        SCOPED_TRACE(first);
        showEntryPage(console, state.phoneBook, first);
        expectPage(console.screen(), first);
    }
    // After 195: rows 5-10 hold 195-200, rows 11-14 hold 1-4.
    showEntryPage(console, state.phoneBook, 195);
    EXPECT_EQ(textAt(console.screen(), 10, 4, 5), " 200 ");
    EXPECT_EQ(textAt(console.screen(), 11, 4, 5), "   1 ");
    EXPECT_EQ(textAt(console.screen(), 14, 4, 5), "   4 ");
    // A three-digit number replaced by a one-digit one leaves only that digit.
    showEntryPage(console, state.phoneBook, 1);
    EXPECT_EQ(textAt(console.screen(), 5, 4, 5), "   1 ");
    EXPECT_EQ(console.screen().color(), 7);
}

// `top` is the first entry shown before the key, `scan` the extended key pressed and `expected`
// the first entry shown afterwards.
struct PagingCase {
    int top;
    std::uint8_t scan;
    int expected;
};

TEST(EntryPageTest, PagingKeysMoveTheTopAndRedrawOnlyTheList) {
    // Page Down adds 10 while the result is at most 200, so 190 gives 200, but 191 would give 201
    // and goes to 1. Page Up subtracts 10 while the result is at least 1, so 11 gives 1, but 10
    // would give 0 and goes to 191. A top off the tens grid keeps its offset until it wraps: 185
    // gives 195 and 15 gives 5. Home goes to 1 and End to 191, the page that ends with entry 200.
    const PagingCase cases[] = {
        {1, key::kPageDown, 11},    {181, key::kPageDown, 191}, {191, key::kPageDown, 1}, {195, key::kPageDown, 1},
        {185, key::kPageDown, 195}, {190, key::kPageDown, 200}, {200, key::kPageDown, 1}, {1, key::kPageUp, 191},
        {5, key::kPageUp, 191},     {10, key::kPageUp, 191},    {11, key::kPageUp, 1},    {15, key::kPageUp, 5},
        {191, key::kPageUp, 181},   {57, key::kHome, 1},        {1, key::kHome, 1},       {57, key::kEnd, 191},
        {191, key::kEnd, 191},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " scan " << int(c.scan));
        FakeTerminal t;
        Console console(t);
        ProgramState state;
        state.phoneBook = numberedBook();
        state.topEntry = static_cast<std::int16_t>(c.top);
        redrawMainScreen(console, state);
        // A copy, not a reference: the console's screen goes on changing while the loop runs, and
        // this is the state the rows outside the list are compared with.
        const Screen before = console.screen();
        t.extended(c.scan).type("q");
        // The recorder has to be in place before mainLoop starts, since it collects the screens
        // while the loop waits for keys. waits[0] is taken before the paging key and waits[1]
        // before 'q', when the new page is up.
        WaitRecorder recorder(t);
        const std::vector<Screen>& waits = recorder.waits;
        mainLoop(console, state);
        EXPECT_EQ(state.topEntry, c.expected);
        ASSERT_EQ(waits.size(), 2u);
        expectPage(waits[1], c.expected);
        // Rows 5 to 14 are left out because they hold the list. The heading, the menu and the
        // frame rows must read the same as before the key.
        for (int row : {1, 2, 3, 4, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
            EXPECT_EQ(rowText(waits[1], row), rowText(before, row)) << row;
        }
        EXPECT_EQ(t.bells, 0);
    }
}

// Twenty pages of ten make up the 200 entries, so twenty steps in either direction come back to
// entry 1. The 40 paging keys and the final 'q' give 41 waits.
TEST(EntryPageTest, PageDownStepsThroughTwentyPagesAndPageUpBack) {
    FakeTerminal t;
    Console console(t);
    ProgramState state;
    state.phoneBook = numberedBook();
    redrawMainScreen(console, state);
    for (int i = 0; i < 20; ++i) t.extended(key::kPageDown);
    for (int i = 0; i < 20; ++i) t.extended(key::kPageUp);
    t.type("q");
    WaitRecorder recorder(t);
    mainLoop(console, state);
    std::vector<int> tops;
    // Columns 4 to 7 of the first list row hold the top entry's number. std::stoi skips the blanks
    // in front of it, so "  11" reads as 11.
    for (const Screen& s : recorder.waits) tops.push_back(std::stoi(textAt(s, 5, 4, 4)));
    ASSERT_EQ(tops.size(), 41u);
    // Index 0 is the screen before the first key. The tops climb 1, 11, 21 up to 191 at index 19,
    // and the twentieth Page Down wraps to 1 where the plain formula would give 201.
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(tops[static_cast<std::size_t>(i)], i == 20 ? 1 : 1 + 10 * i) << i;
    // The way back begins with the other wrap, from 1 to 191 at index 21, and then falls by 10 to
    // 11 at index 39 and 1 at index 40.
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(tops[static_cast<std::size_t>(20 + i)], i == 20 ? 1 : 201 - 10 * i) << i;
}

// An extended key that the main loop does not know sounds the bell once and leaves the screen
// alone. Unknown plain characters, tested further down, are silent.
TEST(MainLoopTest, ExtendedKeysWithoutACommandBeepAndChangeNothing) {
    TempDir dir;
    writeSampleFiles(dir);
    FakeTerminal t;
    t.enter();
    // Named keys and bare scan codes are mixed. A code given a command in the main loop has to
    // leave this list, or the screen and bell checks below fail.
    const std::uint8_t scans[] = {key::kUp,
                                  key::kDown,
                                  key::kLeft,
                                  key::kRight,
                                  key::kIns,
                                  key::kDel,
                                  63,
                                  64,
                                  68,
                                  key::kF11,
                                  key::kF12,
                                  key::kCtrlLeft,
                                  key::kCtrlEnd,
                                  key::kCtrlHome,
                                  key::kCtrlPageUp,
                                  key::kCtrlPageDown,
                                  76,
                                  1};
    for (std::uint8_t scan : scans) t.extended(scan);
    t.type("q");
    ScenarioRun program(t);
    program.run();
    const std::vector<Screen>& waits = program.waits;
    // The two extra waits are the notice and the one for 'q'. waits[1] comes before the first scan
    // code and waits[i] follows scans[i - 2], so waits[2] shows the effect of scans[0].
    ASSERT_EQ(waits.size(), std::size(scans) + 2);
    // Comparing each screen with waits[1], not with its predecessor, means that one change shows
    // as a failure from that key onwards.
    for (std::size_t i = 2; i < waits.size(); ++i) EXPECT_EQ(waits[i], waits[1]) << "after scan " << int(scans[i - 2]);
    EXPECT_EQ(t.bells, static_cast<int>(std::size(scans)));
}

TEST(MainLoopTest, CharactersWithoutACommandDoNothing) {
    TempDir dir;
    writeSampleFiles(dir);
    FakeTerminal t;
    t.enter();
    // E, F, Q, R, S and V are missing in both cases because they are commands. Enter, Esc,
    // Backspace, Tab, digits, punctuation and a code above 127 are included, and none of them may
    // act or beep.
    const std::string keys = "ABCDGHIJKLMNOPTUWXYZabcdghijklmnoptuwxyz0123456789\r\x1b\b\t !~\x82";
    t.type(keys);
    // Ends the loop with a capital Q where the other tests use the small one, so both cases of the
    // letter are covered.
    t.type("Q");
    ScenarioRun program(t);
    const ProgramResult& result = program.run();
    const std::vector<Screen>& waits = program.waits;
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(waits.size(), keys.size() + 2);
    for (std::size_t i = 2; i < waits.size(); ++i) EXPECT_EQ(waits[i], waits[1]) << "after key " << int(keys[i - 2]);
    EXPECT_EQ(t.bells, 0);
}

TEST(MainLoopTest, PageDownTwiceInTheWholeProgramShowsEntries21To30) {
    TempDir dir;
    writeSampleFiles(dir);
    FakeTerminal t;
    t.enter().extended(key::kPageDown).extended(key::kPageDown).type("q");
    ScenarioRun program(t);
    program.run();
    const std::vector<Screen>& waits = program.waits;
    ASSERT_EQ(waits.size(), 4u);
    for (int row = 5; row <= 14; ++row) {
        // Two pages down from entry 1 the top is 21, which stands in row 5, so a row shows entry
        // 16 + row: row 14 shows 30. Two blanks in front bring the last digit to column 7.
        EXPECT_EQ(textAt(waits[3], row, 4, 5), "  " + std::to_string(16 + row) + " ");
        // The sample book has no data in entries 21 to 30, so columns 15 to 79 are 65 blanks
        // followed by the frame in column 80.
        EXPECT_EQ(textAt(waits[3], row, 15, 66), std::string(65, ' ') + "║") << "blank entries";
    }
}

// The Edit prompt's answers and what the screen shows at the wait after each.
struct EditRun {
    // Holds copies of the results, because the program and the fake terminal that produced them
    // are gone when runEdit returns.
    std::vector<Screen> waits;
    int bells = 0;
};

// Runs the whole program: Enter for the notice, 'e' for the prompt, the answers with an Enter
// each, then the editor and 'q'. The last answer has to be a valid record number. Otherwise the
// prompt is still open and takes the three Enters and the 'q' as further answers.
EditRun runEdit(const std::vector<std::string>& answers) {
    TempDir dir;
    writeSampleFiles(dir);
    FakeTerminal t;
    t.enter().type("e");
    for (const std::string& a : answers) t.type(a).enter();
    t.type("\r\r\r");  // the entry editor's three fields, unchanged
    t.type("q");
    ScenarioRun program(t);
    program.run();
    EditRun run;
    run.waits = program.waits;
    run.bells = t.bells;
    return run;
}

// The wait that follows the first `count` answers and their Enter.
std::size_t waitIndex(const std::vector<std::string>& answers, std::size_t count) {
    // Each key read makes one wait, so an answer takes its length plus one for Enter. With answers
    // "0", "201" and "200" the counts 1, 2 and 3 give the indexes 4, 8 and 12.
    std::size_t index = 2;  // the notice, then the 'e'
    for (std::size_t i = 0; i < count; ++i) index += answers[i].size() + 1;
    return index;
}

TEST(MainLoopTest, EditRejectsNumbersOutside1To200WithTheBlinkingMessage) {
    // These are the values next to both ends of the range, a negative number and 32767. The last
    // one is still accepted as an integer, so it reaches the range check, whereas 99999 is turned
    // down earlier with "Overflow".
    for (const char* bad : {"0", "201", "-1", "32767"}) {
        SCOPED_TRACE(bad);
        // The first two answers are rejected, so the message is seen appearing and then staying
        // through a second rejection. 200 is valid and lets the run go on to the editor.
        const std::vector<std::string> answers = {bad, "201", "200"};
        const EditRun run = runEdit(answers);
        ASSERT_GT(run.waits.size(), waitIndex(answers, 3));
        const Screen& s = run.waits[waitIndex(answers, 1)];
        EXPECT_EQ(textAt(s, 21, 27, 19), "Must be 1 to 200 !!");
        // The attribute string has one character per cell and counts from 0, so offset 26 is
        // column 27, where the message starts. '*' marks the message's cells; from column 46 on,
        // the 35 cells to the edge keep the normal colour.
        EXPECT_EQ(rowAttributes(s, 21).substr(26, 19), std::string(19, '*'));
        EXPECT_EQ(rowAttributes(s, 21).substr(45), std::string(35, '.'));
        EXPECT_EQ(textAt(s, 21, 1, 26), "║  Q Quit" + std::string(17, ' ')) << "the menu stays";
        EXPECT_EQ(textAt(s, 23, 1, 28), "║  Enter Record # to Edit:  ");
        EXPECT_EQ(textAt(s, 23, 28, 9), std::string(9, ' ')) << "the rejected answer is blanked";
        EXPECT_EQ(s.cursorRow(), 23);
        // Column 28 is the first cell of the answer: the prompt starts in column 4 and is 24
        // characters long. The next answer is typed in the place of the rejected one.
        EXPECT_EQ(s.cursorColumn(), 28);
        EXPECT_EQ(s.color(), 7);
        EXPECT_EQ(rowText(s, 1), kMainScreen[0]) << "nothing scrolled";
        // Still there while the second answer is typed.
        const Screen& typing = run.waits[waitIndex(answers, 1) + 2];
        EXPECT_EQ(textAt(typing, 21, 27, 19), "Must be 1 to 200 !!");
        EXPECT_EQ(textAt(typing, 23, 28, 9), "20       ");
        const Screen& second = run.waits[waitIndex(answers, 2)];
        EXPECT_EQ(textAt(second, 21, 27, 19), "Must be 1 to 200 !!");
        EXPECT_EQ(textAt(second, 23, 28, 9), std::string(9, ' '));
        // This is the editor's first wait after 200 was accepted. The message is gone by then and
        // the row has its normal colours back.
        const Screen& accepted = run.waits[waitIndex(answers, 3)];
        EXPECT_EQ(textAt(accepted, 21, 27, 19), std::string(19, ' '));
        EXPECT_EQ(rowAttributes(accepted, 21), kMainAttributes[20]);
        // One bell for the first answer and one for "201"; the accepted answer adds none.
        EXPECT_EQ(run.bells, 2);
    }
}

TEST(MainLoopTest, EditAcceptsTheEndsOfTheRangeAtOnce) {
    // Both ends of the range count as valid, and " 7 " shows that blanks around the number do no
    // harm. With nothing rejected, row 21 keeps its menu text and the bell stays silent.
    for (const char* good : {"1", "200", " 7 "}) {
        SCOPED_TRACE(good);
        const std::vector<std::string> answers = {good};
        const EditRun run = runEdit(answers);
        ASSERT_GT(run.waits.size(), waitIndex(answers, 1));
        const Screen& s = run.waits[waitIndex(answers, 1)];
        EXPECT_EQ(rowText(s, 21), kMainScreen[20]);
        EXPECT_EQ(rowAttributes(s, 21), kMainAttributes[20]);
        EXPECT_EQ(run.bells, 0);
    }
}

}  // namespace

// "Redo from start", "Overflow" and an answer past column 80 run off the
// prompt line over the frame, and on into scrolling the text window. The
// command then redraws the whole screen: at the next key the frame is whole
// again, not shifted or cut with the page drawn over it.
TEST(MainLoopTest, ACommandWhosePromptScrolledLeavesTheWholeScreen) {
    // `keys` is what is typed between the notice and the final 'q', so it has to complete its
    // command and leave the program waiting at the main screen.
    struct Case {
        const char* what;
        std::string keys;
    };
    // An Edit case ends with a valid record 1 and three Enters that leave the entry as it is, and
    // the Find texts match nothing, so the page still starts at entry 1 and the picture from the
    // start of the run fits at the end. The lengths matter: row 23 has at most 77 cells from
    // column 4 and row 24 has 80, so 100 characters reach row 24 and 200 run past its end. Sixty
    // zeros and a 1 still make record 1.
    const Case cases[] = {
        {"Edit, Redo from start", "ex\r1\r\r\r\r"},
        {"Edit, Overflow", "e99999\r1\r\r\r\r"},
        {"Edit, range message after a scroll", "ex\r0\r1\r\r\r\r"},
        {"Find, Redo from start", "fa,b\rZZZ\r"},
        {"Find, an answer onto row 24", "f" + std::string(100, 'Z') + "\r"},
        {"Find, an answer that scrolls", "f" + std::string(200, 'Z') + "\r"},
        {"Edit, an answer onto row 24", "e" + std::string(60, '0') + "1\r\r\r\r"},
        {"Send, Redo from start", "sMEMO\rx\r1\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeSampleFiles(dir);
        FakeTerminal t;
        t.enter().type(c.keys).type("q");
        ScenarioRun program(t);
        program.run();
        const std::vector<Screen>& waits = program.waits;
        // One wait for the notice, one for each key of the case and one for 'q'. The last of them,
        // waits.back(), is the main screen after the command has finished.
        ASSERT_EQ(waits.size(), c.keys.size() + 2);
        const Screen& s = waits.back();
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(rowText(s, row), kMainScreen[row - 1]) << "row " << row;
            EXPECT_EQ(rowAttributes(s, row), kMainAttributes[row - 1]) << "row " << row;
        }
        EXPECT_EQ(s.color(), 7);
        // The answer did run off the prompt line: somewhere on the way row 24
        // lost its frame side or credit line.
        bool ranOff = false;
        for (const Screen& w : waits) ranOff |= rowText(w, 24) != kMainScreen[23];
        // Keeps the test meaningful: without it, a case whose answer stayed on the prompt line
        // would pass although it had torn nothing.
        EXPECT_TRUE(ranOff);
    }
}

// Send asks twice before the loop can redraw: the record number is asked on
// the main screen as it was, not on the frame the names tore.
TEST(MainLoopTest, SendAsksTheRecordNumberOnAWholeFrameAfterTheNamesTornIt) {
    // The first text is turned down because of its comma and asked again, which scrolls. The
    // second is one answer of 60 letters that is too long for the prompt line.
    for (const std::string& names : {std::string("a,b\rMEMO\r"), std::string(60, 'M') + "\r"}) {
        SCOPED_TRACE(names.substr(0, 10));
        TempDir dir;
        writeSampleFiles(dir);
        FakeTerminal t;
        t.enter().type("s").type(names).type("1\rq");
        ScenarioRun program(t);
        program.run();
        const std::vector<Screen>& waits = program.waits;
        // The waits are the notice, 'S', one for each key of the names, then '1', Enter and 'q'.
        // For "a,b\rMEMO\r" with its 9 keys that makes 14, and the record number is asked at index
        // 11.
        ASSERT_EQ(waits.size(), 2 + 1 + names.size() + 2);
        const Screen& asking = waits[2 + names.size()];  // the notice, S, then each key of the names
        for (int row = 1; row <= 25; ++row) {
            // Row 23 holds the new prompt and is checked on its own below. The other rows must
            // already be whole while the question is still open.
            if (row == 23) continue;
            EXPECT_EQ(rowText(asking, row), kMainScreen[row - 1]) << "row " << row;
            EXPECT_EQ(rowAttributes(asking, row), kMainAttributes[row - 1]) << "row " << row;
        }
        EXPECT_EQ(rowText(asking, 23), "║  Enter Record Number to Use: " + std::string(48, ' ') + "║");
        EXPECT_EQ(asking.color(), 7);
        // Send got as far as running one command, so the repainted screen did not disturb the rest
        // of the dialogue.
        ASSERT_EQ(t.commands.size(), 1u);
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(waits.back(), row), kMainScreen[row - 1]) << row;
    }
}
