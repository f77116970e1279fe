// Saves beside other copies of the program and other programs: an entry
// another copy wrote while this one edited it is never written over unseen,
// and another program's lock is a pause, not an end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

#include "exchange/exchange_run.hpp"
#include "io_faults.hpp"
#include "storage/record_lock.hpp"
#include "support/fake_terminal.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::size_t offsetOf(int n) { return static_cast<std::size_t>(n - 1) * 48; }

// What another copy's save does: one record written in place.
void writeRecordOnDisk(const char* file, int n, const std::string& record48) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offsetOf(n)));
    f.write(record48.data(), static_cast<std::streamsize>(record48.size()));
}

std::string recordOf(const std::string& file, int n) { return file.substr(offsetOf(n), 48); }

// A directory with entries 3 ("OLD CO") and 9 filled, blanks elsewhere.
void writeBook(const TempDir& dir) {
    std::string book = blankRecords(200);
    book.replace(offsetOf(3), 48, faxRecord("OLD CO", "212", "555-0103"));
    book.replace(offsetOf(9), 48, faxRecord("NINTH", "313", "555-0109"));
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    dir.write("FAXNAMES.DAT", book);
    dir.write("LOCATION.DAT", blankRecords(30));
}

// Replaces the open field's text: backspaces over its width, the text, Enter.
std::string replaceWith(std::string_view text, int width) {
    return std::string(static_cast<std::size_t>(width), '\b') + std::string(text) + "\r";
}

// Edits entry n with the three values, after a paging key when one is
// given; `meanwhile` runs once, at the wait where the phone field is open
// (the other copy's moment).
struct EditRun {
    FakeTerminal t;
    WaitRecorder rec{t};
    bool done = false;
    EditRun(int n, std::string_view name, std::string_view area, std::string_view phone, std::uint8_t pageKey = 0) {
        t.type(" ");
        if (pageKey != 0) t.extended(pageKey);
        t.type("e" + std::to_string(n) + "\r" + replaceWith(name, 25) + replaceWith(area, 3) + replaceWith(phone, 20));
    }
    void meanwhile(std::function<void()> act) {
        rec.afterEach = [this, act = std::move(act)](const Screen& s) {
            if (!done && textAt(s, 23, 4, 8) == "Phone  :") {
                done = true;
                act();
            }
        };
    }
    // The screen at the first wait after the last value was typed.
    const Screen* firstWaitShowing(int row, int column, std::string_view text) const {
        for (const Screen& s : rec.waits)
            if (textAt(s, row, column, static_cast<int>(text.size())) == text) return &s;
        return nullptr;
    }
};

// A list row as the page lays it out: the number ending in column 7, the
// name from column 15, the area code from 46, the phone from 55.
void expectListRow(const Screen& s, int row, int n, std::string_view name, std::string_view area,
                   std::string_view phone) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string number = std::to_string(n);
    EXPECT_EQ(textAt(s, row, 4, 5), blanks(4 - static_cast<int>(number.size())) + number + " ");
    EXPECT_EQ(textAt(s, row, 15, 25), std::string(name) + blanks(25 - static_cast<int>(name.size())));
    EXPECT_EQ(textAt(s, row, 46, 3), area);
    EXPECT_EQ(textAt(s, row, 55, 20), std::string(phone) + blanks(20 - static_cast<int>(phone.size())));
}

}  // namespace

