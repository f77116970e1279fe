#include "phonebook/entry_editor.hpp"

#include "parts/prompt_line.hpp"
#include "parts/record_field.hpp"
#include "parts/record_prompt.hpp"
#include "parts/record_save.hpp"
#include "phonebook/entry_page.hpp"

namespace vestral {

namespace {

std::vector<std::string> fieldsOf(const FaxEntry& e) { return {e.companyName, e.areaCode, e.faxPhone}; }

// Another copy may have written entry n since the edit began: its record is
// never written over unseen. A new entry meant for a blank one goes to the
// next blank entry; a changed entry is the user's to choose (unless the
// user changed nothing, when theirs simply stands). True when the
// question covered the credit line.
bool save(Console& console, ProgramState& state, int n, FaxEntry startedFrom, const FaxEntry& edited) {
    const LockPatience patience = promptLinePatience(console, "Entry", n);
    bool asked = false;
    for (;;) {
        const Saved<FaxEntry> saved = state.files.saveEntry(state.phoneBook, n, startedFrom, edited, patience);
        blankEditLine(console);
        if (saved.stored) return asked;
        // Nothing typed: theirs stands, and nothing of the user's is lost.
        if (edited == startedFrom && !asked) return false;
        // Blanks for zero bytes, say: nothing of anyone's is lost there.
        if (saved.onDisk.isBlank()) {
            startedFrom = saved.onDisk;
            continue;
        }
        if (startedFrom.isBlank() && !asked) {
            const auto patienceFor = [&console](int k) { return promptLinePatience(console, "Entry", k); };
            if (const int k = state.files.saveInBlankEntry(state.phoneBook, n, edited, patienceFor); k != 0) {
                // The page as the book now stands, so both entries the
                // message names are there to read while it waits.
                showEntryPage(console, state.phoneBook, state.topEntry);
                tellStoredElsewhere(console, n, k);
                return false;
            }
        }
        asked = true;
        if (askKeepMineOrTheirs(console, fieldsOf(edited), fieldsOf(saved.onDisk)) == Keep::theirs) return true;
        // Mine over theirs, unless it changed again while the user chose.
        startedFrom = saved.onDisk;
    }
}

}  // namespace

Reaction editCommand(Console& console, ProgramState& state) {
    const FrameWatch watch(console);
    state.recordNumber = promptRecordNumber(console, "Enter Record # to Edit: ", PhoneBook::kSize, 21);
    const bool torn = watch.torn();
    const bool covered = editEntry(console, state, state.recordNumber);
    return torn || covered ? Reaction::RedrawScreen : Reaction::RedrawList;
}

bool editEntry(Console& console, ProgramState& state, int n) {
    // Another copy may have changed it since the page was drawn.
    state.files.refreshEntry(state.phoneBook, n, promptLinePatience(console, "Entry", n));
    const PhoneBook& book = state.phoneBook;
    const FaxEntry startedFrom = book.entry(n);
    FaxEntry edited;
    blankEditLine(console);
    edited.companyName = editRecordField(console, "Name   :", 13, book.companyName(n), FaxEntry::kNameWidth);
    blankEditLine(console);
    edited.areaCode = editRecordField(console, "Area Code:", 15, book.areaCode(n), FaxEntry::kAreaWidth);
    blankEditLine(console);
    edited.faxPhone = editRecordField(console, "Phone  :", 13, book.faxPhone(n), FaxEntry::kPhoneWidth);
    blankEditLine(console);
    return save(console, state, n, startedFrom, edited);
}

}  // namespace vestral
