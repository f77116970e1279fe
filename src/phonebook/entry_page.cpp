/*
 * Fills rows 5 to 14 with ten consecutive entries from first, which must be a valid entry number.
 */
#include "phonebook/entry_page.hpp"

namespace vestral {

void showEntryPage(Console& console, const PhoneBook& phoneBook, int first) {
    int n = first;
    for (int row = 5; row <= 14; ++row) {
        console.placeCursor(row, 4);
        console.printText("     ", true);
        // Keeps the units digit in one column: 7 starts at column 6, 42 at 5 and 142 at 4.
        console.placeCursor(row, n >= 100 ? 4 : n >= 10 ? 5 : 6);
        console.printNumber(static_cast<std::int16_t>(n));
        console.placeCursor(row, 15);
        console.printText(phoneBook.companyName(n));
        console.placeCursor(row, 46);
        console.printText(phoneBook.areaCode(n));
        console.placeCursor(row, 55);
        console.printText(phoneBook.faxPhone(n));
        // A search can make any entry the top one, so a page may pass the last entry and go on at
        // 1.
        n = n + 1 > PhoneBook::kSize ? 1 : n + 1;
    }
}

}  // namespace vestral
