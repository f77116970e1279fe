#include "storage/dial_string.hpp"

#include "storage/fixed_text.hpp"

namespace vestral {

bool isInternationalNumber(const FaxEntry& entry) {
    const auto first = entry.faxPhone.find_first_not_of(" (");  // "(+44) 20 ..." too
    return first != std::string::npos && entry.faxPhone[first] == '+';
}

std::string buildDialString(const LocationEntry& location, const FaxEntry& entry) {
    // The long-distance prefix holds the national "1" (91), which must not
    // stand before a country code; the local prefix is the outside line alone.
    if (isInternationalNumber(entry)) return trimRight(location.localPrefix) + entry.faxPhone;
    // Byte for byte, fill blanks and case included: two blank codes are equal.
    if (location.areaCode == entry.areaCode) return trimRight(location.localPrefix) + entry.faxPhone;
    return trimRight(location.longPrefix) + entry.areaCode + entry.faxPhone;
}

}  // namespace vestral
