// Terminal input bytes to PC key presses: characters in code page 437, and
// extended keys with the scan codes a PC keyboard gives, modified and Alt
// keys included. One routine per kind of sequence: UTF-8 characters, the
// terminal's own (terminfo) key strings, CSI, SS3, Alt; what is no key
// (mouse reports, paste markers, focus in and out, the terminal's answers)
// is read whole and dropped. Pure: no terminal, no clock; the caller says
// when the Esc delay has run out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_press.hpp"

namespace vestral {

// A sequence the terminal's own description names (terminfo key strings);
// these win over the built-in decoding.
struct KeySequence {
    std::string bytes;
    KeyPress key;
};

// What a terminal means by the keypad's application codes ESC O p to y:
// xterm (and those like it) sends them for the digits with NumLock on,
// rxvt for Home, End, PgUp and the like with NumLock off (and the digits
// themselves with NumLock on). The program does not ask for application
// mode, where both tell the two apart; this is for a terminal that a
// child or the shell left in it.
enum class ApplicationKeypad : std::uint8_t { Digits, CursorBlock };

// The meaning for a terminal type (TERM).
ApplicationKeypad applicationKeypadOf(std::string_view term);

class KeyDecoder {
public:
    // `utf8`: characters beyond ASCII arrive as UTF-8, else one byte each
    // in ISO 8859-1.
    explicit KeyDecoder(std::vector<KeySequence> terminalKeys = {}, bool utf8 = true,
                        ApplicationKeypad keypad = ApplicationKeypad::Digits);

    void feed(std::string_view bytes);
    // The next complete key; nothing while the bytes so far could still
    // begin a longer sequence.
    std::optional<KeyPress> next();
    // The Esc delay ran out with no more bytes: what is left stands as typed
    // (a lone ESC is the Esc key, ESC and a letter Alt and that letter).
    void expire();

    // Bytes held back as the start of a sequence (the caller waits the Esc
    // delay for the rest).
    bool holdsPartial() const { return keys_.empty() && start_ < bytes_.size(); }
    bool hasKey() const { return !keys_.empty(); }
    void clear();

private:
    // A key taken, bytes held for more, or bytes dropped.
    enum class Match { Key, Partial, None };
    struct Parameters {
        int values[2] = {0, 0};
        int count = 0;        // separators seen
        std::size_t end = 0;  // the index after them
    };
    Match decodeOne(bool final);
    Match decodeCharacter(bool final);
    std::optional<Match> matchTerminalKey(bool final);
    Match decodeCsi(bool final);
    Match decodeSs3(bool final);
    Match decodeAlt();
    Parameters scanParameters(std::size_t from) const;
    std::optional<Match> unfinished(const Parameters& p, bool final);
    Match dropX10Mouse(bool final);
    Match dropPrivate(bool final);
    Match take(std::size_t n, std::optional<KeyPress> key);
    std::string_view pending() const { return std::string_view(bytes_).substr(start_); }

    // Decoded bytes are dropped from the front once they are this many and
    // at least half the buffer.
    static constexpr std::size_t kCompactAfter = 4096;

    std::vector<KeySequence> terminalKeys_;
    bool utf8_;
    ApplicationKeypad keypad_;
    std::string bytes_;
    std::size_t start_ = 0;  // the first byte not yet decoded
    std::deque<KeyPress> keys_;
};

// The extended key for Alt and a character, as the PC keyboard gives it;
// nothing where the PC has none.
std::optional<KeyPress> altKey(char c);

// The terminfo key capabilities worth asking a terminal for, with the key
// each names. The keypad's own (ka1, kb2, kc3 and the like) are left out:
// with NumLock on they are digits.
std::vector<std::pair<std::string, KeyPress>> terminfoKeyNames();

}  // namespace vestral
