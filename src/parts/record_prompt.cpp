/*
 * Repeats a numeric question until the answer is in range, with the error text on a row of its own
 * that is cleared once a good number arrives.
 */
#include "parts/record_prompt.hpp"

#include <string>

#include "console/prompt_input.hpp"

namespace vestral {

namespace {

constexpr int kMessageColumn = 27;
// printNumber sets a blank on either side, so 12 + 5 + 2 characters make 19; a four-digit maximum
// would need 20.
constexpr int kMessageWidth = 19;  // "Must be 1 to 200 !!"
constexpr int kAnswerBlankWidth = 9;

}  // namespace

std::int16_t promptRecordNumber(Console& console, std::string_view prompt, int maxNumber, int messageRow) {
    // The 24 characters of "Enter Record # to Edit: " give column 28, so a wrong answer is blanked
    // and the prompt stays.
    const int answerColumn = 4 + static_cast<int>(prompt.size());
    for (;;) {
        console.placeCursor(23, 4);
        const std::int16_t number = promptInteger(console, prompt);
        if (number >= 1 && number <= maxNumber) {
            console.setColor(7);
            console.placeCursor(messageRow, kMessageColumn);
            console.printText(std::string(kMessageWidth, ' '));
            return number;
        }
        console.setColor(31);
        console.placeCursor(messageRow, kMessageColumn);
        console.printText("Must be 1 to");
        console.printNumber(static_cast<std::int16_t>(maxNumber));
        console.printText("!!");
        console.beep();
        console.setColor(7);
        console.placeCursor(23, answerColumn);
        console.printText(std::string(kAnswerBlankWidth, ' '));
    }
}

}  // namespace vestral
