// The one key loop: look-up by folded character or scan code, and each
// reaction acted on (nothing, the list, the whole screen, leave).
#include "app/key_loop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_terminal.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// What the loop did, in order: a command's letter, 'l' for the list drawn,
// 'f' for the frame drawn.
std::string trace;

Reaction nothing(Console&, ProgramState&) {
    trace += 'N';
    return Reaction::None;
}
Reaction list(Console&, ProgramState&) {
    trace += 'L';
    return Reaction::RedrawList;
}
Reaction screen(Console&, ProgramState&) {
    trace += 'S';
    return Reaction::RedrawScreen;
}
Reaction leave(Console&, ProgramState&) {
    trace += 'Q';
    return Reaction::Leave;
}

// Letters stand here in upper case only, and the loop folds what is typed: a typed q finds Q. Scan
// codes have a table of their own, since a scan code can equal a letter's code.
constexpr KeyCommand kCharacters[] = {{'N', nothing}, {'L', list}, {'S', screen}, {'Q', leave}};
constexpr KeyCommand kExtended[] = {{key::kF1, nothing}, {key::kF2, screen}};
constexpr ScreenDrawing kDrawing = {
    [](Console&, const ProgramState&) { trace += 'f'; },
    [](Console&, const ProgramState&) { trace += 'l'; },
    [](const TableChanges&) {
        // No expected trace contains a d, so a call of this function during these runs fails the
        // comparison.
        trace += 'd';
        return Reaction::None;
    },
};

struct Case {
    const char* what;
    std::vector<std::uint8_t> scans;  // pressed before the characters
    std::string characters;
    std::string trace;
    int bells;
};

}  // namespace

TEST(KeyLoopTest, EachReactionIsActedOnAndUnknownKeysIgnoredOrBeeped) {
    // Each case ends with a Q or q, as only a Leave reaction is shown to end the loop. In the scan
    // code row F1 adds N, F2 adds S, f and l, F3 and Up ring the bell once each, and q adds Q:
    // "NSflQ" with 2 bells. Unknown characters stay silent.
    const Case cases[] = {
        {"none draws nothing", {}, "Nq", "NQ", 0},
        {"the list alone", {}, "lQ", "LlQ", 0},
        {"the frame, then the list", {}, "sq", "SflQ", 0},
        {"letters fold to upper case", {}, "nLsQ", "NLlSflQ", 0},
        {"an unknown character does nothing", {}, "xZ1\r q", "Q", 0},
        {"extended keys by scan code; unknown ones beep", {key::kF1, key::kF2, key::kF3, key::kUp}, "q", "NSflQ", 2},
        {"a scan code equal to a letter's code is not the letter", {'Q', 'N'}, "q", "Q", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace is shared by the whole file and would otherwise still hold the previous case's
        // letters.
        trace.clear();
        FakeTerminal t;
        for (std::uint8_t scan : c.scans) t.extended(scan);
        t.type(c.characters);
        Console console(t);
        ProgramState state;
        runKeyLoop(console, state, {kCharacters, kExtended}, kDrawing);
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(t.bells, c.bells);
        EXPECT_TRUE(t.keys.empty());
    }
}

TEST(KeyLoopTest, LeaveStopsBeforeTheKeysAfterIt) {
    trace.clear();
    FakeTerminal t;
    t.type("QNN");
    Console console(t);
    ProgramState state;
    runKeyLoop(console, state, {kCharacters, kExtended}, kDrawing);
    EXPECT_EQ(trace, "Q");
    // The first key leaves, so both N keys must remain in the terminal's queue, unread.
    EXPECT_EQ(t.keys.size(), 2u);
}
