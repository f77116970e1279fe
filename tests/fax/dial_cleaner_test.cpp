/*
 * Runs cleanDialString over phone book entries and checks both outcomes. An accepted entry gives
 * ok() and the bare dial string; a refused one gives an empty number and a problem text meant for
 * the user. The tables pair an input with its exact result, so a change of wording or of the
 * accepted characters shows up here.
 */
#include "fax/documents/dial_cleaner.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

TEST(CleanDialString, KeepsWhatAModemDialsAndDropsPhoneBookLayout) {
    // Blanks, tabs, dashes, dots, slashes and parentheses go, while digits, comma, +, * and #
    // stay. Lower-case w and p come out as capitals: "9w555/1234" gives "9W5551234".
    const std::pair<std::string, std::string> cases[] = {
        // Long-distance prefix, area code, number and 13 fill blanks.
        {"91212555-1234             ", "912125551234"},
        {"9,1(212) 555-1234", "9,12125551234"},
        {"+1 800 555 1234", "+18005551234"},
        {"1.800.555.1234", "18005551234"},
        {"9w555/1234", "9W5551234"},
        {"*70,p555 1234#", "*70,P5551234#"},
        {"\t5551234\t", "5551234"},
        // Area code blanks kept by the dial string between prefix and number.
        {"912 555-1234          ", "9125551234"},
    };
    for (const auto& [dial, expected] : cases) {
        const CleanNumber n = cleanDialString(dial);
        EXPECT_TRUE(n.ok()) << dial << ": " << n.problem;
        EXPECT_EQ(n.number, expected) << dial;
    }
}

TEST(CleanDialString, RefusesAnEmptyNumber) {
    // Pauses and waits dial nothing by themselves, so ",,," and "W" count as empty just like
    // blanks and bare punctuation.
    for (const std::string dial : {"", "                    ", "( ) - ", ",,,", "W"}) {
        const CleanNumber n = cleanDialString(dial);
        EXPECT_FALSE(n.ok()) << dial;
        EXPECT_TRUE(n.number.empty());
        EXPECT_EQ(n.problem, "The number to dial is empty; enter a fax number in the phone book.");
    }
}

TEST(CleanDialString, RefusesCharactersThatWouldChangeWhatIsDialled) {
    // The first refused character is the one named, F in "1-800-FLOWERS". The quoted entry loses
    // its trailing blanks but keeps inner ones, and an unprintable byte is quoted as ? and named
    // by its hex value.
    const std::pair<std::string, std::string> cases[] = {
        {"555-1234;",
         "The number \"555-1234;\" holds \";\", which a modem cannot dial; correct the entry in the "
         "phone book."},
        {"1-800-FLOWERS       ",
         "The number \"1-800-FLOWERS\" holds \"F\", which a modem cannot dial; correct the "
         "entry in the phone book."},
        {"555 1234 x12",
         "The number \"555 1234 x12\" holds \"x\", which a modem cannot dial; correct the entry in "
         "the phone book."},
        {"ATZ5551234",
         "The number \"ATZ5551234\" holds \"A\", which a modem cannot dial; correct the entry in the "
         "phone book."},
        {"555\x1b[2J",
         "The number \"555?[2J\" holds byte 0x1B, which a modem cannot dial; correct the entry in the "
         "phone book."},
    };
    for (const auto& [dial, problem] : cases) {
        const CleanNumber n = cleanDialString(dial);
        EXPECT_FALSE(n.ok()) << dial;
        // A refusal must not hand back the part cleaned so far, or a caller could dial a shortened
        // number.
        EXPECT_TRUE(n.number.empty());
        EXPECT_EQ(n.problem, problem);
    }
}

}  // namespace
}  // namespace vestral::fax
