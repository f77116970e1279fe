/*
 * Runs the whole program on a fake terminal and checks the command lines it hands to the shell,
 * both as readable text and as the argument list with its quoting. A test writes the three data
 * files, queues its keys with marks between them, and only then calls run(); at(mark) afterwards
 * gives the screen at the wait where the keys before that mark were used up. The fake terminal
 * records commands instead of starting them, so the tests can also check that the screen is
 * blanked or carries a hint before a command and is drawn again after it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "storage/fixed_text.hpp"
#include "storage/tables.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// Padded to the full 20 characters because the program dials the whole field: the trailing blanks
// are part of the command lines expected below.
const std::string kLocalPhone = fitField("5559876", 20);
const std::string kFarPhone = fitField("5551234", 20);

// Entry n is "Company n"; entry 3 is in another area code (212), entry 4 in
// the location's own (609). Location 1 dials 9 locally and 91 far.
void writeFiles(const TempDir& dir, const std::string& settings) {
    std::string book;
    // The book is filled to its last record, so a refused record number is refused for its range
    // and not for a missing entry.
    for (int n = 1; n <= PhoneBook::kSize; ++n)
        book += faxRecord("Company " + std::to_string(n), n == 3 ? "212" : "609", n == 3 ? kFarPhone : kLocalPhone);
    dir.write("FAXNAMES.DAT", book);
    dir.write("LOCATION.DAT", locationRecord("Trenton", "609", "9", "91") + blankRecords(29));
    dir.write("VESTRAL.CFG", settings);
}

// The three blanks after FAXES are deliberate: they must be cut before the "/" is added, giving
// C:\FAXES/ in the commands.
const std::string kFaxesSettings = "\"C:\\FAXES   \",\"EDIT PLAN.TXT\",\"1\"\r\n";

// The scenario run, with the screen shown as each command ran.
struct Script : ScenarioRun {
    std::vector<Screen> shownAtRun;
    // The callback holds this object's address, so a Script has to stay where it was built; a copy
    // would still record into the first one.
    Script() {
        t.onRun = [this](const ChildCommand&) { shownAtRun.push_back(t.shown); };
    }
};

// The whole line is one argument after -c, so splitting the names and expanding wildcards is left
// to the shell.
std::vector<std::string> shellArgv(const std::string& shellText) { return {commandInterpreter(), "-c", shellText}; }

}  // namespace

TEST(HandoverCommandsTest, SendRefusesRecordNumbersOutsideTheBookAndDialsTheChosenEntry) {
    TempDir dir;
    writeFiles(dir, kFaxesSettings);
    Script s;
    s.t.enter().extended(key::kPageDown);
    const std::size_t before = s.mark();
    s.t.type("s");
    const std::size_t namesPrompt = s.mark();
    s.t.type("MEMO1 REPORT2\r");
    const std::size_t numberPrompt = s.mark();
    s.t.type("0\r");
    const std::size_t refused = s.mark();
    s.t.type("201\r");
    const std::size_t refusedAgain = s.mark();
    // Six characters typed from column 32 reach column 37; the check on nine blanks after the
    // prompt proves that all of them are wiped.
    s.t.type("-32000\r");  // longer than the blanks of a prompt four columns shorter
    const std::size_t refusedLong = s.mark();
    s.t.type("3\r");
    const std::size_t after = s.mark();
    s.t.type("q");
    s.run();

    const Screen& asking = s.at(namesPrompt);
    EXPECT_EQ(textAt(asking, 23, 4, 28), "Enter File Name(s) to Send: ");
    EXPECT_EQ(asking.cursorRow(), 23);
    // The prompt starts in column 4 and is 28 characters long, so input begins in column 32. The
    // number prompt has the same length and so the same cursor column.
    EXPECT_EQ(asking.cursorColumn(), 32);

    // The names prompt is gone; the number is asked in its place.
    EXPECT_EQ(textAt(s.at(numberPrompt), 23, 4, 63), "Enter Record Number to Use: " + std::string(35, ' '));
    EXPECT_EQ(textAt(s.at(numberPrompt), 21, 27, 19), std::string(19, ' '));

    // The values lie just below the range, just above it and far below it. Each refusal must leave
    // the same screen: message shown, old answer wiped, cursor back at the start of the input.
    for (std::size_t m : {refused, refusedAgain, refusedLong}) {
        const Screen& r = s.at(m);
        EXPECT_EQ(textAt(r, 21, 27, 19), "Must be 1 to 200 !!");
        // substr counts from 0, so 26 is column 27, where the message starts. Its 19 characters
        // end in column 45, and column 46 must already have the normal attribute.
        EXPECT_EQ(rowAttributes(r, 21).substr(26, 19), std::string(19, '*'));
        EXPECT_EQ(rowAttributes(r, 21).substr(45, 1), ".");
        EXPECT_EQ(textAt(r, 23, 4, 37), "Enter Record Number to Use: " + std::string(9, ' '));
        EXPECT_EQ(r.cursorColumn(), 32);
    }
    EXPECT_EQ(s.t.bells, 3);

    ASSERT_EQ(s.t.commands.size(), 1u);
    const ChildCommand& c = s.t.commands[0];
    // Entry 3 has area code 212 and the location 609, so the far prefix and the area code come
    // first: 91, 212, then the phone field.
    EXPECT_EQ(c.text, "FAX SEND C:\\FAXES/MEMO1 REPORT2 TO 91212" + kFarPhone);
    // The directory and the number are quoted, the typed names are not, so MEMO1 and REPORT2 reach
    // the command as two arguments.
    EXPECT_EQ(c.argv, shellArgv("FAX SEND 'C:\\FAXES/'MEMO1 REPORT2 TO '91212" + kFarPhone + "'"));
    EXPECT_TRUE(c.environment.empty());
    ASSERT_EQ(s.shownAtRun.size(), 1u);
    // The screen must already be blank, with the cursor at the top left, when the command starts,
    // not only after it returns.
    EXPECT_EQ(screenText(s.shownAtRun[0]), screenText(Screen{}));
    EXPECT_EQ(s.shownAtRun[0].cursorRow(), 1);
    EXPECT_EQ(s.shownAtRun[0].cursorColumn(), 1);

    // Redrawn with the page that was shown before: entries 11 to 20.
    EXPECT_EQ(screenText(s.at(after)), screenText(s.at(before)));
    EXPECT_EQ(textAt(s.at(after), 5, 15, 25), fitField("Company 11", 25));
    EXPECT_EQ(textAt(s.at(after), 21, 27, 19), std::string(19, ' '));
    EXPECT_EQ(s.result.exitStatus, 0);
}

TEST(HandoverCommandsTest, ReceiveAndViewAskTheirPromptAndRunTheirLine) {
    struct Case {
        const char* keyText;
        std::string prompt, answer, text, shellText;
    };
    // The empty answer is accepted and leaves the directory alone on the line. *.TIF stays outside
    // the quotes so that the shell can expand it.
    const Case cases[] = {
        {"r", "Enter File Name(s) to Receive: ", "IN1 IN2", "FAX RECEIVE C:\\FAXES/IN1 IN2",
         "FAX RECEIVE 'C:\\FAXES/'IN1 IN2"},
        {"R", "Enter File Name(s) to Receive: ", "", "FAX RECEIVE C:\\FAXES/", "FAX RECEIVE 'C:\\FAXES/'"},
        {"v", "Enter File Name to View: ", "IN1", "FAX VIEW C:\\FAXES/IN1", "FAX VIEW 'C:\\FAXES/'IN1"},
        {"V", "Enter File Name to View: ", "*.TIF", "FAX VIEW C:\\FAXES/*.TIF", "FAX VIEW 'C:\\FAXES/'*.TIF"},
    };
    for (const Case& k : cases) {
        TempDir dir;
        writeFiles(dir, kFaxesSettings);
        Script s;
        // End shows the last page, entries 191 to 200, so a redraw that fell back to the first
        // page would be noticed.
        s.t.enter().extended(key::kEnd);
        const std::size_t before = s.mark();
        s.t.type(k.keyText);
        const std::size_t asking = s.mark();
        s.t.type(k.answer + "\r");
        const std::size_t after = s.mark();
        s.t.type("q");
        s.run();
        EXPECT_EQ(textAt(s.at(asking), 23, 4, static_cast<int>(k.prompt.size())), k.prompt) << k.keyText;
        ASSERT_EQ(s.t.commands.size(), 1u) << k.keyText;
        EXPECT_EQ(s.t.commands[0].text, k.text);
        EXPECT_EQ(s.t.commands[0].argv, shellArgv(k.shellText));
        EXPECT_EQ(screenText(s.shownAtRun.at(0)), screenText(Screen{}));
        EXPECT_EQ(screenText(s.at(after)), screenText(s.at(before))) << k.keyText;
        EXPECT_EQ(textAt(s.at(after), 5, 15, 25), fitField("Company 191", 25));
    }
}

TEST(HandoverCommandsTest, ShellEditorAndFaxOptionsRunTheirFixedLines) {
    struct Case {
        const char* what;
        std::string settings;
        std::uint8_t scan;
        std::string text;
        bool interactive;
        std::string row1;  // what the screen shows when the command starts
        int cursorColumn;
    };
    const std::string noEditor = "\"C:\\FAXES\",\"\",\"1\"\r\n";
    // F1 and F3 without an editor both open an interactive shell, but only F1 prints the hint. The
    // hint has 31 characters, which leaves the cursor in column 32.
    const Case cases[] = {
        {"F1", kFaxesSettings, key::kF1, "", true, "Type EXIT to return to VESTRAL.", 32},
        {"F3 with an editor", kFaxesSettings, key::kF3, "EDIT PLAN.TXT", false, "", 1},
        {"F3 without one", noEditor, key::kF3, "", true, "", 1},
        {"F4", kFaxesSettings, key::kF4, "FAX options", false, "", 1},
    };
    for (const Case& k : cases) {
        TempDir dir;
        writeFiles(dir, k.settings);
        Script s;
        s.t.enter().extended(key::kPageDown).extended(key::kPageDown);
        const std::size_t before = s.mark();
        s.t.extended(k.scan);
        const std::size_t after = s.mark();
        s.t.type("q");
        s.run();
        ASSERT_EQ(s.t.commands.size(), 1u) << k.what;
        const ChildCommand& c = s.t.commands[0];
        EXPECT_EQ(c.text, k.text) << k.what;
        if (k.interactive) {
            // An interactive shell is started without -c. bash takes BASH_FUNC_EXIT%% as a
            // function named EXIT, and a POSIX shell reads the start-up file named by ENV, so both
            // variables must be passed.
            EXPECT_EQ(c.argv, std::vector<std::string>{commandInterpreter()}) << k.what;
            bool hasEnv = false, hasBashFunction = false;
            for (const std::string& e : c.environment) {
                hasEnv = hasEnv || e.rfind("ENV=", 0) == 0;
                hasBashFunction = hasBashFunction || e.rfind("BASH_FUNC_EXIT%%=", 0) == 0;
            }
            EXPECT_TRUE(hasEnv && hasBashFunction) << k.what;
        } else {
            EXPECT_EQ(c.argv, shellArgv(k.text)) << k.what;
            EXPECT_TRUE(c.environment.empty()) << k.what;
        }
        const Screen& started = s.shownAtRun.at(0);
        EXPECT_EQ(rowText(started, 1), fitField(k.row1, 80)) << k.what;
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(rowText(started, row), std::string(80, ' ')) << k.what;
        EXPECT_EQ(started.cursorRow(), 1);
        EXPECT_EQ(started.cursorColumn(), k.cursorColumn) << k.what;
        EXPECT_EQ(screenText(s.at(after)), screenText(s.at(before))) << k.what;
        EXPECT_EQ(textAt(s.at(after), 5, 15, 25), fitField("Company 21", 25));
    }
}

TEST(HandoverCommandsTest, LocalCallWithoutDirectoryAndLocationOutsideTheTableDialsFromLocationOne) {
    TempDir dir;
    // Location 0 is not in the table, so location 1 supplies the 9 for entry 4, a local call
    // without area code. With no directory set, the names follow SEND directly, without a "/".
    writeFiles(dir, "\"\",\"\",\"\"\r\n");  // an empty location text gives 0
    Script s;
    s.t.enter().type("S").type("MEMO1\r").type("4\r").type("q");
    s.run();
    ASSERT_EQ(s.t.commands.size(), 1u);
    EXPECT_EQ(s.t.commands[0].text, "FAX SEND MEMO1 TO 9" + kLocalPhone);
    EXPECT_EQ(s.t.commands[0].argv, shellArgv("FAX SEND MEMO1 TO '9" + kLocalPhone + "'"));
    EXPECT_EQ(s.t.bells, 0);
}

TEST(HandoverCommandsTest, A124CharacterLineRunsAnd125EndsTheProgramWithError5) {
    // "FAX SEND " + names + " TO " + "9" and the 20-character phone field.
    for (const std::size_t length : {124u, 125u}) {
        TempDir dir;
        writeFiles(dir, "\"\",\"\",\"1\"\r\n");
        // The fixed parts take 9, 4 and 21 characters, so 90 letters give a line of 124 and 91
        // give 125. The limit applies to the readable text: the two quotes in the argument list do
        // not count, but the blanks that pad the phone field do.
        const std::string names(length - 9 - 4 - 21, 'A');
        Script s;
        s.t.enter().type("s").type(names + "\r").type("4\r");
        s.t.type(length == 124 ? "q" : " ");  // quit, or the fatal report's key
        s.run();
        if (length == 124) {
            ASSERT_EQ(s.t.commands.size(), 1u);
            EXPECT_EQ(s.t.commands[0].text, "FAX SEND " + names + " TO 9" + kLocalPhone);
            EXPECT_EQ(s.t.commands[0].text.size(), 124u);
            EXPECT_EQ(s.result.exitStatus, 0);
        } else {
            EXPECT_TRUE(s.t.commands.empty()) << "nothing runs";
            EXPECT_EQ(s.result.exitStatus, 1);
            EXPECT_NE(s.result.errorReport.find("Unrecoverable Run Time Error - 5"), std::string::npos)
                << s.result.errorReport;
            EXPECT_NE(s.result.errorReport.find("Illegal function call"), std::string::npos);
            // The report is checked twice, in the program's result and on the screen, since the
            // user sees only the latter.
            const std::string shown = screenText(s.t.shown);
            EXPECT_NE(shown.find("Unrecoverable Run Time Error - 5"), std::string::npos) << shown;
            EXPECT_NE(shown.find("Illegal function call"), std::string::npos);
        }
    }
}

TEST(FaxCommandsTest, SendToAnEntryWithoutAFaxNumberSaysSoAndRunsNothing) {
    TempDir dir;
    // Entry 2 has a name and no number, entry 3 neither; entry 1 a number.
    dir.write("FAXNAMES.DAT", faxRecord("Reception", "609", kLocalPhone) +
                                  faxRecord("Widgets International Hol", "212", "") +
                                  blankRecords(PhoneBook::kSize - 2));
    dir.write("LOCATION.DAT", locationRecord("Trenton", "609", "9", "91") + blankRecords(29));
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    Script s;
    // Entry 2 has an area code, which alone must not be enough to dial.
    s.t.enter().type("s").type("MEMO1\r").type("2\r");
    const std::size_t named = s.mark();
    s.t.type("x");
    const std::size_t after = s.mark();
    s.t.type("s").type("MEMO1\r").type("200\r");
    const std::size_t blank = s.mark();
    // After two refusals a normal send must still work, and it is the only command recorded.
    s.t.type("x").type("s").type("MEMO1\r").type("1\r").type("q");
    s.run();

    EXPECT_EQ(textAt(s.at(named), 23, 4, 63),
              fitField("Entry 2 (Widgets International Hol): no fax number, not sent", 63));
    EXPECT_EQ(textAt(s.at(blank), 23, 4, 63), fitField("Entry 200: no fax number, not sent", 63));
    // The key that clears the message is no command; the screen is as before.
    EXPECT_EQ(textAt(s.at(after), 23, 4, 63), std::string(63, ' '));
    EXPECT_EQ(textAt(s.at(after), 5, 15, 25), fitField("Reception", 25));
    EXPECT_EQ(s.t.bells, 2);
    ASSERT_EQ(s.t.commands.size(), 1u);
    EXPECT_EQ(s.t.commands[0].text, "FAX SEND MEMO1 TO 9" + kLocalPhone);
}

TEST(FaxCommandsTest, AnInternationalEntryIsSentWithTheOutsideLineAndItsPlus) {
    TempDir dir;
    // The area code 212 differs from the location's 609, yet neither 91 nor 212 may be added
    // before a number that starts with "+"; only the local 9 is.
    const std::string london = fitField("+44 20 7946 0958", 20);
    dir.write("FAXNAMES.DAT", faxRecord("London Agent", "212", london) + blankRecords(PhoneBook::kSize - 1));
    dir.write("LOCATION.DAT", locationRecord("Trenton", "609", "9", "91") + blankRecords(29));
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    Script s;
    s.t.enter().type("s").type("MEMO1\r").type("1\r").type("q");
    s.run();
    ASSERT_EQ(s.t.commands.size(), 1u);
    EXPECT_EQ(s.t.commands[0].text, "FAX SEND MEMO1 TO 9" + london);
    // The quotes keep the number, with its inner blanks, a single argument.
    EXPECT_EQ(s.t.commands[0].argv, shellArgv("FAX SEND MEMO1 TO '9" + london + "'"));
}
