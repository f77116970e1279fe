#include "phonebook/name_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fixed_text.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

const std::string kFullName = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// Entry n is "FIRM n" except for a few names the searches aim at.
std::string nameOf(int n) {
    switch (n) {
    case 1:
        return "ZEBRA";
    case 57:
        return "ACME WIDGETS";
    case 60:
        return "\x82"
               "COLE ROYALE";  // small e acute, code 130
    case 70:
        return kFullName;
    case 120:
        return "ACME AGAIN";
    case 195:
        return "OMEGA";
    default:
        return "FIRM " + std::to_string(n);
    }
}

std::string searchBook() {
    std::string book;
    for (int n = 1; n <= 200; ++n) book += faxRecord(nameOf(n), "", "");
    return book;
}

// The 25 cells of a stored name as the screen shows them (UTF-8).
std::string shownName(int n) {
    if (n == 60) return "\u00e9COLE ROYALE" + std::string(13, ' ');
    return fitField(nameOf(n), 25);
}

// Columns 4 to 39 of a list row showing entry n: its number with the last
// digit in column 7, then the name from column 15.
std::string listRow(int n) {
    const std::string number = std::to_string(n);
    return std::string(4 - number.size(), ' ') + number + " " + std::string(6, ' ') + shownName(n);
}

void expectPage(const Screen& s, int first) {
    int n = first;
    for (int row = 5; row <= 14; ++row) {
        EXPECT_EQ(textAt(s, row, 4, 36), listRow(n)) << "row " << row;
        n = n == 200 ? 1 : n + 1;
    }
}

// The whole program: keys after the notice, the screen at each key wait.
struct SearchRun : ScenarioRun {
    TempDir dir;
    SearchRun() {
        dir.write("FAXNAMES.DAT", searchBook());
        t.type(" ");
    }
    void run(std::string_view keysBeforeQuit) {
        t.type(keysBeforeQuit);
        t.type("q");
        EXPECT_EQ(ScenarioRun::run().exitStatus, 0);
    }
    const Screen& atQuit() const { return waits.back(); }
};

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

TEST(NameSearchTest, LettersAToZAreFoldedEitherWay) {
    for (const char* text : {"acme", "ACME", "AcMe", "ac", "ACME WIDGETS"}) {
        SCOPED_TRACE(text);
        SearchRun r;
        r.run(std::string("f") + text + "\r");
        expectPage(r.atQuit(), 57);
        EXPECT_EQ(textAt(r.atQuit(), 23, 4, 63), blanks(63));
    }
}

TEST(NameSearchTest, PromptStandsOnThePromptLine) {
    SearchRun r;
    r.run("facme\r");
    ASSERT_GE(r.waits.size(), 3u);
    const Screen& asking = r.waits[2];  // after the notice key and F
    EXPECT_EQ(textAt(asking, 23, 4, 22), "Enter Search String:  ");
}

TEST(NameSearchTest, PagingGoesOnFromTheEntryFound) {
    SearchRun r;
    r.t.type("fACME\r");
    r.t.extended(key::kPageDown);
    r.t.extended(key::kPageUp);
    r.t.extended(key::kPageUp);
    r.run("");
    // The waits before the last three keys and before Q.
    const std::size_t last = r.waits.size() - 1;
    expectPage(r.waits[last - 3], 57);
    expectPage(r.waits[last - 2], 67);
    expectPage(r.waits[last - 1], 57);
    expectPage(r.waits[last], 47);
}

TEST(NameSearchTest, EmptyTextMatchesTheFirstEntry) {
    SearchRun r;
    r.t.extended(key::kPageDown);
    r.t.extended(key::kPageDown);
    r.run("f\r");
    expectPage(r.waits[r.waits.size() - 2], 21);
    expectPage(r.atQuit(), 1);
}

TEST(NameSearchTest, MatchNearTheEndWrapsThePage) {
    SearchRun r;
    r.run("fomega\r");
    expectPage(r.atQuit(), 195);
    EXPECT_EQ(textAt(r.atQuit(), 10, 4, 36), listRow(200));
    EXPECT_EQ(textAt(r.atQuit(), 11, 4, 36), listRow(1));
}

TEST(NameSearchTest, NoMatchLeavesTheScreenAsItWasWithThePromptLineCleared) {
    // 26 characters never match, even though the first 25 are a stored name.
    for (const std::string& text : {kFullName + "Z",
                                    std::string("\x90"
                                                "COLE"),
                                    std::string("NOBODY")}) {
        SCOPED_TRACE(text);
        SearchRun r;
        r.t.extended(key::kPageDown);
        r.run("f" + text + "\r");
        const Screen& before = r.waits[2];  // at the main screen, before F
        EXPECT_EQ(screenText(r.atQuit()), screenText(before));
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowAttributes(r.atQuit(), row), rowAttributes(before, row));
        expectPage(r.atQuit(), 11);
        EXPECT_EQ(r.t.bells, 0);
    }
}

TEST(NameSearchTest, OnlyAToZAreFolded) {
    // Small e acute (130) is not folded to capital E acute (144); the
    // plain letters after it are.
    SearchRun r;
    r.run(
        "f\x82"
        "cole\r");
    expectPage(r.atQuit(), 60);
}

TEST(NameSearchTest, StoredFillBlanksCountAndTheFirstMatchWins) {
    struct Case {
        std::string text;
        int found;  // 0: no match
    };
    const Case cases[] = {
        {"ZEBRA", 1},
        {"zebra ", 1},  // the fill blank after the name
        {"ZEBRA" + blanks(20), 1},
        {"ZEBRA" + blanks(21), 0},  // 26 characters
        {"ZEBRA X", 0},
        {"acme", 57},  // 57 comes before 120
        {"acme a", 120},
        {kFullName, 70},
        {"abcdefghijklmnopqrstuvwxy", 70},
        {kFullName + " ", 0},
        {"", 1},
        {"\x90", 0},
    };
    PhoneBook book;
    for (int n = 1; n <= 200; ++n) book.store(n, FaxEntry{fitField(nameOf(n), 25), "   ", blanks(20)});
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        FakeTerminal t;
        Console console(t);
        ProgramState state;
        state.phoneBook = book;
        state.topEntry = 33;
        const Screen untouched = console.screen();
        EXPECT_EQ(findByName(console, state, c.text), c.found != 0);
        if (c.found != 0) {
            EXPECT_EQ(state.topEntry, c.found);
            expectPage(console.screen(), c.found);
        } else {
            EXPECT_EQ(state.topEntry, 33);
            EXPECT_EQ(console.screen(), untouched);
        }
    }
}

TEST(NameSearchTest, FindCommandKeepsTheSearchTextAndEverySearchStartsAtEntryOne) {
    PhoneBook book;
    for (int n = 1; n <= 200; ++n) book.store(n, FaxEntry{fitField(nameOf(n), 25), "   ", blanks(20)});
    FakeTerminal t;
    Console console(t);
    ProgramState state;
    state.phoneBook = book;
    state.topEntry = 191;
    t.type("AcMe\r");
    t.type("acme\r");
    findCommand(console, state);
    EXPECT_EQ(state.searchText, "AcMe");
    EXPECT_EQ(state.topEntry, 57);
    expectPage(console.screen(), 57);
    EXPECT_EQ(textAt(console.screen(), 23, 4, 63), blanks(63));
    // Searching again from the page found finds the same entry, not the next ACME.
    findCommand(console, state);
    EXPECT_EQ(state.searchText, "acme");
    EXPECT_EQ(state.topEntry, 57);
    expectPage(console.screen(), 57);
}
