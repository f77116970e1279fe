// Prompted input: the answer-line editor on the Console, and the two pure
// conversions of an accepted answer.
#include "console/prompt_input.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/program_end.hpp"

namespace vestral {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Anything past this is an overflow however it is written; capping keeps the
// arithmetic small for answers of 255 digits.
constexpr long kMagnitudeCap = 100000;

// `&H...`, `&O...` or `&...` from just after the ampersand. Returns the
// magnitude (capped) or -1 when no digit follows.
long readRadixNumber(std::string_view s, std::size_t& i) {
    int radix = 8;
    if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
        radix = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
        ++i;
    }
    long value = 0;
    bool any = false;
    while (i < s.size()) {
        const int d = hexValue(s[i]);
        if (d < 0 || d >= radix) break;
        value = std::min(value * radix + d, kMagnitudeCap);
        any = true;
        ++i;
    }
    return any ? value : -1;
}

// Decimal digits with an optional point and exponent, rounded to the nearest
// integer with halves to even, computed exactly on the digits. Returns the
// magnitude (capped) or -1 when it is not a number.
long readDecimalNumber(std::string_view s, std::size_t& i) {
    std::string digits;   // significant digits, leading zeros dropped
    long pointShift = 0;  // how many of the digits read stood after the point
    bool any = false;
    auto readDigits = [&](bool afterPoint) {
        while (i < s.size() && isDigit(s[i])) {
            if (!digits.empty() || s[i] != '0') digits.push_back(s[i]);
            if (afterPoint) ++pointShift;
            any = true;
            ++i;
        }
    };
    readDigits(false);
    if (i < s.size() && s[i] == '.') {
        ++i;
        readDigits(true);
    }
    if (!any) return -1;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
        if (j >= s.size() || !isDigit(s[j])) return -1;
        while (j < s.size() && isDigit(s[j])) {
            exponent = std::min(exponent * 10 + (s[j] - '0'), kMagnitudeCap);
            ++j;
        }
        if (negative) exponent = -exponent;
        i = j;
    }
    if (digits.empty()) return 0;
    // The value is digits x 10^(exponent - pointShift): its first `whole`
    // digits stand before the point.
    const long whole = static_cast<long>(digits.size()) + exponent - pointShift;
    if (whole > 6) return kMagnitudeCap;
    long value = 0;
    for (long k = 0; k < whole; ++k) {
        const auto index = static_cast<std::size_t>(k);
        value = value * 10 + (index < digits.size() ? digits[index] - '0' : 0);
    }
    // Round on the first digit after the point and whether any non-zero digit
    // follows it; with whole < 0 zeros come first, so it is below a half.
    if (whole >= 0 && static_cast<std::size_t>(whole) < digits.size()) {
        const auto first = static_cast<std::size_t>(whole);
        const int half = digits[first] - '0';
        const bool more = digits.find_first_not_of('0', first + 1) != std::string::npos;
        if (half > 5 || (half == 5 && (more || value % 2 == 1))) ++value;
    }
    return std::min(value, kMagnitudeCap);
}

}  // namespace

IntegerConversion convertInteger(std::string_view answer) {
    std::size_t i = skipBlanks(answer, 0);
    if (i == answer.size()) return {0, ConversionError::None};
    bool negative = false;
    if (answer[i] == '+' || answer[i] == '-') negative = answer[i++] == '-';
    long magnitude = -1;
    if (i < answer.size() && answer[i] == '&') {
        ++i;
        magnitude = readRadixNumber(answer, i);
    } else {
        magnitude = readDecimalNumber(answer, i);
    }
    if (magnitude < 0) return {0, ConversionError::Syntax};
    const long value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767) return {0, ConversionError::Overflow};
    if (skipBlanks(answer, i) != answer.size()) return {0, ConversionError::Syntax};
    return {static_cast<std::int16_t>(value), ConversionError::None};
}

