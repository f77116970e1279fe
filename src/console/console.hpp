// The operations every screen uses: a Screen it owns, shown on a Terminal
// before every key wait, pause and command run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/key_press.hpp"
#include "console/screen.hpp"
#include "console/terminal.hpp"

namespace vestral {

inline constexpr std::size_t kMaxCommandLength = 124;

class Console {
public:
    explicit Console(Terminal& terminal) : terminal_(terminal) {}

    void clearScreen() { screen_.clear(); }
    void placeCursor(int row, int column) { screen_.place(row, column); }
    void setColor(int value) { screen_.setColor(value); }
    void printText(std::string_view text, bool lineEnd = false) { screen_.print(text, lineEnd); }
    void printNumber(std::int16_t value, bool lineEnd = false);
    void lineEnd() { screen_.lineEnd(); }
    void beep();

    // Blocks until a key arrives, using no processor time meanwhile.
    KeyPress waitKey();
    // Blocks until a key, one of `watch` readable, or `timeout` (none: no
    // limit); the screen is shown first.
    WaitResult waitEvent(std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    void pause(std::chrono::milliseconds duration);
    void discardTypeahead();
    void showCursor(CursorShape shape) { screen_.setCursorShape(shape); }

    // Runs `text` through the command interpreter: COMSPEC, else SHELL, else
    // /bin/sh, as `interpreter -c shellText` (shellText defaults to text), or
    // interactively for an empty text. Over 124 characters is error 5.
    void runCommand(std::string_view text, std::string_view shellText);
    void runCommand(std::string_view text) { runCommand(text, text); }

    bool stdioRedirected() const { return terminal_.stdioRedirected(); }
    const Screen& screen() const { return screen_; }
    void present() { terminal_.present(screen_); }

private:
    Terminal& terminal_;
    Screen screen_;
};

// The interpreter runCommand uses, from the environment.
std::string commandInterpreter();

}  // namespace vestral
