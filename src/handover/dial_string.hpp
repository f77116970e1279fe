// The number a send dials: the location's local prefix for an entry in the
// same area code, otherwise its long-distance prefix and the entry's area code.
#pragma once

#include <string>

#include "storage/tables.hpp"

namespace vestral {

// Only the two prefixes are trimmed: the entry's area code and phone number
// go in as stored, so the result ends with the phone number's fill blanks.
std::string buildDialString(const LocationEntry& location, const FaxEntry& entry);

}  // namespace vestral
