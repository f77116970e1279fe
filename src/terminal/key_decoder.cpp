#include "terminal/key_decoder.hpp"

#include <array>
#include <cstdint>

#include "common/cp437.hpp"

namespace vestral {

namespace {

constexpr char kEsc = '\033';

// The keys that a modifier turns into other scan codes, with the PC's codes
// plain, with Shift, Ctrl and Alt (0: the PC gives the plain code).
enum class Base : std::uint8_t { Up, Down, Left, Right, Home, End, PageUp, PageDown, Ins, Del, Center, F1 };

struct Codes {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr Codes kCursorCodes[] = {
    {key::kUp, 0, 141, 152},
    {key::kDown, 0, 145, 160},
    {key::kLeft, 0, key::kCtrlLeft, 155},
    {key::kRight, 0, key::kCtrlRight, 157},
    {key::kHome, 0, key::kCtrlHome, 151},
    {key::kEnd, 0, key::kCtrlEnd, 159},
    {key::kPageUp, 0, key::kCtrlPageUp, 153},
    {key::kPageDown, 0, key::kCtrlPageDown, 161},
    {key::kIns, 0, 146, 162},
    {key::kDel, 0, 147, 163},
    {key::kCenter, 0, 143, 0},
};

Codes functionCodes(int n) {  // n from 1 to 12
    if (n <= 10) {
        const auto k = static_cast<std::uint8_t>(n - 1);
        return {static_cast<std::uint8_t>(key::kF1 + k), static_cast<std::uint8_t>(84 + k),
                static_cast<std::uint8_t>(94 + k), static_cast<std::uint8_t>(104 + k)};
    }
    const auto k = static_cast<std::uint8_t>(n - 11);
    return {static_cast<std::uint8_t>(key::kF11 + k), static_cast<std::uint8_t>(135 + k),
            static_cast<std::uint8_t>(137 + k), static_cast<std::uint8_t>(139 + k)};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
KeyPress withModifier(const Codes& codes, int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    std::uint8_t code = codes.plain;
    if (bits & 4)
        code = codes.ctrl;
    else if (bits & (2 | 8))
        code = codes.alt;
    else if (bits & 1)
        code = codes.shift;
    return KeyPress::extended(code != 0 ? code : codes.plain);
}

KeyPress cursorKey(Base base, int modifier) { return withModifier(kCursorCodes[static_cast<int>(base)], modifier); }
KeyPress functionKey(int n, int modifier) { return withModifier(functionCodes(n), modifier); }

// The PC's "any other key" for a complete sequence that names nothing the
// PC keyboard has: an extended code that no key table lists.
constexpr KeyPress kUnlisted = KeyPress::extended(key::kUnlisted);

// ESC [ n ~ and its rxvt forms (^ Ctrl, $ Shift, @ Ctrl-Shift).
std::optional<KeyPress> tildeKey(int n, int modifier) {
    switch (n) {
    case 1:
    case 7:
        return cursorKey(Base::Home, modifier);
    case 2:
        return cursorKey(Base::Ins, modifier);
    case 3:
        return cursorKey(Base::Del, modifier);
    case 4:
    case 8:
        return cursorKey(Base::End, modifier);
    case 5:
        return cursorKey(Base::PageUp, modifier);
    case 6:
        return cursorKey(Base::PageDown, modifier);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return functionKey(n - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return functionKey(n - 11, modifier);
    case 23:
    case 24:
        return functionKey(n - 12, modifier);
    default:
        return std::nullopt;
    }
}

// A final letter shared by CSI and SS3: arrows, Home, End, F1 to F4, centre.
std::optional<KeyPress> letterKey(char f, int modifier) {
    switch (f) {
    case 'A':
        return cursorKey(Base::Up, modifier);
    case 'B':
        return cursorKey(Base::Down, modifier);
    case 'C':
        return cursorKey(Base::Right, modifier);
    case 'D':
        return cursorKey(Base::Left, modifier);
    case 'H':
        return cursorKey(Base::Home, modifier);
    case 'F':
        return cursorKey(Base::End, modifier);
    case 'E':
    case 'G':
        return cursorKey(Base::Center, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return functionKey(f - 'P' + 1, modifier);
    default:
        return std::nullopt;
    }
}

// The numeric keypad in application mode (ESC O p to y: the keys 0 to 9,
// n the point), as the terminal means it.
std::optional<KeyPress> keypadKey(char f, ApplicationKeypad meaning) {
    if (f >= 'p' && f <= 'y') {
        const int digit = f - 'p';
        if (meaning == ApplicationKeypad::Digits) return KeyPress::character(static_cast<std::uint8_t>('0' + digit));
        // The PC's keypad with NumLock off: the cursor block's codes.
        static constexpr Base kCursorBlock[] = {Base::Ins,    Base::End,   Base::Down, Base::PageDown, Base::Left,
                                                Base::Center, Base::Right, Base::Home, Base::Up,       Base::PageUp};
        return cursorKey(kCursorBlock[digit], 1);
    }
    switch (f) {
    case 'M':
        return KeyPress::character(key::kEnter);
    case 'j':
        return KeyPress::character('*');
    case 'k':
        return KeyPress::character('+');
    case 'l':
        return KeyPress::character(',');
    case 'm':
        return KeyPress::character('-');
    case 'n':
        return meaning == ApplicationKeypad::Digits ? KeyPress::character('.') : cursorKey(Base::Del, 1);
    case 'o':
        return KeyPress::character('/');
    case 'X':
        return KeyPress::character('=');
    default:
        return std::nullopt;
    }
}

// rxvt's modified arrows: ESC [ a to d with Shift, ESC O a to d with Ctrl.
std::optional<KeyPress> rxvtArrow(char f, int modifier) {
    static constexpr char kLetters[] = {'A', 'B', 'C', 'D'};
    return letterKey(kLetters[f - 'a'], modifier);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<KeyPress> plainCharacter(char32_t cp) {
    if (cp == 127 || cp == 8) return KeyPress::character(key::kBackspace);
    if (cp == '\n' || cp == '\r') return KeyPress::character(key::kEnter);
    if (cp < 128) return KeyPress::character(static_cast<std::uint8_t>(cp));
    if (auto code = cp437FromUnicode(cp)) return KeyPress::character(*code);
    return std::nullopt;  // no code page 437 code: dropped
}

}  // namespace

std::optional<KeyPress> altKey(char c) {
    // Scan codes of the PC's Alt+letter row by row: Q to P, A to L, Z to M.
    static constexpr std::array<std::uint8_t, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (c >= 'a' && c <= 'z') return KeyPress::extended(kLetters[static_cast<std::size_t>(c - 'a')]);
    if (c >= 'A' && c <= 'Z') return KeyPress::extended(kLetters[static_cast<std::size_t>(c - 'A')]);
    if (c >= '1' && c <= '9') return KeyPress::extended(static_cast<std::uint8_t>(120 + (c - '1')));
    switch (c) {
    case '0':
        return KeyPress::extended(129);
    case '-':
        return KeyPress::extended(130);
    case '=':
        return KeyPress::extended(131);
    case '[':
        return KeyPress::extended(26);
    case ']':
        return KeyPress::extended(27);
    case ';':
        return KeyPress::extended(39);
    case '\'':
        return KeyPress::extended(40);
    case '`':
        return KeyPress::extended(41);
    case '\\':
        return KeyPress::extended(43);
    case ',':
        return KeyPress::extended(51);
    case '.':
        return KeyPress::extended(52);
    case '/':
        return KeyPress::extended(53);
    case 127:
    case 8:
        return KeyPress::extended(14);
    case '\r':
    case '\n':
        return KeyPress::extended(28);
    case '\t':
        return KeyPress::extended(165);
    default:
        return std::nullopt;
    }
}

ApplicationKeypad applicationKeypadOf(std::string_view term) {
    return term.starts_with("rxvt") ? ApplicationKeypad::CursorBlock : ApplicationKeypad::Digits;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminalKeys, bool utf8, ApplicationKeypad keypad)
    : terminalKeys_(std::move(terminalKeys)), utf8_(utf8), keypad_(keypad) {
    // Only escape sequences: single bytes keep their character meaning.
    std::erase_if(terminalKeys_, [](const KeySequence& k) { return k.bytes.size() < 2 || k.bytes[0] != kEsc; });
}

void KeyDecoder::feed(std::string_view bytes) {
    // What was decoded goes only now and then, so a long paste costs each
    // byte once rather than a move of everything after it.
    if (start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    } else if (start_ >= kCompactAfter && start_ * 2 >= bytes_.size()) {
        bytes_.erase(0, start_);
        start_ = 0;
    }
    bytes_.append(bytes);
}

void KeyDecoder::clear() {
    bytes_.clear();
    start_ = 0;
    keys_.clear();
}

std::optional<KeyPress> KeyDecoder::next() {
    while (keys_.empty() && start_ < bytes_.size()) {
        if (decodeOne(false) == Match::Partial) break;
    }
    if (keys_.empty()) return std::nullopt;
    const KeyPress k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::expire() {
    while (start_ < bytes_.size()) decodeOne(true);
}

KeyDecoder::Match KeyDecoder::take(std::size_t n, std::optional<KeyPress> key) {
    start_ += n;
    if (key) keys_.push_back(*key);
    return key ? Match::Key : Match::None;
}

KeyDecoder::Match KeyDecoder::decodeOne(bool final) {
    const std::string_view in = pending();
    if (in[0] != kEsc) return decodeCharacter(final);
    if (const auto match = matchTerminalKey(final)) return *match;
    if (in.size() == 1) return final ? take(1, KeyPress::character(key::kEsc)) : Match::Partial;
    switch (in[1]) {
    case '[':
        return decodeCsi(final);
    case 'O':
        return decodeSs3(final);
    default:
        return decodeAlt();
    }
}

KeyDecoder::Match KeyDecoder::decodeCharacter(bool final) {
    const std::string_view in = pending();
    const auto b = static_cast<unsigned char>(in[0]);
    if (b < 0x80 || !utf8_) return take(1, plainCharacter(b));
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b > 0xF4) return take(1, std::nullopt);  // not a lead byte
    std::size_t have = 1;
    while (have < length && have < in.size() && (static_cast<unsigned char>(in[have]) & 0xC0) == 0x80) ++have;
    if (have < length) {
        if (have == in.size() && !final) return Match::Partial;
        return take(have, std::nullopt);  // broken: its bytes go
    }
    char32_t cp = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
    return take(length, plainCharacter(cp));
}

// The terminal's own sequences win, the longest that matches; nothing when
// none does (the built-in decoding goes on).
std::optional<KeyDecoder::Match> KeyDecoder::matchTerminalKey(bool final) {
    const std::string_view in = pending();
    std::size_t best = 0;
    std::optional<KeyPress> bestKey;
    bool longer = false;
    for (const KeySequence& k : terminalKeys_) {
        if (in.starts_with(k.bytes)) {
            if (k.bytes.size() > best) {
                best = k.bytes.size();
                bestKey = k.key;
            }
        } else if (k.bytes.starts_with(in)) {
            longer = true;
        }
    }
    if (longer && !final) return Match::Partial;
    if (bestKey) return take(best, bestKey);
    return std::nullopt;
}

KeyDecoder::Parameters KeyDecoder::scanParameters(std::size_t from) const {
    const std::string_view in = pending();
    Parameters p;
    p.end = from;
    while (p.end < in.size() && (isDigit(in[p.end]) || in[p.end] == ';')) {
        if (in[p.end] == ';') {
            ++p.count;
        } else if (p.count < 2) {
            p.values[p.count] = std::min(p.values[p.count] * 10 + (in[p.end] - '0'), 1000);
        }
        ++p.end;
    }
    return p;
}

// ESC [ or ESC O and its parameters, but no final byte yet (or a broken
// one): nothing while more may come, else what stands.
std::optional<KeyDecoder::Match> KeyDecoder::unfinished(const Parameters& p, bool final) {
    const std::string_view in = pending();
    if (p.end >= in.size()) {
        if (!final) return Match::Partial;
        // Only ESC and the bracket came: Alt and that key.
        if (in.size() == 2) return take(2, altKey(in[1]));
        return take(in.size(), std::nullopt);
    }
    const auto code = static_cast<unsigned char>(in[p.end]);
    if (code < 0x20 || code > 0x7E) return take(p.end, std::nullopt);  // broken off: the rest stands alone
    return std::nullopt;
}

// ESC [ params final, and linux's ESC [ [ letter.
KeyDecoder::Match KeyDecoder::decodeCsi(bool final) {
    const std::string_view in = pending();
    if (in.size() > 2 && in[2] == 'M') return dropX10Mouse(final);
    if (in.size() > 2 && in[2] >= '<' && in[2] <= '?') return dropPrivate(final);
    if (in.size() > 2 && in[2] == '[') {
        if (in.size() < 4) return final ? take(in.size(), std::nullopt) : Match::Partial;
        const char f = in[3];
        return take(4, f >= 'A' && f <= 'E' ? functionKey(f - 'A' + 1, 1) : kUnlisted);
    }
    const Parameters p = scanParameters(2);
    if (const auto m = unfinished(p, final)) return *m;
    const char f = in[p.end];
    // No keys: a mouse report in urxvt's form (ESC [ b ; x ; y M), the
    // markers around a bracketed paste, focus in and out.
    const bool pasteMarker = f == '~' && p.count == 0 && (p.values[0] == 200 || p.values[0] == 201);
    if ((f == 'M' && p.end > 2) || pasteMarker || ((f == 'I' || f == 'O') && p.end == 2))
        return take(p.end + 1, std::nullopt);
    const bool tilde = f == '~' || f == '^' || f == '$' || f == '@';
    // The modifier: the second parameter, or the only one in the short
    // forms (ESC [ 5 D).
    const int modifier = p.count >= 1 ? p.values[1] : tilde ? 1 : p.values[0];
    std::optional<KeyPress> k;
    if (f == '~') {
        k = tildeKey(p.values[0], modifier);
    } else if (tilde) {
        // rxvt: ^ Ctrl, $ Shift, @ Ctrl-Shift.
        k = tildeKey(p.values[0], f == '$' ? 2 : 5);
    } else if (f == 'Z') {
        k = KeyPress::extended(key::kShiftTab);
    } else if (f >= 'a' && f <= 'd') {
        k = rxvtArrow(f, 2);  // rxvt: ESC [ a Shift-Up
    } else {
        k = letterKey(f, modifier);
    }
    return take(p.end + 1, k ? k : kUnlisted);
}

// ESC O [modifier] final: F1 to F4, arrows, the keypad in application mode.
KeyDecoder::Match KeyDecoder::decodeSs3(bool final) {
    const Parameters p = scanParameters(2);
    if (const auto m = unfinished(p, final)) return *m;
    const char f = pending()[p.end];
    if (p.end == 2) {
        if (auto k = keypadKey(f, keypad_)) return take(3, k);
    }
    const int modifier = p.count >= 1 ? p.values[1] : p.values[0];
    std::optional<KeyPress> k;
    if (f == '~') {
        k = tildeKey(p.values[0], modifier);
    } else if (f >= 'a' && f <= 'd') {
        k = rxvtArrow(f, 5);  // rxvt: ESC O a Ctrl-Up
    } else {
        k = letterKey(f, modifier);
    }
    return take(p.end + 1, k ? k : kUnlisted);
}

// ESC and one more byte: Alt and that key. Alt goes with a printable
// character only: Esc typed just before Enter, Backspace or another Esc
// stays Esc and that key.
KeyDecoder::Match KeyDecoder::decodeAlt() {
    const char c = pending()[1];
    if (c <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return take(1, KeyPress::character(key::kEsc));
    if (auto k = altKey(c)) return take(2, k);
    return take(2, kUnlisted);
}

// A mouse report in the X10 form, ESC [ M and three values, each a byte, or
// in mode 1005 a UTF-8 character for values past 95: read whole, dropped.
KeyDecoder::Match KeyDecoder::dropX10Mouse(bool final) {
    const std::string_view in = pending();
    std::size_t i = 3;
    for (int value = 0; value < 3; ++value) {
        if (i >= in.size()) return final ? take(in.size(), std::nullopt) : Match::Partial;
        const auto b = static_cast<unsigned char>(in[i]);
        ++i;
        if (!utf8_ || b < 0xC2 || b > 0xDF) continue;
        if (i >= in.size()) {
            if (!final) return Match::Partial;
        } else if ((static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return take(i, std::nullopt);
}

// ESC [ and a private marker (< = > ?): the SGR mouse report ESC [ < b ; x
// ; y M or m, and the terminal's answers to questions. None is a key: read
// to the final byte and dropped.
KeyDecoder::Match KeyDecoder::dropPrivate(bool final) {
    const std::string_view in = pending();
    std::size_t i = 3;
    while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) < 0x40) ++i;
    if (i >= in.size()) return final ? take(in.size(), std::nullopt) : Match::Partial;
    const auto code = static_cast<unsigned char>(in[i]);
    // Broken off by anything but a final byte: the rest stands alone.
    if (code < 0x40 || code > 0x7E) return take(i, std::nullopt);
    return take(i + 1, std::nullopt);
}

std::vector<std::pair<std::string, KeyPress>> terminfoKeyNames() {
    std::vector<std::pair<std::string, KeyPress>> names = {
        {"kcuu1", cursorKey(Base::Up, 1)},
        {"kcud1", cursorKey(Base::Down, 1)},
        {"kcub1", cursorKey(Base::Left, 1)},
        {"kcuf1", cursorKey(Base::Right, 1)},
        {"khome", cursorKey(Base::Home, 1)},
        {"kend", cursorKey(Base::End, 1)},
        {"kpp", cursorKey(Base::PageUp, 1)},
        {"knp", cursorKey(Base::PageDown, 1)},
        {"kich1", cursorKey(Base::Ins, 1)},
        {"kdch1", cursorKey(Base::Del, 1)},
        {"kcbt", KeyPress::extended(key::kShiftTab)},
        {"kent", KeyPress::character(key::kEnter)},
    };
    // kf13 on: the function keys with Shift, Ctrl, Ctrl-Shift, Alt.
    constexpr int kModifiers[] = {1, 2, 5, 6, 3};
    for (int group = 0; group < 5; ++group) {
        for (int n = 1; n <= 12; ++n)
            names.emplace_back("kf" + std::to_string(group * 12 + n), functionKey(n, kModifiers[group]));
    }
    // The extended names: no suffix Shift, 3 Alt, 5 Ctrl.
    const std::pair<const char*, Base> cursor[] = {
        {"kUP", Base::Up},    {"kDN", Base::Down}, {"kLFT", Base::Left},   {"kRIT", Base::Right},
        {"kHOM", Base::Home}, {"kEND", Base::End}, {"kPRV", Base::PageUp}, {"kNXT", Base::PageDown},
        {"kIC", Base::Ins},   {"kDC", Base::Del},
    };
    for (const auto& [name, base] : cursor) {
        names.emplace_back(name, cursorKey(base, 2));
        names.emplace_back(std::string(name) + "3", cursorKey(base, 3));
        names.emplace_back(std::string(name) + "5", cursorKey(base, 5));
    }
    return names;
}

}  // namespace vestral