// Two copies put a new entry into the same blank entry: the later save goes
// to the next blank entry and says where; nothing is lost. While it says so
// the page already shows the book as it stands, both entries where the page
// holds them, and nothing else on the screen differs from after the key.
TEST(SharedSavesTest, ANewEntryForABlankEntryTakenMeanwhileGoesToTheNextBlankOne) {
    struct Case {
        int n;
        int storedAs;
        std::uint8_t pageKey;
        // The list rows of entries n and storedAs; 0 where the page does not hold it.
        int theirsRow;
        int mineRow;
    };
    // Entry 8 is next to 7; after 2 comes 3, filled, so 4; after 200 comes 1.
    // The first page (1-10) holds 1 but not 200, the last (191-200) 200 but not 1.
    for (const Case c :
         {Case{7, 8, 0, 11, 12}, Case{2, 4, 0, 6, 8}, Case{200, 1, 0, 0, 5}, Case{200, 1, key::kEnd, 14, 0}}) {
        SCOPED_TRACE(std::to_string(c.n) + (c.pageKey != 0 ? " on the last page" : " on the first page"));
        TempDir dir;
        writeBook(dir);
        EditRun run(c.n, "MINE LTD", "415", "555-0200", c.pageKey);
        run.meanwhile([&] { writeRecordOnDisk("FAXNAMES.DAT", c.n, faxRecord("THEIRS INC", "617", "555-0300")); });
        run.t.type(" q");
        EXPECT_EQ(runScenario(run.t).exitStatus, 0);
        const std::string book = dir.read("FAXNAMES.DAT");
        EXPECT_EQ(recordOf(book, c.n), faxRecord("THEIRS INC", "617", "555-0300")) << "theirs stays";
        EXPECT_EQ(recordOf(book, c.storedAs), faxRecord("MINE LTD", "415", "555-0200")) << "mine next to it";
        const std::string told = "Entry " + std::to_string(c.n) + " was taken meanwhile; yours is entry " +
                                 std::to_string(c.storedAs) + ". Press a key";
        const Screen* s = run.firstWaitShowing(23, 4, told);
        ASSERT_NE(s, nullptr) << "said on the prompt line";
        EXPECT_EQ(textAt(*s, 23, 4 + static_cast<int>(told.size()), 66 - static_cast<int>(told.size())),
                  blanks(66 - static_cast<int>(told.size())));
        EXPECT_EQ(textAt(run.rec.last(), 23, 4, 66), blanks(66)) << "blank again after the key";
        EXPECT_EQ(run.t.bells, 1);

        if (c.theirsRow != 0) expectListRow(*s, c.theirsRow, c.n, "THEIRS INC", "617", "555-0300");
        if (c.mineRow != 0) expectListRow(*s, c.mineRow, c.storedAs, "MINE LTD", "415", "555-0200");
        // Outside the message's columns 4-69 of row 23, every cell as after the key.
        const Screen& after = run.rec.last();
        std::string differing;
        for (int row = 1; row <= Screen::kRows; ++row) {
            for (int column = 1; column <= Screen::kColumns; ++column) {
                if (row == 23 && column >= 4 && column <= 69) continue;
                if (!(s->cell(row, column) == after.cell(row, column)))
                    differing += " " + std::to_string(row) + ":" + std::to_string(column);
            }
        }
        EXPECT_EQ(differing, "");
    }
}

// A book with no blank entry left: the question instead.
TEST(SharedSavesTest, WithNoBlankEntryLeftTheUserChooses) {
    TempDir dir;
    writeBook(dir);
    std::string full;
    for (int n = 1; n <= 200; ++n) full += n == 5 ? blankRecords(1) : faxRecord("FIRM", "000", std::to_string(n));
    dir.write("FAXNAMES.DAT", full);
    EditRun run(5, "MINE LTD", "415", "555-0200");
    run.meanwhile([&] { writeRecordOnDisk("FAXNAMES.DAT", 5, faxRecord("THEIRS INC", "617", "555-0300")); });
    run.t.type("m q");
    EXPECT_EQ(runScenario(run.t).exitStatus, 0);
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 5), faxRecord("MINE LTD", "415", "555-0200"));
    EXPECT_NE(run.firstWaitShowing(24, 4, "Mine  : MINE LTD"), nullptr);
}

