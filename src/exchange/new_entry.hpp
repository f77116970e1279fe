// The entry a contact becomes, for the run that reads the contacts and for
// the placement that finds it a place in the book.
#pragma once

#include <string>

#include "storage/tables.hpp"

namespace vestral::exchange {

enum class SkipReason { none, noFaxNumber, unusable };

struct NewEntry {
    FaxEntry entry;
    int record = 0;    // a backup row's record number, else 0
    std::string note;  // said beside "stored" (an extension left out)
    SkipReason skip = SkipReason::none;
    std::string problem;            // the words for the report when skipped
    bool areaFromLocation = false;  // a 7-digit number took the location's area code
};

}  // namespace vestral::exchange
