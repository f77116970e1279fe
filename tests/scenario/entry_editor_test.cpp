#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage/fixed_text.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

const std::string kBlock = "\u2593";  // the end marker, code 178

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Entry n holds "FIRM n", area code n as three digits, phone "555-n".
std::string firmRecord(int n) {
    std::string area = std::to_string(n % 1000);
    area.insert(0, 3 - area.size(), '0');
    return faxRecord("FIRM " + std::to_string(n), area, "555-" + std::to_string(n));
}

std::string firmBook(int count = 200) {
    std::string book;
    for (int n = 1; n <= count; ++n) book += firmRecord(n);
    return book;
}

std::size_t offsetOf(int n) { return static_cast<std::size_t>(n - 1) * 48; }

// Empties a field of `width` and types a new value, then Enter.
std::string replaceWith(std::string_view text, int width) {
    return std::string(static_cast<std::size_t>(width), '\b') + std::string(text) + "\r";
}

// The scenario run from the main screen, past the notice.
struct EditorRun : ScenarioRun {
    EditorRun() {
        t.type(" ");  // the notice
    }
    // E and the entry number at the main screen.
    void edit(int n) { t.type("e" + std::to_string(n) + "\r"); }
    // The first screen, at a key wait, whose prompt line starts with prompt.
    const Screen* firstWaitWith(std::string_view prompt) const {
        for (const Screen& s : waits)
            if (textAt(s, 23, 4, static_cast<int>(prompt.size())) == prompt) return &s;
        return nullptr;
    }
};

}  // namespace

TEST(EntryEditorTest, EditingFirstAndLastEntryChangesOnlyTheirRecord) {
    for (int n : {1, 200}) {
        SCOPED_TRACE(n);
        TempDir dir;
        const std::string book = firmBook();
        dir.write("FAXNAMES.DAT", book);
        EditorRun run;
        run.edit(n);
        run.t.type(replaceWith("ACME CORP", 25) + replaceWith("617", 3) + replaceWith("123-4567", 20));
        run.t.type("q");
        EXPECT_EQ(run.run().exitStatus, 0);
        std::string expected = book;
        expected.replace(offsetOf(n), 48, faxRecord("ACME CORP", "617", "123-4567"));
        const std::string file = dir.read("FAXNAMES.DAT");
        EXPECT_EQ(file.size(), 9600u);
        EXPECT_EQ(file, expected);
        // The page at topEntry (entries 1 to 10) was redrawn.
        const Screen& atQuit = run.waits.back();
        EXPECT_EQ(textAt(atQuit, 5, 15, 25), n == 1 ? fitField("ACME CORP", 25) : fitField("FIRM 1", 25));
        EXPECT_EQ(textAt(atQuit, 5, 46, 3), n == 1 ? "617" : "001");
        EXPECT_EQ(textAt(atQuit, 14, 4, 36), "  10 " + blanks(6) + fitField("FIRM 10", 25));
    }
}

TEST(EntryEditorTest, FieldsAreOfferedOneAfterTheOtherOnThePromptLine) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", firmBook());
    EditorRun run;
    run.edit(3);
    run.t.type(" LTD\r");                 // name: appended to
    run.t.type("\r");                     // area code: kept
    run.t.type(replaceWith("9876", 20));  // phone: replaced
    run.t.type("q");
    EXPECT_EQ(run.run().exitStatus, 0);

    const Screen* name = run.firstWaitWith("Name   :");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(textAt(*name, 23, 2, 78), "  Name   : FIRM 3" + blanks(19) + kBlock + blanks(41));
    EXPECT_EQ(textAt(*name, 24, 2, 51), blanks(16) + " ^ " + blanks(32));
    // The edit prompt and its answer are gone; the row under edit still shows the old values.
    EXPECT_EQ(textAt(*name, 7, 15, 25), fitField("FIRM 3", 25));

    const Screen* area = run.firstWaitWith("Area Code:");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(textAt(*area, 23, 2, 78), "  Area Code: 003" + kBlock + blanks(61));
    EXPECT_EQ(textAt(*area, 24, 2, 51), blanks(15) + " ^ " + blanks(33));

    const Screen* phone = run.firstWaitWith("Phone  :");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(textAt(*phone, 23, 2, 78), "  Phone  : 555-3" + blanks(15) + kBlock + blanks(46));
    EXPECT_EQ(textAt(*phone, 24, 2, 51), blanks(15) + " ^ " + blanks(33));
    EXPECT_EQ(textAt(*phone, 7, 15, 25), fitField("FIRM 3", 25));

    // Afterwards the prompt line and the caret row are clear and row 7 shows the new entry.
    const Screen& atQuit = run.waits.back();
    EXPECT_EQ(textAt(atQuit, 23, 2, 78), blanks(78));
    EXPECT_EQ(textAt(atQuit, 24, 2, 51), blanks(51));
    EXPECT_EQ(textAt(atQuit, 7, 4, 71),
              "   3       " + fitField("FIRM 3 LTD", 25) + blanks(6) + "003" + blanks(6) + fitField("9876", 20));
    EXPECT_EQ(dir.read("FAXNAMES.DAT").substr(offsetOf(3), 48), faxRecord("FIRM 3 LTD", "003", "9876"));
}

