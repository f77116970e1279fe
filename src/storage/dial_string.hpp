// The number a send dials: the location's local prefix for an entry in the
// same area code, otherwise its long-distance prefix and the entry's area
// code. An international number ("+" first) is dialled from anywhere as the
// outside line (the local prefix) and the number; FAX turns its "+" into
// the international access code of fax.conf.
#pragma once

#include <string>

#include "storage/tables.hpp"

namespace vestral {

// Only the two prefixes are trimmed: the entry's area code and phone number
// go in as stored, so the result ends with the phone number's fill blanks.
std::string buildDialString(const LocationEntry& location, const FaxEntry& entry);

// A fax phone number whose first character other than a blank or "(" is
// "+": its area code field plays no part in dialling it.
bool isInternationalNumber(const FaxEntry& entry);

}  // namespace vestral
