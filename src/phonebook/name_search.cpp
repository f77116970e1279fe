#include "phonebook/name_search.hpp"

#include <string>

#include "parts/prompt_line.hpp"
#include "phonebook/entry_page.hpp"

namespace vestral {

namespace {

// Only a-z are folded; code-page letters such as accented ones stay as they are.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

Reaction findCommand(Console& console, ProgramState& state) {
    const FrameWatch watch(console);
    state.searchText = askOnPromptLine(console, "Enter Search String: ");
    const bool torn = watch.torn();
    // The table as the files hold it now, whatever came in while typing.
    state.files.follow(state.phoneBook, state.locations);
    findByName(console, state, state.searchText);
    return torn ? Reaction::RedrawScreen : Reaction::None;
}

bool findByName(Console& console, ProgramState& state, std::string_view text) {
    for (int i = 1; i <= PhoneBook::kSize; ++i) {
        // The stored name with its fill blanks; a text longer than the field compares unequal by length.
        const std::string_view name = state.phoneBook.companyName(i);
        if (sameFolded(text, name.substr(0, text.size()))) {
            state.topEntry = static_cast<std::int16_t>(i);
            showEntryPage(console, state.phoneBook, i);
            return true;
        }
    }
    return false;
}

}  // namespace vestral
