#include "fax/lines/line_time.hpp"

#include <gtest/gtest.h>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;

TEST(LineTime, TheSendingSpeedIsEfaxsTxcapWhenGiven) {
    struct Case {
        const char* options;
        std::optional<int> speed;
    };
    // The second number of TXCAP picks the speed: 0 gives 2400, 3 gives 9600, 5 gives 14400. RXCAP
    // does not count, and a 9 or a missing number gives no speed.
    const Case cases[] = {
        {"LOCK= CLASSINIT=-o1 TXCAP=-c1,3,0,2,0,0,0,0 RXCAP=-c1,3,0,2,0,0,0,0", 9600},
        {"TXCAP=\"-c 1,5,0,2,0,0,0,0\"", 14400},
        {"TXCAP=-c1,0", 2400},
        {"RXCAP=-c1,3,0,2,0,0,0,0", std::nullopt},
        {"TXCAP=-c1,9,0,2", std::nullopt},
        {"TXCAP=-c1,", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(efaxSendSpeed(c.options), c.speed) << c.options;
}

TEST(LineTime, TheEncodedSizeAtTheLinesSpeedWithTheCallAndEachPagesEnd) {
    // 12 s to set the call up, 3 s a page's end, the data at the line's speed.
    EXPECT_EQ(lineSeconds(0, 1, 9600), 15);
    EXPECT_EQ(lineSeconds(12000, 1, 9600), 25);
    // The 60 sparse pages that took 5 min 22 s at 14400 bit/s.
    EXPECT_EQ(lineSeconds(60 * 3700, 60, 14400), 316);
    // A server's call costs more before its first page.
    EXPECT_EQ(lineSeconds(0, 1, 9600, kServerCallSeconds), 28);
}

TEST(LineTime, SaidAsATimeOrARangeWhenTheSpeedIsNotKnown) {
    TempDir dir;
    PreparedSet one{true, "", {{"memo.txt", {dir.file("doc1.001")}}}};
    writeFile(dir.file("doc1.001"), std::string(12000, 'x'));
    EXPECT_EQ(lineTimeWords(one, {9600, 9600}), "about 25 seconds");
    EXPECT_EQ(lineTimeWords(one, {9600, 14400}), "between 20 and 25 seconds");

    PreparedSet sixty{true, "", {{"catalogue.pdf", {}}}};
    for (int i = 1; i <= 60; ++i) {
        const std::string page = dir.file("doc2." + std::to_string(100 + i));
        writeFile(page, std::string(3700, 'x'));
        sixty.documents[0].pages.push_back(page);
    }
    EXPECT_EQ(lineTimeWords(sixty, {14400, 14400}), "about 5 minutes");
    EXPECT_EQ(lineTimeWords(sixty, {2400, 14400}), "between 5 and 16 minutes");

    // A server's two-dimensional pages at the fast end: the 40 pages whose
    // 1-D at 14400 bit/s took some 20 minutes went in 977 s.
    PreparedSet forty{true, "", {{"report.pdf", {}}}};
    for (int i = 1; i <= 40; ++i) {
        const std::string page = dir.file("doc4." + std::to_string(100 + i));
        writeFile(page, std::string(1210 * 14400 / 8 / 40, 'x'));
        forty.documents[0].pages.push_back(page);
    }
    EXPECT_EQ(lineTimeWords(forty, {14400, 14400}), "about 22 minutes");
    EXPECT_EQ(lineTimeWords(forty, {9600, 14400, kTwoDimensionalShare}), "between 16 and 33 minutes");
    // As HylaFAX sends it: 70% of 2,178,000 bytes at 14400 bit/s is 847 s,
    // with 40 page ends and the server's call 992 s, beside the real 977 s.
    EXPECT_EQ(lineTimeWords(forty, {14400, 14400, kTwoDimensionalShare, kServerCallSeconds}), "about 17 minutes");

    // A range stays a range when both ends round alike: down and up.
    PreparedSet small{true, "", {{"note.txt", {dir.file("doc3.001")}}}};
    writeFile(dir.file("doc3.001"), std::string(1000, 'x'));
    EXPECT_EQ(lineTimeWords(small, {9600, 14400}), "between 15 and 20 seconds");
    EXPECT_EQ(lineTimeWords(small, {14400, 14400}), "about 15 seconds");
}

}  // namespace
}  // namespace vestral::fax
