// The stations page of FAX options (W): the kept stations paged, one
// corrected and one cleared, and the two settings changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "fax/records/stations.hpp"
#include "fax/screen/options_screen.hpp"
#include "fax_test_support.hpp"
#include "support/fake_terminal.hpp"

namespace vestral::fax {
namespace {

using vestral::test::FakeTerminal;
using vestral::test::textAt;
using vestral::test::trimmed;

// The whole key script is queued before the screen runs, and the terminal hands over a copy of the
// screen each time a key is awaited. So seen[n] is what stood there before key n was read: seen[0]
// comes before "w", seen[1] is the first page that "w" opened. The checks then run afterwards on
// the recorded screens, on the stations file and on the settings object.
TEST(StationsPage, ListsCorrectsAndClearsTheKeptStations) {
    test::TempDir dir;
    // Set before the first use of stationsPath(), so that the kept stations are read and written
    // under the temporary directory.
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    std::string error;
    // Nine stations: two pages of seven; the second with no identity yet.
    ASSERT_TRUE(updateStations(
        stationsPath(),
        [](std::vector<KnownStation>& list) {
            // The numbers run from 95550110 to 95550118. Only i = 0 has a name, and only i = 1
            // lacks both identity and date, so each special row is told apart by its position.
            for (int i = 0; i < 9; ++i) {
                list.push_back({"955501" + std::to_string(10 + i),
                                i == 1 ? "" : "+1 212 555 01" + std::to_string(10 + i),
                                i == 1 ? "" : "2027-01-04 10:00:00", i == 0 ? "ACME FAX" : ""});
            }
        },
        error))
        << error;
    FakeTerminal terminal;
    terminal.type("w");                                   // 0: the first page
    terminal.extended(key::kPageDown);                    // 1: the second
    terminal.extended(key::kPageUp).type("2").type("e");  // 2, 3, 4: row 2 chosen, its identity asked
    // Row 2 is 95550111, whose identity is empty, so the value checked in the file at the end can
    // only come from these keys.
    terminal.type("+1 303 555 0100\r");                   // 5: corrected
    // C only asks; the station goes when Y answers the question.
    terminal.type("1").type("c").type("y");               // 6, 7, 8: row 1 cleared
    // Each key moves its setting one step from the state shown on the first page: the check from
    // on to strict, confirm new from no to yes.
    terminal.type("k").type("n");                         // 9, 10
    // Esc leaves the stations page for the options, where Q ends the run with OptionsChoice::Save.
    terminal.press(KeyPress::character(key::kEsc)).type("q");
    std::vector<Screen> seen;
    terminal.onWait = [&](const Screen& s) { seen.push_back(s); };
    Console console(terminal);
    FaxSettings settings;
    settings.outbox = dir.file("outbox");
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", ""), OptionsChoice::Save);
    ASSERT_GE(seen.size(), 12u);

    const Screen& first = seen[1];
    EXPECT_EQ(trimmed(textAt(first, 2, 1, 40)), "║  VESTRAL Fax Utility Stations");
    EXPECT_EQ(trimmed(textAt(first, 4, 4, 76)), "No. Number               Answers as                      Kept since");
    EXPECT_EQ(trimmed(textAt(first, 6, 4, 76)),
              "1.  95550110             +1 212 555 0110                 2027-01-04 10:00");
    EXPECT_EQ(trimmed(textAt(first, 7, 8, 71)), "ACME FAX");
    EXPECT_EQ(trimmed(textAt(first, 8, 4, 76)), "2.  95550111             (no identity given yet)");
    EXPECT_EQ(trimmed(textAt(first, 20, 8, 40)), "Page 1 of 2 (PgDn, PgUp).");
    EXPECT_EQ(trimmed(textAt(first, 22, 4, 76)),
              "1-7 Choose  E Correct  C Clear  K Check  N New  PgDn More  Esc Return");
    EXPECT_EQ(trimmed(textAt(first, 23, 4, 75)), "Station check: on; confirm new numbers: no.");
    // Seven stations fill page one, so i = 7 opens page two, and the row numbers start again at 1.
    EXPECT_EQ(trimmed(textAt(seen[2], 6, 4, 76)),
              "1.  95550117             +1 212 555 0117                 2027-01-04 10:00");
    EXPECT_EQ(trimmed(textAt(seen[2], 8, 4, 76)),
              "2.  95550118             +1 212 555 0118                 2027-01-04 10:00");
    EXPECT_EQ(trimmed(textAt(seen[4], 8, 2, 1)), ">");
    // What the message row said, in order.
    std::vector<std::string> messages;
    // A message stays up over several key waits, so repeats in a row are folded into one.
    for (const Screen& screen : seen) {
        const std::string message = trimmed(textAt(screen, 23, 4, 75));
        if (messages.empty() || messages.back() != message) messages.push_back(message);
    }
    const auto said = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    EXPECT_TRUE(said("95550111 answers as +1 303 555 0100 from now on."));
    EXPECT_TRUE(said("Clear the station kept for 95550110? Y clears it."));
    EXPECT_TRUE(said("Cleared: the next fax to 95550110 is a new number and keeps its station."));
    EXPECT_TRUE(said("Station check: strict; confirm new numbers: no. Q on the options saves it."));
    EXPECT_TRUE(said("Station check: strict; confirm new numbers: yes. Q on the options saves it."));

    std::vector<KnownStation> stations;
    ASSERT_TRUE(readStations(stationsPath(), stations, error)) << error;
    // Nine less the one cleared; 95550110 was first in the list, so 95550111 now leads it.
    ASSERT_EQ(stations.size(), 8u);
    EXPECT_EQ(stations[0].number, "95550111");
    EXPECT_EQ(stations[0].station, "+1 303 555 0100");
    EXPECT_EQ(settings.stationCheck, "strict");
    EXPECT_EQ(settings.confirmNew, "yes");
}

}  // namespace
}  // namespace vestral::fax
