#include "console/prompt_input.hpp"

// Placeholder until the answer-line editor lands: reads characters up to Enter.
namespace vestral {

IntegerConversion convertInteger(std::string_view answer) {
    int v = 0;
    for (char c : answer) {
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    }
    return {static_cast<std::int16_t>(v), ConversionError::None};
}

std::optional<std::string> convertText(std::string_view answer) { return std::string(answer); }

namespace {
std::string readAnswer(Console& console, std::string_view prompt) {
    console.printText(prompt);
    std::string answer;
    for (;;) {
        const KeyPress k = console.waitKey();
        if (k.isCharacter(key::kEnter)) return answer;
        if (k.isCharacter() && k.code >= 32) {
            answer.push_back(static_cast<char>(k.code));
            console.printText(std::string(1, static_cast<char>(k.code)));
        }
    }
}
}  // namespace

std::int16_t promptInteger(Console& console, std::string_view prompt) {
    return convertInteger(readAnswer(console, prompt)).value;
}

std::string promptText(Console& console, std::string_view prompt) { return *convertText(readAnswer(console, prompt)); }

}  // namespace vestral
