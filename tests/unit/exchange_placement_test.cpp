/*
 * Checks the decision where an imported entry goes in the phone book: already present, stored in a
 * blank entry, an update, or refused. placeEntry is tried on a small sample book, then on a full
 * one, and BookIndex is checked to keep its answers right while entries change under it. Entry
 * numbers count from 1, while the vector that holds the book counts from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "exchange/placement.hpp"
#include "storage/fixed_text.hpp"

using namespace vestral;
using namespace vestral::exchange;

namespace {

FaxEntry entry(std::string_view name, std::string_view area, std::string_view phone) {
    return {fitField(name, FaxEntry::kNameWidth), fitField(area, FaxEntry::kAreaWidth),
            fitField(phone, FaxEntry::kPhoneWidth)};
}

// Record 0 stands for a contact without a number of its own; any other value asks for that very
// entry.
NewEntry made(const FaxEntry& e, int record = 0) {
    NewEntry m;
    m.entry = e;
    m.record = record;
    return m;
}

// Fills entries 1, 2, 4 and 6, so 3 and 5 are the first blank ones.
std::vector<FaxEntry> book() {
    std::vector<FaxEntry> b(PhoneBook::kSize);
    b[0] = entry("Acme", "212", "5551234");
    b[1] = entry("Acme", "212", "5559999");  // the same name a second time
    b[3] = entry("Widgets", "", "0201234");
    b[5] = entry("", "", "0207777");
    b[5].companyName = std::string("Zero") + std::string(FaxEntry::kNameWidth - 4, '\0');  // a short file's fill
    return b;
}

using Kind = Placement::Kind;

struct Case {
    const char* what;
    NewEntry made;
    bool update;
    Kind kind;
    int entry;
    // Where the search for a blank entry stands after the call. A row with its own record number
    // does not move it.
    int nextAfter;
};

TEST(PlacementTest, TheDecisionOnTheBookAsItIs) {
    // Equal contents are looked for before an equal name: Acme with 5559999 is found at entry 2,
    // although entry 1 bears the name first. With an unknown number the answer is that first one.
    // For a new name the search stops on entry 3 itself, not past it.
    const Case cases[] = {
        {"already there", made(entry("Acme", "212", "5559999")), false, Kind::already, 2, 1},
        {"another fax number", made(entry("Acme", "212", "5550000")), false, Kind::otherNumber, 1, 1},
        {"another fax number, --update", made(entry("Acme", "212", "5550000")), true, Kind::update, 1, 1},
        {"the name with fill of zero bytes", made(entry("Zero", "", "9")), false, Kind::otherNumber, 6, 1},
        {"a new name: the next blank", made(entry("New", "", "1")), false, Kind::store, 3, 3},
        {"a backup row into its blank entry", made(entry("New", "", "1"), 5), false, Kind::store, 5, 1},
        {"a backup row already there", made(entry("Widgets", "", "0201234"), 4), false, Kind::already, 4, 1},
        {"a backup row on another entry", made(entry("Other", "", "1"), 4), false, Kind::taken, 4, 1},
        {"a backup row, same name, --update", made(entry("Widgets", "", "1"), 4), true, Kind::update, 4, 1},
    };
    for (const auto& c : cases) {
        int next = 1;
        const Placement p = placeEntry(book(), c.made, c.update, next);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(p.entry, c.entry) << c.what;
        EXPECT_EQ(next, c.nextAfter) << c.what;
    }
}

TEST(PlacementTest, AFullBookTakesNothingNew) {
    std::vector<FaxEntry> b(PhoneBook::kSize, entry("Firm", "", "1"));
    for (int n = 0; n < PhoneBook::kSize; ++n)
        b[static_cast<std::size_t>(n)].companyName = fitField("Firm " + std::to_string(n), 25);
    int next = 1;
    EXPECT_EQ(placeEntry(b, made(entry("Another", "", "2")), false, next).kind, Kind::full);
    // One past the last entry marks the search as used up.
    EXPECT_EQ(next, PhoneBook::kSize + 1);
}

TEST(PlacementTest, TheIndexFollowsEachChangedEntry) {
    BookIndex index(book());
    // Entry 1 changes: the name is now first found at entry 2, its old
    // contents nowhere.
    index.set(1, entry("Other", "", "7"));
    // Zero means not found, which is possible because entry numbers begin at 1.
    EXPECT_EQ(index.holding(entry("Acme", "212", "5551234")), 0);
    // The search by name ignores the area code and the number, so both can be left empty.
    EXPECT_EQ(index.named(entry("Acme", "", "")), 2);
    EXPECT_EQ(index.holding(entry("Other", "", "7")), 1);
    // Entry 3 takes the same contents as entry 2: the first one is named.
    index.set(3, entry("Acme", "212", "5559999"));
    EXPECT_EQ(index.holding(entry("Acme", "212", "5559999")), 2);
    index.set(2, FaxEntry{});
    // With entry 2 emptied, the copy in entry 3 has to surface; an index that kept only one entry
    // for each content would lose it.
    EXPECT_EQ(index.holding(entry("Acme", "212", "5559999")), 3);
    EXPECT_EQ(index.named(entry("Acme", "", "")), 3);
    // A blank name is never a name found.
    EXPECT_EQ(index.named(FaxEntry{}), 0);
    int next = 1;
    // Entry 1 is filled and entry 2 was emptied above, so the search sees the changed book and not
    // the one the index was built from.
    EXPECT_EQ(placeEntry(index, made(entry("New", "", "1")), false, next).entry, 2);
}

}  // namespace
