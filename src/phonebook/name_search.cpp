#include "phonebook/name_search.hpp"

namespace vestral {

void findCommand(Console&, ProgramState&) {}

bool findByName(Console&, ProgramState&, std::string_view) { return false; }

}  // namespace vestral
