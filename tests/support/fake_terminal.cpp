/*
 * Plays the terminal's part from a queue of keys and turns Screen cells into text that tests can
 * compare. present() keeps a copy of the screen, and a waiting readKey() hands that copy to the
 * hook before it takes a key, so recorders see what a user would be looking at. The text helpers
 * build on textAt(), which goes from code page 437 to UTF-8.
 */
#include "fake_terminal.hpp"

#include "common/cp437.hpp"

namespace vestral::test {

namespace {

// Handles code points below 0x10000, in one to three bytes. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29,
// that is C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

FakeTerminal& FakeTerminal::type(std::string_view text) {
    // The cast keeps bytes above 0x7F from turning negative where char is signed.
    for (char c : text) keys.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
    return *this;
}

FakeTerminal& FakeTerminal::press(KeyPress key) {
    keys.push_back(key);
    return *this;
}

void FakeTerminal::present(const Screen& screen) {
    shown = screen;
    ++presents;
    if (onPresent) onPresent(screen);
}

KeyPress FakeTerminal::readKey(bool wait) {
    // The hook runs before the queue is tested, so a wait that finds no key is still recorded, and
    // a hook may add keys in time for this wait.
    if (wait && onWait) onWait(shown);
    if (keys.empty()) {
        if (!wait) return {};
        throw ScriptExhausted{screenText(shown)};
    }
    const KeyPress k = keys.front();
    keys.pop_front();
    return k;
}

void FakeTerminal::runChild(const ChildCommand& command) {
    // Logged before the hook, so the command stays on record even when the hook throws.
    commands.push_back(command);
    if (onRun) onRun(command);
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string textAt(const Screen& screen, int row, int column, int length) {
    std::string out;
    // Cells past the right edge are dropped, so the result can be shorter than `length`.
    for (int c = column; c < column + length && c <= Screen::kColumns; ++c) {
        const std::uint8_t code = screen.cell(row, c).code;
        appendUtf8(out, code == 0 || isControlCode(code) ? U' ' : kCp437ToUnicode[code]);
    }
    return out;
}

std::string rowText(const Screen& screen, int row) { return textAt(screen, row, 1, Screen::kColumns); }

std::string screenText(const Screen& screen) {
    std::string out;
    for (int r = 1; r <= Screen::kRows; ++r) {
        out += rowText(screen, r);
        if (r < Screen::kRows) out += '\n';
    }
    return out;
}

std::string rowAttributes(const Screen& screen, int row) {
    std::string out;
    for (int c = 1; c <= Screen::kColumns; ++c) {
        switch (screen.cell(row, c).attr) {
        case 7:
            out += '.';
            break;
        case 15:
            out += 'B';
            break;
        case 143:
            out += '*';
            break;
        default:
            out += '?';
            break;
        }
    }
    return out;
}

}  // namespace vestral::test
