#include "phonebook/entry_editor.hpp"

#include "phonebook/entry_page.hpp"
#include "phonebook/screen_parts.hpp"

namespace vestral {

void editEntry(Console& console, ProgramState& state, int n) {
    const PhoneBook& book = state.phoneBook;
    FaxEntry edited;
    blankEditLine(console);
    edited.companyName = editRecordField(console, "Name   :", 13, book.companyName(n), FaxEntry::kNameWidth);
    blankEditLine(console);
    edited.areaCode = editRecordField(console, "Area Code:", 15, book.areaCode(n), FaxEntry::kAreaWidth);
    blankEditLine(console);
    edited.faxPhone = editRecordField(console, "Phone  :", 13, book.faxPhone(n), FaxEntry::kPhoneWidth);
    blankEditLine(console);
    state.phoneBook.store(n, edited);
    state.files.writeEntry(state.phoneBook, n);
    showEntryPage(console, state.phoneBook, state.topEntry);
}

}  // namespace vestral
