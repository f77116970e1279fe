// One keyboard poll: nothing, a character code, or an extended key's PC scan code.
#pragma once

#include <cstdint>

namespace vestral {

struct KeyPress {
    enum class Kind : std::uint8_t { None, Character, Extended };
    Kind kind = Kind::None;
    std::uint8_t code = 0;  // character code, or scan code for Extended

    static constexpr KeyPress character(std::uint8_t c) { return {Kind::Character, c}; }
    static constexpr KeyPress extended(std::uint8_t scan) { return {Kind::Extended, scan}; }

    bool empty() const { return kind == Kind::None; }
    bool isCharacter() const { return kind == Kind::Character; }
    bool isExtended() const { return kind == Kind::Extended; }
    bool isCharacter(std::uint8_t c) const { return isCharacter() && code == c; }
    bool isExtended(std::uint8_t scan) const { return isExtended() && code == scan; }
    bool operator==(const KeyPress&) const = default;
};

namespace key {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;

inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kCenter = 76;  // keypad 5 with NumLock off
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kShiftTab = 15;
// A key the PC keyboard has no code for: extended, listed in no key table.
inline constexpr std::uint8_t kUnlisted = 255;
}  // namespace key

}  // namespace vestral
