#include <gtest/gtest.h>

#include "exchange/phone_number.hpp"

using namespace vestral::exchange;

namespace {

struct NumberCase {
    const char* written;
    const char* areaCode;
    const char* phone;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.written; }

class FaxNumberSplitTest : public testing::TestWithParam<NumberCase> {};

TEST_P(FaxNumberSplitTest, SplitsAsThePhoneBookHoldsIt) {
    const SplitNumber split = splitFaxNumber(GetParam().written);
    ASSERT_TRUE(split.ok()) << GetParam().written << ": " << split.problem;
    EXPECT_EQ(split.areaCode, GetParam().areaCode) << GetParam().written;
    EXPECT_EQ(split.phone, GetParam().phone) << GetParam().written;
}

INSTANTIATE_TEST_SUITE_P(
    NorthAmerican, FaxNumberSplitTest,
    testing::Values(NumberCase{"+1 (212) 555-1234", "212", "5551234"}, NumberCase{"+1-416-555-0199", "416", "5550199"},
                    NumberCase{"+12125551234", "212", "5551234"}, NumberCase{"(212) 555-1234", "212", "5551234"},
                    NumberCase{"212.555.1234", "212", "5551234"}, NumberCase{"2125551234", "212", "5551234"},
                    NumberCase{"  212 555 1234  ", "212", "5551234"}));

INSTANTIATE_TEST_SUITE_P(Others, FaxNumberSplitTest,
                         testing::Values(NumberCase{"+44 20 7946 0958", "", "+44 20 7946 0958"},
                                         NumberCase{"+49 (30) 1234567", "", "+49 (30) 1234567"},
                                         NumberCase{"030 1234567", "", "030 1234567"},
                                         // Ten digits with a trunk 0 or 1 are no North American number.
                                         NumberCase{"02 9876 5432", "", "02 9876 5432"},
                                         NumberCase{"1234567890", "", "1234567890"},
                                         NumberCase{"212 155 1234", "", "212 155 1234"},
                                         // Without +1, eleven digits are not taken apart.
                                         NumberCase{"1 212 555 1234", "", "1 212 555 1234"},
                                         NumberCase{"555-1234", "", "555-1234"},
                                         NumberCase{"555\t 1234", "", "555 1234"},
                                         NumberCase{"+1 212 555 1234 x5", "", "+1 212 555 1234 x5"},
                                         NumberCase{"12345678901234567890", "", "12345678901234567890"}));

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
    const SplitNumber uri = splitFaxNumber(numberFromTelValue("tel:+1-212-555-1234"));
    EXPECT_EQ(uri.areaCode, "212");
    EXPECT_EQ(uri.phone, "5551234");
}

}  // namespace
