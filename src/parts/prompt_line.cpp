/*
 * Blanks the prompt line, asks on it, and compares the screen with a copy taken before the
 * question to find changes outside that line. A FrameWatch has to be made before the prompt is
 * printed, and torn() called before anything else is drawn, since later drawing counts as a change
 * too.
 */
#include "parts/prompt_line.hpp"

#include "console/prompt_input.hpp"

namespace vestral {

void clearPromptLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(std::string(kPromptLineBlankWidth, ' '));
}

void blankEditLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(std::string(kEditLineBlankWidth, ' '));
}

std::string askOnPromptLine(Console& console, std::string_view prompt) {
    console.placeCursor(23, 4);
    std::string answer = promptText(console, prompt);
    clearPromptLine(console);
    return answer;
}

bool FrameWatch::torn() const {
    const Screen& now = console_.screen();
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            // Columns 1 and 80 of row 23 hold the frame sides, so they count as frame; only
            // columns 2 to 79 may change.
            const bool insidePromptLine = row == 23 && column > 1 && column < Screen::kColumns;
            if (!insidePromptLine && !(now.cell(row, column) == before_.cell(row, column))) return true;
        }
    }
    return false;
}

void FrameWatch::restore(Console& console) const {
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            const Cell& cell = before_.cell(row, column);
            // Rewrites only the cells that differ; one with attribute 143 (128 + 15) goes back in
            // colour 31.
            if (console.screen().cell(row, column) == cell) continue;
            // Colours 16-31 are 0-15 blinking: attribute bit 128.
            console.setColor((cell.attr & 128 ? 16 : 0) + (cell.attr & 15));
            console.placeCursor(row, column);
            console.printText(std::string(1, static_cast<char>(cell.code)));
        }
    }
    console.setColor(7);
}

}  // namespace vestral