std::optional<std::string> convertText(std::string_view answer) {
    const std::size_t i = skipBlanks(answer, 0);
    if (i == answer.size()) return std::string();
    if (answer[i] == '"') {
        const std::size_t close = answer.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(answer.substr(i + 1));
        if (skipBlanks(answer, close + 1) != answer.size()) return std::nullopt;
        return std::string(answer.substr(i + 1, close - i - 1));
    }
    std::string_view value = answer.substr(i);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (value.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(value);
}

namespace {

struct Place {
    int row;
    int column;
};

// The answer being typed and the screen cells that show it. The cells run on
// from the first like printed text; a cell once reached stays reserved, so
// deleting and retyping at a row's end does not scroll again.
class AnswerLine {
public:
    explicit AnswerLine(Console& console) : console_(console) {
        const Screen& s = console.screen();
        // A prompt that filled its row leaves the cursor pending: the answer
        // starts on the next row, as its first character would.
        if (s.cursorColumn() > Screen::kColumns) console.lineEnd();
        cells_.push_back({s.cursorRow(), s.cursorColumn()});
    }

    // Reads keys until Enter; the cursor is left at the editing position.
    std::string read() {
        for (;;) {
            showCursor();
            const KeyPress k = console_.waitKey();
            if (k.isCharacter()) {
                if (k.code == key::kEnter) break;
                onCharacter(k.code);
            } else if (k.isExtended()) {
                onExtended(k.code);
            }
        }
        insert_ = false;
        console_.showCursor(CursorShape::Hidden);
        return text_;
    }

private:
    void onCharacter(std::uint8_t code) {
        switch (code) {
        case key::kCtrlC:
            console_.showCursor(CursorShape::Hidden);
            throw BreakRequest{};
        case key::kBackspace:
            if (text_.empty()) return;
            if (position_ > 0) --position_;
            erase(position_, 1);
            return;
        case key::kTab:
            do {
                if (!type(' ')) return;
            } while (position_ % 8 != 0);
            return;
        case key::kEsc:
            insert_ = false;
            position_ = 0;
            erase(0, text_.size());
            return;
        default:
            if (code >= 32) type(static_cast<char>(code));
            return;
        }
    }

    void onExtended(std::uint8_t scan) {
        switch (scan) {
        case key::kLeft:
            moveTo(position_ > 0 ? position_ - 1 : 0);
            return;
        case key::kRight:
            if (position_ < text_.size()) {
                moveTo(position_ + 1);
            } else {
                insert_ = false;
                type(' ');
            }
            return;
        case key::kHome:
            moveTo(0);
            return;
        case key::kEnd:
            moveTo(text_.size());
            return;
        case key::kCtrlLeft:
            moveTo(previousWord());
            return;
        case key::kCtrlRight:
            moveTo(nextWord());
            return;
        case key::kCtrlEnd:
            insert_ = false;
            erase(position_, text_.size() - position_);
            return;
        case key::kDel:
            if (position_ < text_.size()) erase(position_, 1);
            return;
        case key::kIns:
            insert_ = !insert_;
            return;
        case key::kUp:
        case key::kDown:
            console_.beep();
            return;
        default:
            return;  // function keys and the rest are ignored
        }
    }

    // Overwrites or inserts at the position; false (with a beep) when the
    // answer would grow past its limit.
    bool type(char c) {
        const bool grows = insert_ || position_ == text_.size();
        if (grows && text_.size() >= kMaxAnswerLength) {
            console_.beep();
            return false;
        }
        if (insert_) {
            text_.insert(position_, 1, c);
            repaint(position_, text_.size());
        } else {
            if (position_ == text_.size())
                text_.push_back(c);
            else
                text_[position_] = c;
            repaint(position_, position_ + 1);
        }
        ++position_;
        return true;
    }

    // Removes `count` characters at `from`, moving the tail left and blanking
    // the cells it leaves.
    void erase(std::size_t from, std::size_t count) {
        if (count == 0) return;
        const std::size_t oldLength = text_.size();
        text_.erase(from, count);
        repaint(from, text_.size());
        for (std::size_t i = text_.size(); i < oldLength; ++i) put(i, ' ');
    }

    void moveTo(std::size_t position) {
        insert_ = false;
        position_ = position;
    }

    std::size_t previousWord() const {
        std::size_t p = position_;
        while (p > 0 && text_[p - 1] == ' ') --p;
        while (p > 0 && text_[p - 1] != ' ') --p;
        return p;
    }

    std::size_t nextWord() const {
        std::size_t p = position_;
        while (p < text_.size() && text_[p] != ' ') ++p;
        while (p < text_.size() && text_[p] == ' ') ++p;
        return p;
    }

    void repaint(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) put(i, text_[i]);
    }

    // Shows character `c` in the cell of answer index i, reaching that cell
    // by printing on from the one before when it is new.
    void put(std::size_t i, char c) {
        const std::string one(1, c);
        if (i < cells_.size()) {
            const Place p = cells_[i];
            if (p.row < 1) return;  // scrolled off the top
            console_.placeCursor(p.row, p.column);
            console_.printText(one);
            return;
        }
        const Place last = cells_.back();
        if (last.column < Screen::kColumns) {
            cells_.push_back({last.row, last.column + 1});
            put(i, c);
            return;
        }
        // Run on from the row's last cell: the Console's line end decides
        // whether the window scrolls.
        console_.placeCursor(last.row, last.column);
        console_.printText(std::string(1, cellChar(cells_.size() - 1)));
        console_.printText(one);
        if (last.row >= Screen::kWindowBottom) {
            for (Place& p : cells_) {
                if (p.row <= Screen::kWindowBottom) --p.row;
            }
        }
        const Screen& s = console_.screen();
        cells_.push_back({s.cursorRow(), s.cursorColumn() - 1});
    }

    char cellChar(std::size_t i) const { return i < text_.size() ? text_[i] : ' '; }

    // The Screen's cursor at the editing position, shaped by the mode.
    void showCursor() {
        if (position_ < cells_.size()) {
            const Place p = cells_[position_];
            if (p.row >= 1) console_.placeCursor(p.row, p.column);
        } else {
            // Just past the last cell reached (pending after column 80).
            const Place p = cells_.back();
            console_.placeCursor(p.row, p.column);
            console_.printText(std::string(1, cellChar(cells_.size() - 1)));
        }
        console_.showCursor(insert_ ? CursorShape::Tall : CursorShape::Normal);
    }

    Console& console_;
    std::string text_;
    std::size_t position_ = 0;
    bool insert_ = false;
    std::vector<Place> cells_;
};

// The prompt goes out character by character so the fit rule never moves it.
void printPrompt(Console& console, std::string_view prompt) {
    for (char c : prompt) console.printText(std::string(1, c));
}

void redoFromStart(Console& console, ConversionError error) {
    console.lineEnd();
    if (error == ConversionError::Overflow) console.printText("Overflow", true);
    console.printText("Redo from start", true);
}

}  // namespace

std::int16_t promptInteger(Console& console, std::string_view prompt) {
    for (;;) {
        printPrompt(console, prompt);
        const IntegerConversion result = convertInteger(AnswerLine(console).read());
        if (result.error == ConversionError::None) return result.value;
        redoFromStart(console, result.error);
    }
}

std::string promptText(Console& console, std::string_view prompt) {
    for (;;) {
        printPrompt(console, prompt);
        if (std::optional<std::string> value = convertText(AnswerLine(console).read())) return *value;
        redoFromStart(console, ConversionError::Syntax);
    }
}

}  // namespace vestral
