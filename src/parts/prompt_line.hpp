// The prompt line, row 23 from column 4, of both full screens: blanking it,
// asking on it, and telling whether an answer ran off it and tore the frame.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/screen.hpp"

namespace vestral {

inline constexpr int kPromptLineBlankWidth = 63;
inline constexpr int kEditLineBlankWidth = 66;

// Blank columns 4-66 of the prompt line.
void clearPromptLine(Console& console);
// Blank columns 4-69 of the prompt line.
void blankEditLine(Console& console);

// A text answer at row 23, column 4; the prompt line is cleared afterwards.
std::string askOnPromptLine(Console& console, std::string_view prompt);

// "Redo from start", "Overflow" and a long answer run off the prompt line:
// onto row 24 over the credit line, and on from there by scrolling the text
// window. Prompts start on row 23, so any cell outside that row's inside
// that changed was torn from the frame, and only a whole redraw mends it.
class FrameWatch {
public:
    explicit FrameWatch(const Console& console) : console_(console), before_(console.screen()) {}
    bool torn() const;
    // Puts back every cell as it was when the watch began, for a command
    // that asks again before its loop can redraw. Leaves colour 7 set.
    void restore(Console& console) const;

private:
    const Console& console_;
    Screen before_;
};

}  // namespace vestral
