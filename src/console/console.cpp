/*
 * Carries out the console operations that need the terminal itself. Output gathers in screen_ and
 * shows only once it is presented, so the methods that ring, wait, pause or run a command present
 * it first. runCommand also builds the child's command line around the interpreter that
 * commandInterpreter picks.
 */
#include "console/console.hpp"

#include <cstdlib>
#include <optional>

#include "common/error.hpp"
#include "console/interactive_shell.hpp"

namespace vestral {

void Console::printNumber(std::int16_t value, bool lineEnd) { screen_.print(formatNumber(value), lineEnd); }

void Console::beep() {
    terminal_.present(screen_);
    terminal_.bell();
}

KeyPress Console::waitKey() {
    terminal_.present(screen_);
    return terminal_.readKey(true);
}

WaitResult Console::waitEvent(std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout) {
    terminal_.present(screen_);
    return terminal_.waitEvent(watch, timeout);
}

void Console::pause(std::chrono::milliseconds duration) {
    terminal_.present(screen_);
    terminal_.pause(duration);
}

void Console::discardTypeahead() { terminal_.discardTypeahead(); }

std::string commandInterpreter() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as missing: an empty COMSPEC with
        // SHELL=/bin/bash gives /bin/bash.
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

void Console::runCommand(std::string_view text, std::string_view shellText) {
    // Only `text` is measured, so shellText may be longer; 124 characters pass, 125 throw before
    // anything has changed.
    if (text.size() > kMaxCommandLength) throw RunTimeError(err::kIllegalFunctionCall, "runCommand");
    ChildCommand command;
    command.text = std::string(text);
    command.argv.push_back(commandInterpreter());
    // Lives until the interpreter has ended: it owns a start-up file.
    std::optional<InteractiveShellStartup> startup;
    if (text.empty()) {
        startup.emplace();
        command.environment = startup->environment();
    } else {
        command.argv.emplace_back("-c");
        command.argv.emplace_back(shellText);
    }
    // Set before presenting, so that the command starts with a visible cursor.
    screen_.setCursorShape(CursorShape::Normal);
    terminal_.present(screen_);
    try {
        terminal_.runChild(command);
    } catch (...) {
        // The fatal report that follows waits with the cursor hidden.
        screen_.setCursorShape(CursorShape::Hidden);
        throw;
    }
    // Recorded in screen_ only; it takes effect at the next present.
    screen_.setCursorShape(CursorShape::Hidden);
}

}  // namespace vestral
