/*
 * Runs a command through Console on a FakeTerminal, once started and once failing, and compares
 * the cursor shape during the run with the one after it.
 */
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "console/console.hpp"
#include "support/fake_terminal.hpp"

using namespace vestral;

TEST(ConsoleRunCommandTest, TheCursorIsShownForTheChildAndHiddenAfterwardsEvenWhenItCannotStart) {
    for (const bool starts : {true, false}) {
        test::FakeTerminal terminal;
        // Begins as the shape the check rejects, so a hook that never ran fails the test.
        CursorShape duringRun = CursorShape::Hidden;
        terminal.onRun = [&](const ChildCommand&) {
            duringRun = terminal.shown.cursorShape();
            if (!starts) throw RunTimeError(err::kIllegalFunctionCall, "runCommand");
        };
        Console console(terminal);
        if (starts) {
            console.runCommand("echo");
        } else {
            EXPECT_THROW(console.runCommand("echo"), RunTimeError);
        }
        EXPECT_EQ(duringRun, CursorShape::Normal) << starts;
        // The fatal report's key wait that follows a failed start shows no cursor.
        EXPECT_EQ(console.screen().cursorShape(), CursorShape::Hidden) << starts;
    }
}
