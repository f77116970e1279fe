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
    bool ok() const { return problem.empty(); }
};

// `text` is UTF-8: "+1 (212) 555-1234", "212.555.1234", "tel:+1-212-555-1234",
// "+44 20 7946 0958", "030 1234567". North American: "+1" and 10 digits, or
// 10 digits whose area code and exchange begin with 2 to 9 (a national
// number of another country starts with its trunk 0 instead).
SplitNumber splitFaxNumber(std::string_view text);

// The number of a vCard value or a tel: URI, without "tel:" and the URI's
// parameters (";ext=", ";phone-context=").
std::string numberFromTelValue(std::string_view value);

}  // namespace vestral::exchange
