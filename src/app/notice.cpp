/*
 * Clears the screen, prints two fixed lines and a table of positioned lines, then holds the text
 * until a key arrives.
 */
#include "app/notice.hpp"

namespace vestral {

// Each line carries its own position, so a paragraph's indent is its column: 8 for a first line, 5
// for the lines after it. The array size must follow the rows: one too many does not compile, one
// too few leaves an empty line at row 0, column 0.
const std::array<NoticeLine, 11> kNoticeLines = {{
    {5, 8, "VESTRAL keeps a phone book of 200 fax recipients and 30 dialling"},
    {6, 5, "locations, and composes the FAX command lines that receive, send and"},
    {7, 5, "view faxes. A number is dialled from the current location: its local"},
    {8, 5, "prefix within its own area code, otherwise its long-distance prefix"},
    {9, 5, "and the entry's area code; then the entry's fax phone number."},
    {12, 8, "Main screen: E Edit an entry, F Find a name, R Receive, S Send,"},
    {13, 5, "V View a fax, Q Quit; F1 shell, F2 setup, F3 editor, F4 fax options."},
    {15, 5, "Pg Up, Pg Dn, Home and End page through the list; edits save at once."},
    {19, 25, "Files in the current directory:"},
    {20, 25, "FAXNAMES.DAT, LOCATION.DAT and"},
    {21, 25, "VESTRAL.CFG, made on first start."},
}};

void showNotice(Console& console) {
    console.clearScreen();
    console.placeCursor(2, 10);
    console.printText("VESTRAL is an Interface for IBM's Fax Utility supplied with", true);
    console.placeCursor(3, 10);
    console.printText("the IBM PS/2 Internal Data Fax Modem for Model L40 SX.", true);
    for (const NoticeLine& line : kNoticeLines) {
        console.placeCursor(line.row, line.column);
        console.printText(line.text, true);
    }
    console.placeCursor(24, 25);
    console.printText("Press Enter to Continue");
    console.placeCursor(24, 53);
    console.printText(kCreditLine);
    // The returned key is not looked at, so whichever key ends the wait lets the start go on.
    console.waitKey();
}

}  // namespace vestral
