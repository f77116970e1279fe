/*
 * Checks how text crosses between UTF-8 and code page 437, in which the phone book keeps its
 * names. One table feeds single names through utf8ToCp437, another checks the fixed 25-character
 * name that bookName makes, and a loop sends the codes from 0x20 up out to UTF-8 and back. The
 * last test covers the step before these, where the raw bytes of an input file become UTF-8
 * whatever encoding they came in.
 */
#include <gtest/gtest.h>

#include "exchange/charset.hpp"
#include "exchange/exchange_run.hpp"

using namespace vestral::exchange;

namespace {

struct Cp437Case {
    const char* what;
    // Some literals in the table are split in two because a hex escape takes in each hex digit
    // that follows: "\x9F" directly before "e" would be read as the one escape \x9Fe.
    std::string utf8;
    std::string cp437;
};
// GoogleTest finds this by argument lookup and prints the label; without it a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const Cp437Case& c, std::ostream* os) { *os << c.what; }

class Cp437NameTest : public testing::TestWithParam<Cp437Case> {};

TEST_P(Cp437NameTest, ConvertsToTheCodePage) {
    EXPECT_EQ(utf8ToCp437(GetParam().utf8), GetParam().cp437) << GetParam().what;
}

// Code page 437: 0x81 u-umlaut, 0x82 e-acute, 0x84 a-umlaut, 0x94 o-umlaut,
// 0x99 O-umlaut, 0x9A U-umlaut, 0xA4 n-tilde, 0xE1 sharp s, 0x87 c-cedilla.
INSTANTIATE_TEST_SUITE_P(
    Names, Cp437NameTest,
    testing::Values(Cp437Case{"plain ASCII", "ACME Corp.", "ACME Corp."},
                    Cp437Case{"letters the code page has", "M\xC3\xBCller & S\xC3\xB6hne", "M\x81ller & S\x94hne"},
                    Cp437Case{"sharp s and e-acute",
                              "Stra\xC3\x9F"
                              "e Caf\xC3\xA9",
                              "Stra\xE1"
                              "e Caf\x82"},
                    Cp437Case{"Polish L-stroke, plain letter",
                              "\xC5\x81\xC3\xB3"
                              "d\xC5\xBA",
                              "L\xA2"
                              "dz"},
                    Cp437Case{"Hungarian o with double acute", "Erd\xC5\x91s", "Erdos"},
                    Cp437Case{"Czech hacek letters",
                              "\xC4\x8C"
                              "apek \xC5\xA0"
                              "koda",
                              "Capek Skoda"},
                    Cp437Case{"Scandinavian O-slash", "\xC3\x98stergaard", "Ostergaard"},
                    Cp437Case{"ligature becomes two letters", "\xC5\x92uvre", "OEuvre"},
                    Cp437Case{"curly quotes and dashes",
                              "\xE2\x80\x9C"
                              "Best\xE2\x80\x9D \xE2\x80\x93 O\xE2\x80\x99Hara",
                              "\"Best\" - O'Hara"},
                    Cp437Case{"decomposed e and acute become e-acute", "Cafe\xCC\x81", "Caf\x82"},
                    Cp437Case{"decomposed u and diaeresis", "Mu\xCC\x88ller", "M\x81ller"},
                    Cp437Case{"n-tilde composes, a double acute is dropped", "n\xCC\x83o\xCC\x8B", "\xA4o"},
                    Cp437Case{"characters without a plain letter", "\xE6\x9D\xB1\xE4\xBA\xAC Ltd", "?? Ltd"},
                    Cp437Case{"control characters and line ends are blanks", "A\tB\r\nC\x1B[2J", "A B  C [2J"},
                    Cp437Case{"a broken UTF-8 byte is unknown", "A\xFFZ", "A?Z"},
                    Cp437Case{"zero-width and byte-order marks vanish",
                              "A\xE2\x80\x8B"
                              "B\xEF\xBB\xBF",
                              "AB"},
                    Cp437Case{"full-width letters", "\xEF\xBC\xA1\xEF\xBC\xA2", "AB"}));

// The stored name has a fixed width, so short names are filled with blanks and long ones cut. In
// the last case 13 plain and 13 two-byte letters make 26 characters in 39 bytes; 12 of the
// accented ones remain, which a cut by bytes would get wrong.
TEST(Cp437NameTest, BookNameIsCutToTwentyFiveCharacters) {
    const struct {
        std::string utf8, stored;
    } cases[] = {
        {"", std::string(25, ' ')},
        {"ACME", "ACME" + std::string(21, ' ')},
        {"Exactly Twenty-Five Chars", "Exactly Twenty-Five Chars"},
        {"International Business Machines Corporation", "International Business Ma"},
        // Characters, not bytes: 26 two-byte letters are cut to 25 codes.
        {std::string(13, 'a') +
             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
             "\xC3\xA9\xC3\xA9",
         std::string(13, 'a') + std::string(12, '\x82')},
    };
    for (const auto& c : cases) {
        const std::string stored = bookName(c.utf8);
        EXPECT_EQ(stored.size(), 25u);
        EXPECT_EQ(stored, c.stored) << c.utf8;
    }
}

TEST(Cp437NameTest, EveryCodeComesBackFromItsUnicode) {
    std::string all;
    // The counter is an int so that it can reach 256 and end the loop. Codes below 0x20 are left
    // out of this round trip.
    for (int code = 0x20; code < 256; ++code) all += static_cast<char>(code);
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
    // A mistake made alike in both directions would pass the round trip, so three codes are also
    // compared with fixed UTF-8 bytes.
    EXPECT_EQ(cp437ToUtf8("\x81\x9A\xE1"), "\xC3\xBC\xC3\x9C\xC3\x9F");
}

TEST(InputEncodingTest, ByteOrderMarksAndOtherEncodings) {
    const struct {
        const char* what;
        // The UTF-16 cases give their length, 8, because a plain literal would end at its first
        // zero byte. In the second, the pair D83D DE00 is the single character U+1F600, four bytes
        // in UTF-8.
        std::string bytes, utf8;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFName,Fax", "Name,Fax"},
        {"UTF-16 little-endian", std::string("\xFF\xFEN\0a\0\xFC\0", 8), "Na\xC3\xBC"},
        {"UTF-16 big-endian with a pair", std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), "A\xF0\x9F\x98\x80"},
        {"Windows-1252 from a spreadsheet", "M\xFCller \x96 \x80", "M\xC3\xBCller \xE2\x80\x93 \xE2\x82\xAC"},
        {"UTF-8 stays", "M\xC3\xBCller", "M\xC3\xBCller"},
    };
    // The two calls are checked as a chain, mark first, so a case does not tell which of them did
    // the decoding.
    for (const auto& c : cases) EXPECT_EQ(textAsUtf8(withoutByteOrderMark(c.bytes)), c.utf8) << c.what;
}

}  // namespace