// An entry another copy changed while this one edited it (all of it, or
// only the area code or the number, which a compare of the names alone
// would miss): both are shown, row 23 theirs and row 24 mine, with the
// keys, over columns 4 to 78, the credit line included; the choice is what
// stays, and the credit line comes back whole.
TEST(SharedSavesTest, AChangedEntryShowsBothAndKeepsTheChoice) {
    struct Case {
        const char* what;
        std::string theirs;  // their record of entry 3 ("OLD CO", "212", "555-0103" before)
        std::string theirsShown;
        char choice;
    };
    const std::string everything = faxRecord("THEIRS INC", "617", "555-0300");
    const std::string everythingShown = "THEIRS INC" + blanks(15) + " 617 555-0300" + blanks(12);
    const Case cases[] = {
        {"all of it, mine kept", everything, everythingShown, 'm'},
        {"all of it, theirs kept", everything, everythingShown, 't'},
        {"all of it, M", everything, everythingShown, 'M'},
        {"all of it, T", everything, everythingShown, 'T'},
        {"only the area code", faxRecord("OLD CO", "617", "555-0103"),
         "OLD CO" + blanks(19) + " 617 555-0103" + blanks(12), 't'},
        {"only the number", faxRecord("OLD CO", "212", "555-0300"),
         "OLD CO" + blanks(19) + " 212 555-0300" + blanks(12), 't'},
    };
    const std::string mineShown = "MINE LTD" + blanks(17) + " 415 555-0200" + blanks(12);
    const std::string side = "\u2551";  // the frame's vertical line
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBook(dir);
        EditRun run(3, "MINE LTD", "415", "555-0200");
        run.meanwhile([&] { writeRecordOnDisk("FAXNAMES.DAT", 3, c.theirs); });
        // An ignored letter and an extended key (which beeps) first.
        run.t.type("x").extended(key::kF1).type(std::string(1, c.choice) + "q");
        EXPECT_EQ(runScenario(run.t).exitStatus, 0);
        const bool mine = c.choice == 'm' || c.choice == 'M';
        EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 3), mine ? faxRecord("MINE LTD", "415", "555-0200") : c.theirs);
        const Screen* asked = run.firstWaitShowing(23, 4, "Theirs:");
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(rowText(*asked, 23), side + "  Theirs: " + c.theirsShown + "  T Keep theirs" + blanks(3) + side);
        EXPECT_EQ(rowText(*asked, 24), side + "  Mine  : " + mineShown + "  M Keep mine" + blanks(5) + side);
        EXPECT_EQ(rowAttributes(*asked, 23), std::string(63, '.') + "B" + std::string(16, '.'));
        EXPECT_EQ(rowAttributes(*asked, 24), std::string(63, '.') + "B" + std::string(16, '.'));
        EXPECT_EQ(run.t.bells, 2) << "one when asked, one for F1";
        // The whole screen back: list row, prompt line and credit line.
        const Screen& after = run.rec.last();
        EXPECT_EQ(rowText(after, 24), side + blanks(51) + "VESTRAL Fax Front End v1.0 " + side);
        EXPECT_EQ(rowText(after, 23), side + blanks(78) + side);
        EXPECT_EQ(textAt(after, 7, 15, 25), mine ? "MINE LTD" + blanks(17) : c.theirsShown.substr(0, 25));
    }
}

// Confirming an entry unchanged while another copy changed it: theirs stays,
// without a question (nothing of this user's is lost).
TEST(SharedSavesTest, AnEntryConfirmedUnchangedLeavesTheirsWithoutAQuestion) {
    TempDir dir;
    writeBook(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    t.type(" e3\r\r\r\rq");
    bool written = false;
    rec.afterEach = [&](const Screen& s) {
        if (!written && textAt(s, 23, 4, 8) == "Phone  :") {
            written = true;
            writeRecordOnDisk("FAXNAMES.DAT", 3, faxRecord("THEIRS INC", "617", "555-0300"));
        }
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 3), faxRecord("THEIRS INC", "617", "555-0300"));
    EXPECT_EQ(t.bells, 0);
    EXPECT_EQ(textAt(rec.last(), 7, 15, 10), "THEIRS INC");
}

