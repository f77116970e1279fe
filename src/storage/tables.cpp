/*
 * Converts entries to and from 48-byte records by joining the fields in record order and cutting
 * them out again at fixed offsets. The phone book keeps its fields as separate columns, which
 * entry() gathers into one value and store() splits up again.
 */
#include "storage/tables.hpp"

#include "storage/fixed_text.hpp"

namespace vestral {

std::string FaxEntry::toRecord() const {
    return fitField(companyName, kNameWidth) + fitField(areaCode, kAreaWidth) + fitField(faxPhone, kPhoneWidth);
}

FaxEntry FaxEntry::fromRecord(const std::string& r) {
    // The phone starts at 28, so substr throws std::out_of_range for a shorter record; 28 to 47
    // bytes give a short phone.
    return {r.substr(kNameOffset, kNameWidth), r.substr(kAreaOffset, kAreaWidth), r.substr(kPhoneOffset, kPhoneWidth)};
}

namespace {
bool blankField(std::string_view field) {
    // The explicit length 2 keeps the zero byte in the set; an empty field counts as blank.
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}
}  // namespace

// An entry with only an area code still counts as blank.
bool FaxEntry::isBlank() const { return blankField(companyName) && blankField(faxPhone); }

std::string LocationEntry::toRecord() const {
    return fitField(locationName, kNameWidth) + fitField(areaCode, kAreaWidth) + fitField(localPrefix, kPrefixWidth) +
           fitField(longPrefix, kPrefixWidth);
}

LocationEntry LocationEntry::fromRecord(const std::string& r) {
    return {r.substr(kNameOffset, kNameWidth), r.substr(kAreaOffset, kAreaWidth), r.substr(kLocalOffset, kPrefixWidth),
            r.substr(kLongOffset, kPrefixWidth)};
}

PhoneBook::PhoneBook() {
    companyName_.fill(std::string(FaxEntry::kNameWidth, ' '));
    areaCode_.fill(std::string(FaxEntry::kAreaWidth, ' '));
    faxPhone_.fill(std::string(FaxEntry::kPhoneWidth, ' '));
}

FaxEntry PhoneBook::entry(int n) const { return {companyName(n), areaCode(n), faxPhone(n)}; }

void PhoneBook::store(int n, const FaxEntry& e) {
    companyName_[slot(n)] = fitField(e.companyName, FaxEntry::kNameWidth);
    areaCode_[slot(n)] = fitField(e.areaCode, FaxEntry::kAreaWidth);
    faxPhone_[slot(n)] = fitField(e.faxPhone, FaxEntry::kPhoneWidth);
}

}  // namespace vestral
