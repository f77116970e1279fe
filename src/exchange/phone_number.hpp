// A fax number as address books write it, split the way the phone book
// holds it: a North American number as its 3-digit area code and 7 digits,
// any other number whole in the phone field.
#pragma once

#include <string>
#include <string_view>

namespace vestral::exchange {

struct SplitNumber {
    std::string areaCode;
    std::string phone;
    // Why the text is not a number the book can hold; empty when it is.
    std::string problem;
    // A 7-digit number took `localAreaCode`: the report says so.
    bool areaFromLocation = false;
    bool ok() const { return problem.empty(); }
};

// `text` is UTF-8: "+1 (212) 555-1234", "212.555.1234", "tel:+1-212-555-1234",
// "+44 20 7946 0958", "030 1234567". North American: "+1" and 10 digits, 10
// digits whose area code and exchange begin with 2 to 9 (a national number
// of another country starts with its trunk 0 instead), or 1 and such 10
// digits. Seven digits whose exchange begins with 2 to 9 are a local number
// of `localAreaCode` (the current location's), when it is not blank.
// Written with an international access code (00, 011, 0011) the number is
// kept as "+" and the country code, then split as any other.
SplitNumber splitFaxNumber(std::string_view text, std::string_view localAreaCode = {});

// A number written with its extension, as people write one: "(212)
// 555-0199 x12", "+1 212 555 0199 ext. 12", "555-0199 extension 12",
// "5550199,12". The number without it, and the extension's digits (empty
// when there is none).
struct WithExtension {
    std::string number, extension;
};
WithExtension splitExtension(std::string_view text);

// The number of a vCard value or a tel: URI, without "tel:" and the URI's
// parameters (";ext=", ";phone-context=").
std::string numberFromTelValue(std::string_view value);

}  // namespace vestral::exchange