// An import from the command line while a copy has its editor open on blank
// entry 1: the import stores in entry 1, and the copy's save sees it.
TEST(SharedSavesTest, AnImportBesideAnOpenEditorLosesNeitherEntry) {
    TempDir dir;
    writeBook(dir);
    dir.write("new.csv", "Company,Fax\r\nIMPORTED CO,+1 (212) 555-0199\r\n");
    EditRun run(1, "TYPED CO", "415", "555-0200");
    std::ostringstream out, err;
    int status = -1;
    run.meanwhile([&] { status = exchange::runImport("new.csv", false, out, err); });
    run.t.type(" q");
    EXPECT_EQ(runScenario(run.t).exitStatus, 0);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(out.str().find("row 2: stored as entry 1: IMPORTED CO"), std::string::npos) << out.str();
    const std::string book = dir.read("FAXNAMES.DAT");
    EXPECT_EQ(recordOf(book, 1), faxRecord("IMPORTED CO", "212", "5550199"));
    EXPECT_EQ(recordOf(book, 2), faxRecord("TYPED CO", "415", "555-0200"));
    EXPECT_NE(run.firstWaitShowing(23, 4, "Entry 1 was taken meanwhile; yours is entry 2. Press a key"), nullptr);
}

// The location editor: a location another copy changed meanwhile is the
// user's to choose, on the setup screen's rows 23 and 24.
TEST(SharedSavesTest, AChangedLocationShowsBothAndKeepsTheChoice) {
    for (const char choice : {'m', 't'}) {
        SCOPED_TRACE(choice);
        TempDir dir;
        writeBook(dir);
        FakeTerminal t;
        WaitRecorder rec(t);
        t.type(" ").extended(key::kF2);
        t.type("e4\r" + replaceWith("MINE", 25) + "\r\r" + replaceWith("9", 10));
        t.type(std::string(1, choice)).extended(key::kF2).type("q");
        bool written = false;
        rec.afterEach = [&](const Screen& s) {
            if (!written && textAt(s, 23, 4, 22) == "Long Distance Prefix :") {
                written = true;
                writeRecordOnDisk("LOCATION.DAT", 4, locationRecord("THEIRS", "617", "8", "8,1"));
            }
        };
        EXPECT_EQ(runScenario(t).exitStatus, 0);
        EXPECT_EQ(recordOf(dir.read("LOCATION.DAT"), 4),
                  choice == 'm' ? locationRecord("MINE", "", "", "9") : locationRecord("THEIRS", "617", "8", "8,1"));
        bool asked = false;
        for (const Screen& s : rec.waits) {
            if (textAt(s, 23, 4, 7) != "Theirs:") continue;
            asked = true;
            EXPECT_EQ(textAt(s, 23, 12, 51), "THEIRS" + blanks(19) + " 617 8" + blanks(9) + " 8,1" + blanks(7));
            EXPECT_EQ(textAt(s, 24, 4, 8), "Mine  : ");
            EXPECT_EQ(textAt(s, 24, 64, 16), "M Keep mine" + blanks(5)) << "nothing of the credit line beside it";
            EXPECT_EQ(textAt(s, 23, 64, 16), "T Keep theirs" + blanks(3));
            break;
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(textAt(rec.last(), 24, 53, 26), "VESTRAL Fax Front End v1.0") << "the credit line whole again";
    }
}

// Another program holds a record locked when the last Enter is pressed:
// after half a second the prompt line names the entry waited for, and the
// typed values are written once the lock is let go. Entry 7 taken by
// another copy meanwhile: the save goes to blank entry 8, and waits for it.
TEST(SharedSavesTest, ASaveWaitsForAnotherProgramsLockAndSaysSo) {
    struct Case {
        int n;
        int locked;
        bool takenMeanwhile;
        int storedAs;
    };
    for (const Case c : {Case{3, 3, false, 3}, Case{7, 8, true, 8}}) {
        SCOPED_TRACE("entry " + std::to_string(c.n));
        TempDir dir;
        writeBook(dir);
        EditRun run(c.n, "MINE LTD", "415", "555-0200");
        std::unique_ptr<LockHolder> other;
        run.meanwhile([&] {
            if (c.takenMeanwhile) writeRecordOnDisk("FAXNAMES.DAT", c.n, faxRecord("THEIRS INC", "617", "555-0300"));
            other =
                std::make_unique<LockHolder>("FAXNAMES.DAT", offsetOf(c.locked), 48, std::chrono::milliseconds(1500));
        });
        std::vector<std::string> promptLines;
        run.t.onPresent = [&](const Screen& s) {
            const std::string line = textAt(s, 23, 4, 66);
            if (promptLines.empty() || promptLines.back() != line) promptLines.push_back(line);
        };
        run.t.type(c.takenMeanwhile ? " q" : "q");
        EXPECT_EQ(runScenario(run.t).exitStatus, 0);
        ASSERT_TRUE(other && other->holding());
        EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), c.storedAs), faxRecord("MINE LTD", "415", "555-0200"));
        const std::string said = "Entry " + std::to_string(c.locked) + " is locked by another program; waiting...";
        EXPECT_NE(std::find(promptLines.begin(), promptLines.end(), said + blanks(66 - static_cast<int>(said.size()))),
                  promptLines.end())
            << testing::PrintToString(promptLines);
        EXPECT_EQ(textAt(run.rec.last(), 23, 4, 66), blanks(66)) << "blank again once saved";
    }
}

