// Conversion of accepted answers: integers and texts.
#include "console/prompt_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vestral;

namespace {

// The value counts only where error is kOk; rows that expect an error carry a 0 that is not
// compared.
struct IntegerCase {
    const char* answer;
    int value;
    ConversionError error;
};

constexpr ConversionError kOk = ConversionError::None;
constexpr ConversionError kSyntax = ConversionError::Syntax;
constexpr ConversionError kOverflow = ConversionError::Overflow;

// Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and
// overflows, while -32768.5 goes to the even -32768 and fits. A number out of range is reported
// before the text behind it, so 40000ABC is an overflow but 12ABC a syntax error. Hexadecimal
// values do not wrap to negative ones: &H8000 is 32768 and overflows.
const IntegerCase kIntegerCases[] = {
    // blanks and the empty answer
    {"", 0, kOk},
    {"   ", 0, kOk},
    {"\t \n", 0, kOk},
    {" 12 ", 12, kOk},
    {"\t12", 12, kOk},
    {"12\t", 12, kOk},
    // sign
    {"-1", -1, kOk},
    {"+7", 7, kOk},
    {"-0", 0, kOk},
    {"- 1", 0, kSyntax},
    {"-", 0, kSyntax},
    {"+", 0, kSyntax},
    // rounding, halves to the even neighbour
    {"2.5", 2, kOk},
    {"3.5", 4, kOk},
    {"2.6", 3, kOk},
    {"2.4", 2, kOk},
    {"2.50001", 3, kOk},
    {"0.5", 0, kOk},
    {"1.5", 2, kOk},
    {"-2.5", -2, kOk},
    {"-2.6", -3, kOk},
    {".5", 0, kOk},
    {".51", 1, kOk},
    {"0.05", 0, kOk},
    {"5.", 5, kOk},
    {"007", 7, kOk},
    {".", 0, kSyntax},
    {"1.2.3", 0, kSyntax},
    // exponent
    {"1E2", 100, kOk},
    {"1e2", 100, kOk},
    {"1D2", 100, kOk},
    {"1.5E1", 15, kOk},
    {"25E-1", 2, kOk},
    {"35E-1", 4, kOk},
    {"1E+3", 1000, kOk},
    {"123E-5", 0, kOk},
    {"0E99999", 0, kOk},
    {"1E-99999", 0, kOk},
    {"1E5", 0, kOverflow},
    {"1E99999", 0, kOverflow},
    {"1E", 0, kSyntax},
    {"1E+", 0, kSyntax},
    // range
    {"32767", 32767, kOk},
    {"-32768", -32768, kOk},
    {"32768", 0, kOverflow},
    {"-32769", 0, kOverflow},
    {"40000", 0, kOverflow},
    {"32767.4", 32767, kOk},
    {"32767.5", 0, kOverflow},
    {"-32768.5", -32768, kOk},
    {"-32768.6", 0, kOverflow},
    {"99999999999999999999999999", 0, kOverflow},
    {"40000ABC", 0, kOverflow},
    // hexadecimal and octal
    {"&HFF", 255, kOk},
    {"&hff", 255, kOk},
    {"&H7FFF", 32767, kOk},
    {"&H8000", 0, kOverflow},
    {"&H000000000000001", 1, kOk},
    {"-&H10", -16, kOk},
    {"&H", 0, kSyntax},
    {"&HG", 0, kSyntax},
    {"&O17", 15, kOk},
    {"&o17", 15, kOk},
    {"&17", 15, kOk},
    {"&77777", 32767, kOk},
    {"&100000", 0, kOverflow},
    {"&18", 0, kSyntax},
    {"&O8", 0, kSyntax},
    {"&", 0, kSyntax},
    {" &HFF ", 255, kOk},
    // whatever follows a number
    {"12ABC", 0, kSyntax},
    {"1,2", 0, kSyntax},
    {"1 2", 0, kSyntax},
    {"12%", 0, kSyntax},
    {"ABC", 0, kSyntax},
    {"&HFFX", 0, kSyntax},
    {"12 x", 0, kSyntax},
};

class IntegerConversionTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerConversionTest, Converts) {
    const IntegerCase& c = GetParam();
    const IntegerConversion result = convertInteger(c.answer);
    EXPECT_EQ(result.error, c.error) << '"' << c.answer << '"';
    if (c.error == kOk) {
        EXPECT_EQ(result.value, c.value) << '"' << c.answer << '"';
    }
}

// Every row becomes a test of its own, so one failing answer does not hide the others.
INSTANTIATE_TEST_SUITE_P(Answers, IntegerConversionTest, ::testing::ValuesIn(kIntegerCases));

struct TextCase {
    const char* answer;
    std::optional<std::string> value;  // nothing: "Redo from start"
};

// Without quotes, leading blanks and tabs go and trailing spaces go, but a trailing newline stays;
// a comma refuses the answer. An opening quote keeps commas and blanks, and if it is never closed
// the text runs to the end. After a closing quote only blanks may follow. A quote further inside
// is an ordinary character.
const TextCase kTextCases[] = {
    {"", ""},
    {"   ", ""},
    {"REPORT.TXT", "REPORT.TXT"},
    {"  REPORT.TXT  ", "REPORT.TXT"},
    {"\tA B\n", "A B\n"},
    {"A B  C", "A B  C"},
    {"A,B", std::nullopt},
    {",", std::nullopt},
    {"A, ", std::nullopt},
    {"\"A,B\"", "A,B"},
    {"\"  A,B  \"", "  A,B  "},
    {"  \"X\"  ", "X"},
    {"\"AB  ", "AB  "},
    {"\"", ""},
    {"\"\"", ""},
    {"\"A\"B", std::nullopt},
    {"\"A\",B", std::nullopt},
    {"\"A\" \"B\"", std::nullopt},
    {"A\"B", "A\"B"},
    {"ABC\"", "ABC\""},
};

class TextConversionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextConversionTest, Converts) {
    const TextCase& c = GetParam();
    // Both sides are optional, so a refused answer differs from an accepted empty text.
    EXPECT_EQ(convertText(c.answer), c.value) << '"' << c.answer << '"';
}

INSTANTIATE_TEST_SUITE_P(Answers, TextConversionTest, ::testing::ValuesIn(kTextCases));

// Each answer is 255 characters long. Leading zeros must not count towards an overflow, 255 nines
// must end in the overflow error, a long run of decimals must still round to 0, and a text must
// come back uncut.
TEST(ConversionTest, AnswersOfTheFullLengthConvert) {
    EXPECT_EQ(convertInteger(std::string(254, '0') + "9").value, 9);
    EXPECT_EQ(convertInteger(std::string(255, '9')).error, kOverflow);
    EXPECT_EQ(convertInteger("0." + std::string(253, '0')).value, 0);
    EXPECT_EQ(convertText(std::string(255, 'x')), std::string(255, 'x'));
}

}  // namespace
