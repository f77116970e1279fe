#include "phonebook/entry_editor.hpp"

#include "parts/prompt_line.hpp"
#include "parts/record_field.hpp"
#include "parts/record_prompt.hpp"

namespace vestral {

Reaction editCommand(Console& console, ProgramState& state) {
    const FrameWatch watch(console);
    state.recordNumber = promptRecordNumber(console, "Enter Record # to Edit: ", PhoneBook::kSize, 21);
    const bool torn = watch.torn();
    editEntry(console, state, state.recordNumber);
    return torn ? Reaction::RedrawScreen : Reaction::RedrawList;
}

void editEntry(Console& console, ProgramState& state, int n) {
    // Another copy may have changed it since the page was drawn.
    state.files.refreshEntry(state.phoneBook, n);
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
}

}  // namespace vestral
