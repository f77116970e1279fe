/*
 * Pins how cleanDialString turns the phone book's dial string into what the modem dials, and which
 * strings it refuses with what sentence. Tables pair an input with the exact result: layout is
 * dropped, a "+" is replaced by the international access code, and anything doubtful yields an
 * empty number and a problem. accessCodeProblem, which checks the access code as a setting, is
 * tested beside it.
 */
#include "fax/settings/dialled_number.hpp"

#include <gtest/gtest.h>

#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {
namespace {

// Digits, "*", "#" and commas stay, "w" and "p" become capitals, and blanks, tabs, brackets, dots,
// dashes and slashes go.
TEST(CleanDialString, KeepsWhatAModemDialsAndDropsPhoneBookLayout) {
    const std::pair<std::string, std::string> cases[] = {
        // Long-distance prefix, area code, number and 13 fill blanks.
        {"91212555-1234             ", "912125551234"},
        {"9,1(212) 555-1234", "9,12125551234"},
        {"1.800.555.1234", "18005551234"},
        {"9w555/1234", "9W5551234"},
        {"*70,p555 1234#", "*70,P5551234#"},
        {"\t5551234\t", "5551234"},
        // Without a "+" a "(0)" is only layout around a digit that is dialled.
        {"(0)30 1234567", "0301234567"},
        // Area code blanks kept by the dial string between prefix and number.
        {"912 555-1234          ", "9125551234"},
    };
    for (const auto& [dial, expected] : cases) {
        // An access code is passed, but none of these strings has a "+", so it must leave no trace
        // in the result.
        const CleanNumber n = cleanDialString(dial, "011");
        EXPECT_TRUE(n.ok()) << dial << ": " << n.problem;
        EXPECT_EQ(n.number, expected) << dial;
    }
}

// What stands before the "+" is kept as the outside line, then comes the access code, then the
// number. "9+44 (0)20 7946 0958" with 011 gives 9, 011, 44 and 2079460958, the "(0)" left out.
// With access code 011 a +1 number is dialled as 1 and ten digits, without the code; with 00 it is
// dialled like any other country. Letters in the access code become capitals too, as 8w10 shows.
TEST(CleanDialString, APlusBecomesTheInternationalAccessCode) {
    const struct {
        std::string dial, accessCode, dialled;
    } cases[] = {
        // The outside line, then "+" and the number, as the phone book
        // composes an international entry; the field's fill blanks at the end.
        {"9+44 20 7946 0958    ", "011", "9011442079460958"},
        {"9+44 20 7946 0958    ", "00", "900442079460958"},
        {"+44 20 7946 0958", "011", "011442079460958"},
        {"+49 (30) 1234567", "00", "0049301234567"},
        {"9,+33 1 23 45 67 89", "011", "9,01133123456789"},
        {"8W+81-3-1234-5678", "8w10", "8W8W1081312345678"},
        // North America's own numbers are dialled 1 and ten digits from there.
        {"9+1 212 555 7777", "011", "912125557777"},
        {"+1 800 555 1234", "011", "18005551234"},
        {"+1 212 555 7777", "00", "0012125557777"},
        // Niue's numbers are among the shortest; tones after the number stay.
        {"+683 4002", "00", "006834002"},
        {"9+44 20 7946 0958,,123", "011", "9011442079460958,,123"},
        // The trunk 0 written for callers at home is not dialled from abroad.
        {"9+44 (0)20 7946 0958", "011", "9011442079460958"},
        {"+44 (0) 20 7946 0958", "00", "00442079460958"},
        {"9(+44) 20 7946 0958", "011", "9011442079460958"},
        // An outside line as long as a location's local prefix can be.
        {"9W9W9W9W9W+44 20 7946 0958", "00", "9W9W9W9W9W00442079460958"},
    };
    for (const auto& c : cases) {
        const CleanNumber n = cleanDialString(c.dial, c.accessCode);
        EXPECT_TRUE(n.ok()) << c.dial << ": " << n.problem;
        EXPECT_EQ(n.number, c.dialled) << c.dial << " with " << c.accessCode;
        // A "+" left in the result would reach the modem, so its absence is checked apart from the
        // expected text.
        EXPECT_EQ(n.number.find('+'), std::string::npos) << c.dial;
    }
}

// Each case breaks one rule: a single "+", a country code right after it that does not start with
// 0, at most 10 characters ahead of it, a usable access code, 7 to 15 digits, and ten digits after
// +1. The outside line of 10 characters in the test above passes, and 11 here fail. "+1 212 555
// 777" has 10 digits, within the general range, so the North American rule is what refuses it.
TEST(CleanDialString, RefusesAPlusItCannotMakeSenseOf) {
    const struct {
        std::string dial, accessCode, problem;
    } cases[] = {
        {"9+44+20 7946 0958", "011",
         "The number \"9+44+20 7946 0958\" holds more than one \"+\"; correct the entry in the phone book."},
        {"9+", "011", "The number \"9+\" has no country code after its \"+\"; correct the entry in the phone book."},
        {"+044 20 7946 0958", "011",
         "The number \"+044 20 7946 0958\" has no country code after its \"+\"; correct the entry in the "
         "phone book."},
        {"9+,44 20 7946 0958", "011",
         "The number \"9+,44 20 7946 0958\" has no country code after its \"+\"; correct the entry in the "
         "phone book."},
        {"91212555010+44 20 7946 0958", "011",
         "The number \"91212555010+44 20 7946 0958\" has its \"+\" after 11 characters, more than an outside line; "
         "write an international number with \"+\" first in the phone book."},
        {"9+44 20 7946 0958    ", "",
         "The number \"9+44 20 7946 0958\" is international and the international access code is not set; set "
         "it with FAX options (011 in North America, 00 in most of the world)."},
        {"9+44 20 7946 0958", "+",
         "The number \"9+44 20 7946 0958\" is international and the international access code \"+\" cannot be "
         "dialled; set it with FAX options (011 in North America, 00 in most of the world)."},
        {"9+44 20 7946 0958", "0 0",
         "The number \"9+44 20 7946 0958\" is international and the international access code \"0 0\" cannot be "
         "dialled; set it with FAX options (011 in North America, 00 in most of the world)."},
        {"9+44 20", "011",
         "The number \"9+44 20\" has 4 digits after its \"+\", and a number abroad has 7 to 15; correct the entry "
         "in the phone book."},
        {"555+1234", "011",
         "The number \"555+1234\" has 4 digits after its \"+\", and a number abroad has 7 to 15; correct the entry "
         "in the phone book."},
        {"+44 20 7946 0958 1234 5", "00",
         "The number \"+44 20 7946 0958 1234 5\" has 17 digits after its \"+\", and a number abroad has 7 to 15; "
         "correct the entry in the phone book."},
        {"9+1 212 555 777", "011",
         "The number \"9+1 212 555 777\" is North American (+1) without 10 digits after the 1; correct the entry "
         "in the phone book."},
        {"9+1 212 555 77770", "011",
         "The number \"9+1 212 555 77770\" is North American (+1) without 10 digits after the 1; correct the "
         "entry in the phone book."},
    };
    for (const auto& c : cases) {
        const CleanNumber n = cleanDialString(c.dial, c.accessCode);
        EXPECT_FALSE(n.ok()) << c.dial;
        // A refused number comes back empty, so a caller that overlooked the problem has nothing
        // to dial.
        EXPECT_TRUE(n.number.empty()) << c.dial;
        EXPECT_EQ(n.problem, c.problem);
    }
}

// A missing access code must not stop calls at home: it matters once a "+" has to be replaced. In
// "9(0)5550100" the zero is dialled, as there is no "+" to make it a trunk prefix.
TEST(CleanDialString, NumbersWithoutAPlusDoNotDependOnTheAccessCode) {
    for (const std::string dial : {"91212555-1234             ", "95550100", "9,1(212) 555-1234", "9(0)5550100"}) {
        EXPECT_EQ(cleanDialString(dial, "00").number, cleanDialString(dial, "011").number) << dial;
        EXPECT_EQ(cleanDialString(dial, "").number, cleanDialString(dial, "011").number) << dial;
        EXPECT_TRUE(cleanDialString(dial, "").ok()) << dial;
    }
}

TEST(AccessCode, DigitsAndPausesOnly) {
    // Pauses are allowed between digits, as some exchanges want a wait after the first one.
    for (const std::string good : {"011", "00", "0011", "8W10", "8,10", "810"}) EXPECT_EQ(accessCodeProblem(good), "");
    // Among the refused are a "W" with no digit, nine digits as too long, and the blank and "+"
    // that cleanDialString also rejects when they come as the access code.
    for (const std::string bad : {"", "+", "0 0", "011#", "W", "123456789", "00a"})
        EXPECT_EQ(accessCodeProblem(bad), "The access code is digits: 011 in North America, 00 in most of the world.")
            << bad;
}

TEST(CleanDialString, RefusesAnEmptyNumber) {
    // Pauses and waits can be dialled, but without a digit they call nobody, so ",,," and "W"
    // count as empty just like layout alone.
    for (const std::string dial : {"", "                    ", "( ) - ", ",,,", "W"}) {
        const CleanNumber n = cleanDialString(dial, "011");
        EXPECT_FALSE(n.ok()) << dial;
        EXPECT_TRUE(n.number.empty());
        EXPECT_EQ(n.problem, "The number to dial is empty; enter a fax number in the phone book.");
    }
}

// An undialable character refuses the whole number; dropping it could call someone else. In "555
// 1234 x12" the extension would otherwise run on as 555123412. A ";" at the end of a dial command
// tells a modem to return to command mode.
TEST(CleanDialString, RefusesCharactersThatWouldChangeWhatIsDialled) {
    // The sentence names the first offending character, "F" in FLOWERS, and quotes the number
    // without its fill blanks. A control byte is given in hex and shown as "?" in the quoted
    // number, so that printing the sentence cannot send an escape sequence to the terminal.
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
        const CleanNumber n = cleanDialString(dial, "011");
        EXPECT_FALSE(n.ok()) << dial;
        EXPECT_TRUE(n.number.empty());
        EXPECT_EQ(n.problem, problem);
    }
}

}  // namespace
}  // namespace vestral::fax
