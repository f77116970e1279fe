#include "phonebook/entry_editor.hpp"

#include <string>
#include <string_view>

#include "console/field_editor.hpp"
#include "phonebook/entry_page.hpp"
#include "storage/fixed_text.hpp"

namespace vestral {

namespace {

// Columns 4-69 of the prompt line.
const std::string kEditLineBlank(66, ' ');

void blankEditLine(Console& console) {
    console.placeCursor(23, 4);
    console.printText(kEditLineBlank);
}

// Offers a stored value without its fill blanks and gives it back padded.
std::string editStoredField(Console& console, std::string_view prompt, int column, const std::string& stored,
                            std::size_t width) {
    std::string text = trimRight(stored);
    console.placeCursor(23, 4);
    console.printText(prompt);
    editField(console, 23, column, false, text, static_cast<int>(width));
    return fitField(text, width);
}

}  // namespace

void editEntry(Console& console, ProgramState& state, int n) {
    const PhoneBook& book = state.phoneBook;
    FaxEntry edited;
    blankEditLine(console);
    edited.companyName = editStoredField(console, "Name   :", 13, book.companyName(n), FaxEntry::kNameWidth);
    blankEditLine(console);
    edited.areaCode = editStoredField(console, "Area Code:", 15, book.areaCode(n), FaxEntry::kAreaWidth);
    blankEditLine(console);
    edited.faxPhone = editStoredField(console, "Phone  :", 13, book.faxPhone(n), FaxEntry::kPhoneWidth);
    blankEditLine(console);
    state.phoneBook.store(n, edited);
    state.files.writeEntry(state.phoneBook, n);
    showEntryPage(console, state.phoneBook, state.topEntry);
}

}  // namespace vestral
