/*
 * Carries the prompt-line side of a save that meets another program's lock or another copy's
 * write. The editors' save loops pass the patience to the file layer, blank the line when the call
 * returns, and ask for a choice only if the record was not stored. Nothing here touches a record:
 * the answer goes back as a Keep value, and the caller saves again or gives up.
 */
#include "parts/record_save.hpp"

#include <chrono>

#include "parts/credit_line.hpp"
#include "parts/frame.hpp"
#include "parts/prompt_line.hpp"

namespace vestral {

namespace {

constexpr auto kSayWaitingAfter = std::chrono::milliseconds(500);
constexpr int kFieldsColumn = 12;
constexpr int kKeyColumn = 64;
// Rows 23 and 24 from the prompt line's start to the credit line's end:
// the choice's texts reach column 76, and a piece of the credit line left
// beside them would read as part of the choice.
constexpr int kChoiceWidth = 78 - 4 + 1;
constexpr int kCreditRow = 24;
constexpr int kCreditColumn = 53;

// Blank-filled fields keep their fill, so the columns of both rows line up for comparison.
std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : " ") + field;
    return line;
}

void blankChoiceRows(Console& console) {
    for (const int row : {23, 24}) printAt(console, row, 4, std::string(kChoiceWidth, ' '));
}

}  // namespace

LockPatience promptLinePatience(Console& console, std::string_view kind, int n) {
    LockPatience patience;
    const std::string text = std::string(kind) + " " + std::to_string(n) + " is locked by another program; waiting...";
    // The text is captured by value because the callback outlives this call; the console is held
    // by reference and must outlive the patience. The flag said keeps later calls from redrawing:
    // waits of 200, 600 and 900 ms print once, at 600.
    patience.waiting = [&console, text, said = false](std::chrono::milliseconds waited) mutable {
        if (said || waited < kSayWaitingAfter) return;
        said = true;
        blankEditLine(console);
        printAt(console, 23, 4, text);
        console.present();
    };
    return patience;
}

Keep askKeepMineOrTheirs(Console& console, const std::vector<std::string>& mine,
                         const std::vector<std::string>& theirs) {
    blankChoiceRows(console);
    printAt(console, 23, 4, "Theirs:");
    printAt(console, 23, kFieldsColumn, joined(theirs));
    // Printed after the fields, which have 64 - 12 = 52 columns before the label.
    printKeyLabel(console, {23, kKeyColumn, "T", " Keep theirs"});
    printAt(console, 24, 4, "Mine  :");
    printAt(console, 24, kFieldsColumn, joined(mine));
    printKeyLabel(console, {24, kKeyColumn, "M", " Keep mine"});
    console.beep();
    for (;;) {
        const KeyPress k = console.waitKey();
        if (k.isCharacter('M') || k.isCharacter('m') || k.isCharacter('T') || k.isCharacter('t')) {
            blankChoiceRows(console);
            // The blanking ran through column 78 and took the credit line with it.
            printAt(console, kCreditRow, kCreditColumn, std::string(kCreditLine));
            return k.isCharacter('M') || k.isCharacter('m') ? Keep::mine : Keep::theirs;
        }
        // Other character keys are ignored silently; only extended keys beep.
        if (k.isExtended()) console.beep();
    }
}

void tellStoredElsewhere(Console& console, int n, int k) {
    blankEditLine(console);
    printAt(
        console, 23, 4,
        "Entry " + std::to_string(n) + " was taken meanwhile; yours is entry " + std::to_string(k) + ". Press a key");
    console.beep();
    console.waitKey();
    blankEditLine(console);
}

}  // namespace vestral
