#include "handover/dial_string.hpp"

#include "storage/fixed_text.hpp"

namespace vestral {

std::string buildDialString(const LocationEntry& location, const FaxEntry& entry) {
    // Byte for byte, fill blanks and case included: two blank codes are equal.
    if (location.areaCode == entry.areaCode) return trimRight(location.localPrefix) + entry.faxPhone;
    return trimRight(location.longPrefix) + entry.areaCode + entry.faxPhone;
}

}  // namespace vestral
