// A terminal for tests: scripted keys, the last shown Screen, a log of bells,
// pauses and commands. When the script runs out during a wait the test
// fails instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.hpp"

namespace vestral::test {

// Thrown when a wait finds no scripted key; deliberately not a std::exception
// so the program's own handlers do not take it.
struct ScriptExhausted {
    std::string screen;
};

class FakeTerminal : public Terminal {
public:
    // Each byte a character key (code page 437 codes, "\r" for Enter).
    FakeTerminal& type(std::string_view text);
    FakeTerminal& press(KeyPress key);
    FakeTerminal& extended(std::uint8_t scan) { return press(KeyPress::extended(scan)); }
    FakeTerminal& enter() { return type("\r"); }

    void present(const Screen& screen) override;
    KeyPress readKey(bool wait) override;
    void bell() override { ++bells; }
    void pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
    void discardTypeahead() override { ++discards; }
    void runChild(const ChildCommand& command) override;
    bool stdioRedirected() const override { return redirected; }

    std::deque<KeyPress> keys;
    Screen shown;
    int presents = 0;
    int bells = 0;
    int discards = 0;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<ChildCommand> commands;
    bool redirected = false;
    // Runs in place of the child; may throw, as a child that cannot start.
    std::function<void(const ChildCommand&)> onRun;
    // Called on each wait for a key, before the key is taken (screen checks
    // in the middle of a script).
    std::function<void(const Screen&)> onWait;
    // Called on each screen shown (a wait that shows what it waits for).
    std::function<void(const Screen&)> onPresent;
};

// A screen row as UTF-8 text, 80 columns, control codes shown blank.
std::string rowText(const Screen& screen, int row);
// All 25 rows joined by newlines.
std::string screenText(const Screen& screen);
// A row's attributes, one letter a cell: '.' for 7, 'B' for 15, '*' for 143,
// '?' for anything else.
std::string rowAttributes(const Screen& screen, int row);
// Text of `length` cells from (row, column), as UTF-8.
std::string textAt(const Screen& screen, int row, int column, int length);
// `text` without the blanks at its end.
std::string trimmed(std::string text);

}  // namespace vestral::test
