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
            const bool insidePromptLine = row == 23 && column > 1 && column < Screen::kColumns;
            if (!insidePromptLine && !(now.cell(row, column) == before_.cell(row, column))) return true;
        }
    }
    return false;
}

}  // namespace vestral