// A lock held past the longest wait (set short here) ends in error 70: the
// typed values cannot be written. The report names the reason and the
// routine that met the lock.
TEST(SharedSavesTest, ALockThatOutlivesTheWaitIsError70) {
    struct Case {
        const char* what;
        bool lockedBeforeTheEdit;  // else while the phone field is open
        const char* place;
    };
    for (const Case c : {Case{"the save", false, "writeRecord"}, Case{"the edit's re-read", true, "readRecord"}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBook(dir);
        const auto wait = std::chrono::milliseconds(300);
        setLongestLockWait(wait);
        FakeTerminal t;
        WaitRecorder rec(t);
        std::unique_ptr<LockHolder> other;
        t.type(" e3\r" + replaceWith("MINE LTD", 25) + replaceWith("415", 3) + replaceWith("555-0200", 20));
        rec.afterEach = [&](const Screen& s) {
            const bool now = c.lockedBeforeTheEdit ? textAt(s, 23, 4, 23) == "Enter Record # to Edit:"
                                                   : textAt(s, 23, 4, 8) == "Phone  :";
            if (now && !other) other = std::make_unique<LockHolder>("FAXNAMES.DAT", offsetOf(3), 48);
        };
        t.redirected = true;
        const auto started = std::chrono::steady_clock::now();
        const ProgramResult result = runScenario(t);
        const auto took = std::chrono::steady_clock::now() - started;
        setLongestLockWait(kLongestLockWait);
        EXPECT_GE(took, wait) << "waited the whole wait";
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.errorReport.find("Unrecoverable Run Time Error - 70"), std::string::npos)
            << result.errorReport;
        EXPECT_NE(result.errorReport.find("record locked by another program"), std::string::npos);
        EXPECT_NE(result.errorReport.find(std::string(c.place) + " FAXNAMES.DAT"), std::string::npos)
            << result.errorReport;
        EXPECT_EQ(result.errorReport.find("loadTables"), std::string::npos) << result.errorReport;
        EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 3), faxRecord("OLD CO", "212", "555-0103"));
    }
}

// Idle on the main screen while another program holds a record locked and
// another copy writes: the copy goes on, and shows the write once the
// lock is let go.
TEST(SharedSavesTest, AReReadThatMeetsALockTriesAgainLater) {
    TempDir dir;
    writeBook(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    t.type(" xxxq");
    std::unique_ptr<LockHolder> other;
    rec.afterEach = [&](const Screen&) {
        if (rec.waits.size() == 2) {
            other = std::make_unique<LockHolder>("FAXNAMES.DAT", offsetOf(150), 48);
            writeRecordOnDisk("FAXNAMES.DAT", 2, faxRecord("WRITTEN", "212", "555-0102"));
        }
        if (rec.waits.size() == 3) other.reset();
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    ASSERT_EQ(rec.waits.size(), 5u);
    EXPECT_EQ(textAt(rec.waits[2], 6, 15, 7), blanks(7)) << "not read while locked";
    EXPECT_EQ(textAt(rec.waits[3], 6, 15, 7), "WRITTEN") << "read once let go";
}
