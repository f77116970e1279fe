// The code-page-437 double-line frame characters, and a frame row.
#pragma once

#include <string>

namespace vestral::box {

inline constexpr char kTopLeft = static_cast<char>(201);
inline constexpr char kTopRight = static_cast<char>(187);
inline constexpr char kHorizontal = static_cast<char>(205);
inline constexpr char kBottomLeft = static_cast<char>(200);
inline constexpr char kBottomRight = static_cast<char>(188);
inline constexpr char kVertical = static_cast<char>(186);
inline constexpr char kLeftTee = static_cast<char>(204);
inline constexpr char kRightTee = static_cast<char>(185);
inline constexpr char kShadedBlock = static_cast<char>(178);

// A corner or tee, 78 horizontal lines, its partner.
inline std::string frameLine(char left, char right) { return left + std::string(78, kHorizontal) + right; }

}  // namespace vestral::box
