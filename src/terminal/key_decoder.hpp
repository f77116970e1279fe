// Terminal input bytes to PC key presses: characters in code page 437, and
// extended keys with the scan codes a PC keyboard (NumLock on) gives,
// modified and Alt keys included. Pure: no terminal, no clock; the caller
// says when the Esc delay has run out.
#pragma once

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

class KeyDecoder {
public:
    // `utf8`: characters beyond ASCII arrive as UTF-8, else one byte each
    // in ISO 8859-1.
    explicit KeyDecoder(std::vector<KeySequence> terminalKeys = {}, bool utf8 = true);

    void feed(std::string_view bytes);
    // The next complete key; nothing while the bytes so far could still
    // begin a longer sequence.
    std::optional<KeyPress> next();
    // The Esc delay ran out with no more bytes: what is left stands as typed
    // (a lone ESC is the Esc key, ESC and a letter Alt and that letter).
    void expire();

    // Bytes held back as the start of a sequence (the caller waits the Esc
    // delay for the rest).
    bool holdsPartial() const { return keys_.empty() && !bytes_.empty(); }
    bool hasKey() const { return !keys_.empty(); }
    void clear();

private:
    enum class Match { Key, Partial, None };
    Match decodeOne(bool final);

    std::vector<KeySequence> terminalKeys_;
    bool utf8_;
    std::string bytes_;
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
