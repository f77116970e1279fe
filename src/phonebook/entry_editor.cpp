#include "phonebook/entry_editor.hpp"

#include "phonebook/entry_page.hpp"

namespace vestral {

void editEntry(Console& console, ProgramState& state, int n) {
    (void)n;
    showEntryPage(console, state.phoneBook, state.topEntry);
}

}  // namespace vestral
