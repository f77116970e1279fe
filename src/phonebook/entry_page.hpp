// The ten list rows of the main screen.
#pragma once

#include "console/console.hpp"
#include "storage/tables.hpp"

namespace vestral {

void showEntryPage(Console& console, const PhoneBook& phoneBook, int first);

}  // namespace vestral