TEST(EntryEditorTest, NameOfTwentyFiveCharactersIsStoredAndOfferedWhole) {
    TempDir dir;
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    EditorRun run;
    run.edit(7);
    run.t.type(name + "\r\r\r");
    run.edit(7);
    run.t.type("\r\r\rq");
    EXPECT_EQ(run.run().exitStatus, 0);
    std::string expected = blankRecords(200);
    expected.replace(offsetOf(7), 48, name + blanks(23));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), expected);
    EXPECT_EQ(run.t.bells, 0);

    // The second time the name field opens it holds all 25 characters.
    int nameFields = 0;
    for (const Screen& s : run.waits) {
        if (textAt(s, 23, 4, 8) != "Name   :") continue;
        if (++nameFields < 27) continue;  // the first field's 26 keys
        EXPECT_EQ(textAt(s, 23, 13, 26), name + kBlock);
        EXPECT_EQ(textAt(s, 24, 36, 5), "  ^  ");
        break;
    }
    EXPECT_EQ(nameFields, 27);
}

TEST(EntryEditorTest, LongerPasteIsCutByTheEditor) {
    TempDir dir;
    EditorRun run;
    run.edit(2);
    run.t.type("THIRTY CHARACTERS OF NAME TEXT\r");
    run.t.type("1234\r");
    run.t.type("\rq");
    EXPECT_EQ(run.run().exitStatus, 0);
    std::string expected = blankRecords(200);
    expected.replace(offsetOf(2), 48, faxRecord("THIRTY CHARACTERS OF NAME", "123", ""));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), expected);
    EXPECT_EQ(run.t.bells, 6) << "five dropped name characters, one area code digit";
}

TEST(EntryEditorTest, ThreeEntersRewriteTheSameBytes) {
    // Setting the file's time back while the phone field is open shows that
    // confirming all three fields writes the entry again.
    struct Case {
        std::string book;
        int n;
    };
    for (const Case& c : {Case{firmBook(), 1}, Case{firmBook(), 123}, Case{blankRecords(200), 5}}) {
        SCOPED_TRACE(c.n);
        TempDir dir;
        dir.write("FAXNAMES.DAT", c.book);
        EditorRun run;
        bool overwritten = false;
        run.recorder.afterEach = [&](const Screen& s) {
            if (!overwritten && textAt(s, 23, 4, 8) == "Phone  :") {
                const timespec longAgo[2] = {{1000, 0}, {1000, 0}};
                overwritten = ::utimensat(AT_FDCWD, "FAXNAMES.DAT", longAgo, 0) == 0;
            }
        };
        run.edit(c.n);
        run.t.type("\r\r\rq");
        EXPECT_EQ(run.run().exitStatus, 0);
        EXPECT_TRUE(overwritten);
        EXPECT_EQ(dir.read("FAXNAMES.DAT"), c.book);
        struct stat st {};
        ASSERT_EQ(::stat("FAXNAMES.DAT", &st), 0);
        EXPECT_GT(st.st_mtim.tv_sec, 1000) << "written again";
        if (c.n == 5) {
            // An empty entry starts each field empty, the caret at its first column.
            const Screen* name = run.firstWaitWith("Name   :");
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(textAt(*name, 23, 13, 26), blanks(25) + kBlock);
            EXPECT_EQ(textAt(*name, 24, 12, 3), " ^ ");
        }
    }
}

TEST(EntryEditorTest, EntryBeyondTheEndOfAShortFileExtendsIt) {
    TempDir dir;
    const std::string shortBook = firmBook(100);
    ASSERT_EQ(shortBook.size(), 4800u);
    dir.write("FAXNAMES.DAT", shortBook);
    EditorRun run;
    run.edit(150);
    // The missing record loads as zero bytes, which are not fill blanks:
    // the name field is offered full and must be emptied first.
    run.t.type(replaceWith("SHORT FILE CO", 25));
    run.t.type("\r\r");
    run.t.type("q");
    EXPECT_EQ(run.run().exitStatus, 0);
    const std::string file = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(file.size(), 7200u);
    EXPECT_EQ(file.substr(0, 4800), shortBook);
    EXPECT_EQ(file.substr(7152), fitField("SHORT FILE CO", 25) + std::string(23, '\0'));
}
