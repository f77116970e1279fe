/*
 * Checks how a fax number as people write it becomes the two fields of the phone book, an area
 * code and a phone number. A North American number is split and loses its punctuation; other
 * numbers stay whole in the phone field with the area code empty. Four tables run through one
 * parameterised test, and separate tests cover the local area code, numbers that are refused, and
 * the values of tel: addresses. The address is reduced to a number by numberFromTelValue before
 * splitFaxNumber sees it.
 */
#include <gtest/gtest.h>

#include "exchange/phone_number.hpp"

using namespace vestral::exchange;

namespace {

struct NumberCase {
    const char* written;
    // An empty area code means that the number was not split and the phone field holds it whole.
    const char* areaCode;
    const char* phone;
};
// Shows the number as written in GoogleTest's output, where the struct would otherwise appear as
// raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.written; }

class FaxNumberSplitTest : public testing::TestWithParam<NumberCase> {};

TEST_P(FaxNumberSplitTest, SplitsAsThePhoneBookHoldsIt) {
    // Called without a local area code, so seven digits such as 555-1234 stay as written. The
    // limit of 20 characters applies to the result, not the input: "011 44 (20) 7946-0958" has 21,
    // but becomes "+44 (20) 7946-0958" with 18 and fits.
    const SplitNumber split = splitFaxNumber(GetParam().written);
    // A refused number has no fields worth comparing, so the case ends here and shows the reason.
    ASSERT_TRUE(split.ok()) << GetParam().written << ": " << split.problem;
    EXPECT_EQ(split.areaCode, GetParam().areaCode) << GetParam().written;
    EXPECT_EQ(split.phone, GetParam().phone) << GetParam().written;
}

// Ten digits, with or without +1, are split 3 and 7 when both the area code and the exchange after
// it begin with 2 to 9. In 212 555 1234 those digits are 2 and 5.
INSTANTIATE_TEST_SUITE_P(
    NorthAmerican, FaxNumberSplitTest,
    testing::Values(NumberCase{"+1 (212) 555-1234", "212", "5551234"}, NumberCase{"+1-416-555-0199", "416", "5550199"},
                    NumberCase{"+12125551234", "212", "5551234"}, NumberCase{"(212) 555-1234", "212", "5551234"},
                    NumberCase{"212.555.1234", "212", "5551234"}, NumberCase{"2125551234", "212", "5551234"},
                    NumberCase{"  212 555 1234  ", "212", "5551234"}));

// These fail one part of the North American pattern and are kept with their own punctuation: in
// 212 155 1234 the exchange begins with 1, and an extension such as x5 also prevents the split. A
// run of white space becomes one blank, as the case with a tab shows. The last number has exactly
// 20 digits, the most the field takes.
INSTANTIATE_TEST_SUITE_P(Others, FaxNumberSplitTest,
                         testing::Values(NumberCase{"+44 20 7946 0958", "", "+44 20 7946 0958"},
                                         NumberCase{"+49 (30) 1234567", "", "+49 (30) 1234567"},
                                         NumberCase{"030 1234567", "", "030 1234567"},
                                         // Ten digits with a trunk 0 or 1 are no North American number.
                                         NumberCase{"02 9876 5432", "", "02 9876 5432"},
                                         NumberCase{"1234567890", "", "1234567890"},
                                         NumberCase{"212 155 1234", "", "212 155 1234"},
                                         // Eleven digits not beginning with 1 and a North American pattern.
                                         NumberCase{"2 212 555 1234", "", "2 212 555 1234"},
                                         NumberCase{"1 212 155 1234", "", "1 212 155 1234"},
                                         NumberCase{"555-1234", "", "555-1234"},
                                         NumberCase{"555\t 1234", "", "555 1234"},
                                         NumberCase{"+1 212 555 1234 x5", "", "+1 212 555 1234 x5"},
                                         NumberCase{"12345678901234567890", "", "12345678901234567890"}));

// A leading 1 without a plus is dropped only if the ten digits after it fit the pattern.
// 1-800-555-0199 gives 800 and 5550199, while 1 212 155 1234 in the table above stays whole.
INSTANTIATE_TEST_SUITE_P(DialledWithOne, FaxNumberSplitTest,
                         testing::Values(NumberCase{"1-800-555-0199", "800", "5550199"},
                                         NumberCase{"1 212 555 0100", "212", "5550100"},
                                         NumberCase{"1 (609) 555-0177", "609", "5550177"},
                                         NumberCase{"1.416.555.0199", "416", "5550199"}));

// An access code is how one country dials out, so the number is kept in the
// form every place can dial: "+" and the country code.
INSTANTIATE_TEST_SUITE_P(WithAnAccessCode, FaxNumberSplitTest,
                         testing::Values(NumberCase{"00-1-212-555-7777", "212", "5557777"},
                                         NumberCase{"011 1 212 555 7777", "212", "5557777"},
                                         NumberCase{"00 44 20 7946 0958", "", "+44 20 7946 0958"},
                                         NumberCase{"011 44 20 7946 0958", "", "+44 20 7946 0958"},
                                         NumberCase{"011-44-20-7946-0958", "", "+44-20-7946-0958"},
                                         NumberCase{"0044 20 7946 0958", "", "+44 20 7946 0958"},
                                         NumberCase{"(00) 49 89 1234567", "", "+49 89 1234567"},
                                         NumberCase{"0011 61 2 9876 5432", "", "+61 2 9876 5432"},
                                         // Longer than the field as written, short enough with "+".
                                         NumberCase{"011 44 (20) 7946-0958", "", "+44 (20) 7946-0958"},
                                         // A Delhi or Buenos Aires number as written at home: 011 and 8 digits.
                                         NumberCase{"011 2345 6789", "", "011 2345 6789"},
                                         NumberCase{"(011) 4123-4567", "", "(011) 4123-4567"},
                                         // No country code begins with 0; too few digits for a number abroad.
                                         NumberCase{"00 0 20 7946 0958", "", "00 0 20 7946 0958"},
                                         NumberCase{"00 44 1234", "", "00 44 1234"}));

// The local area code is added only to a plain seven-digit number whose first digit is 2 to 9. It
// is trimmed first, so " 609 " works as 609 and a field of blanks counts as none. A plus sign, a
// missing digit or an extension leaves the number as written.
TEST(FaxNumberSplitTest, SevenDigitsTakeTheLocalAreaCode) {
    const struct {
        const char* written;
        const char* local;
        const char* areaCode;
        const char* phone;
        // Tells an area code supplied from the local setting from one written in the number: (609)
        // 555-0177 with the local code 212 keeps 609 and gives false.
        bool fromLocation;
    } cases[] = {
        {"555-0123", "212", "212", "5550123", true},
        {"555 0123", " 609 ", "609", "5550123", true},
        {"555-0123", "", "", "555-0123", false},
        {"555-0123", "   ", "", "555-0123", false},
        // No North American exchange begins with 0 or 1.
        {"155-0123", "212", "", "155-0123", false},
        {"055-0123", "212", "", "055-0123", false},
        {"+555 0123", "212", "", "+555 0123", false},
        {"555-012", "212", "", "555-012", false},
        {"555-0123 ext 4", "212", "", "555-0123 ext 4", false},
        // Numbers with their own area code keep it.
        {"(609) 555-0177", "212", "609", "5550177", false},
        {"+44 20 7946 0958", "212", "", "+44 20 7946 0958", false},
    };
    for (const auto& c : cases) {
        const SplitNumber split = splitFaxNumber(c.written, c.local);
        ASSERT_TRUE(split.ok()) << c.written << ": " << split.problem;
        EXPECT_EQ(split.areaCode, c.areaCode) << c.written;
        EXPECT_EQ(split.phone, c.phone) << c.written;
        EXPECT_EQ(split.areaFromLocation, c.fromLocation) << c.written;
    }
}

// A number that is too long is refused and not cut, because a shortened number would be a
// different one. Punctuation counts towards the limit: the first long case has only 14 digits but
// 22 characters. The second has 21 digits, one more than the longest accepted above.
TEST(FaxNumberSplitTest, NumbersTheBookCannotHold) {
    const struct {
        const char* written;
        const char* problem;
    } cases[] = {
        {"", "no digits in the fax number"},
        {"ask reception", "no digits in the fax number"},
        {"+44 (0) 20 7946 0958 0", "the fax number is longer than 20 characters"},
        {"123456789012345678901", "the fax number is longer than 20 characters"},
    };
    for (const auto& c : cases) {
        const SplitNumber split = splitFaxNumber(c.written);
        EXPECT_FALSE(split.ok()) << c.written;
        EXPECT_EQ(split.problem, c.problem) << c.written;
    }
}

// The scheme is matched in either case and whatever follows the first semicolon is dropped, so
// neither an extension nor the +1-212 of a phone-context reaches the number. A value without the
// scheme is only trimmed.
TEST(FaxNumberSplitTest, TelUriValues) {
    const struct {
        const char* value;
        const char* number;
    } cases[] = {
        {"tel:+1-212-555-1234", "+1-212-555-1234"},
        {"TEL:+1-212-555-1234;ext=22", "+1-212-555-1234"},
        {"tel:5551234;phone-context=+1-212", "5551234"},
        {" +1 212 555 1234 ", "+1 212 555 1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberFromTelValue(c.value), c.number) << c.value;
    // The hyphens survive the first step and are removed by the split, so the two functions are
    // also tried together.
    const SplitNumber uri = splitFaxNumber(numberFromTelValue("tel:+1-212-555-1234"));
    EXPECT_EQ(uri.areaCode, "212");
    EXPECT_EQ(uri.phone, "5551234");
}

}  // namespace
