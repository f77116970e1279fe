#include "fax/records/stations.hpp"

#include <gtest/gtest.h>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;

// The identity kept for a number and the one that answers, compared.
TEST(StationCompare, DigitsWithoutCodesBlanksAndPlus) {
    struct Case {
        const char* kept;
        const char* answered;
        StationMatch normal;
        StationMatch strict;
    };
    constexpr StationMatch same = StationMatch::Same, other = StationMatch::Different, unknown = StationMatch::Unknown;
    const Case cases[] = {
        {"+1 212 555 1234", "+1 212 555 1234", same, same},
        {"+1 212 555 1234", "2125551234", same, same},          // no country code
        {"+1 212 555 1234", "  212-555-1234 ", same, same},     // blanks and dashes
        {"2125551234", "011 1 212 555 1234", same, same},       // access and country code
        {"+44 20 7946 0958", "020 7946 0958", same, same},      // the trunk 0
        {"+44 20 7946 0958", "0044 20 7946 0958", same, same},  // 00 for the "+"
        {"5551234", "+1 212 555 1234", same, same},             // seven digits, the least
        {"+1 212 555 1234", "+1 212 555 1235", other, other},   // one digit off
        {"+1 212 555 1234", "+1 213 555 1234", other, other},   // another area
        {"+1 212 555 1234", "555 1234 9", other, other},
        {"+1 212 555 1234", "551234", other, other},  // six digits say nothing
        {"1234", "1234", same, same},                 // short, but the same
        {"+1 212 555 1234", "", unknown, other},      // no identity given
        {"+1 212 555 1234", "    ", unknown, other},
        {"+1 212 555 1234", "ACME FAX", unknown, other},  // no digits
        {"ACME FAX", "ACME  FAX", same, same},
        {"ACME FAX", "+1 212 555 1234", unknown, other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareStations(c.kept, c.answered, false), c.normal) << c.kept << " / " << c.answered;
        EXPECT_EQ(compareStations(c.kept, c.answered, true), c.strict) << c.kept << " / " << c.answered << " strict";
    }
}

TEST(StationFile, TheFirstIdentityIsKeptAndTheNameFollowsTheBook) {
    TempDir dir;
    const auto file = dir.path() / "state" / "stations.tsv";
    std::vector<KnownStation> stations;
    std::string error;
    ASSERT_TRUE(readStations(file, stations, error)) << error;
    EXPECT_TRUE(stations.empty());
    const auto note = [&](const std::string& number, const std::string& station, const std::string& name) {
        ASSERT_TRUE(updateStations(
            file, [&](std::vector<KnownStation>& list) { noteStationReached(list, number, station, name, "now"); },
            error))
            << error;
    };
    note("95551234567", "", "ACME FAX");                    // answered without an identity
    note("95551234567", "+1 212 555 1234", "ACME FAX");     // the first identity: kept
    note("95551234567", "+1 212 555 9999", "ACME\tFAX 2");  // a later one is not
    note("5550102", "Branch\\North", "");
    ASSERT_TRUE(readStations(file, stations, error)) << error;
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].station, "+1 212 555 1234");
    EXPECT_EQ(stations[0].name, "ACME\tFAX 2");
    EXPECT_EQ(stations[0].learned, "now");
    EXPECT_EQ(stations[1].station, "Branch\\North");
    ASSERT_TRUE(findStation(stations, "5550102"));
    EXPECT_FALSE(findStation(stations, "555010"));
    // Cleared: the next identity is learned again.
    ASSERT_TRUE(updateStations(
        file, [](std::vector<KnownStation>& list) { list.erase(list.begin()); }, error));
    note("95551234567", "+1 212 555 9999", "ACME FAX");
    ASSERT_TRUE(readStations(file, stations, error)) << error;
    EXPECT_EQ(findStation(stations, "95551234567")->station, "+1 212 555 9999");
}

}  // namespace
}  // namespace vestral::fax
