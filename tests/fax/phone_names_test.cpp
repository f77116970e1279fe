#include "fax/records/phone_names.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "fax_test_support.hpp"
#include "storage/dial_string.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_files.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

std::string field(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string locationRecord(const std::string& name, const std::string& area, const std::string& local,
                           const std::string& longPrefix) {
    return field(name, 25) + field(area, 3) + field(local, 10) + field(longPrefix, 10);
}

std::string entryRecord(const std::string& name, const std::string& area, const std::string& phone) {
    return field(name, 25) + field(area, 3) + field(phone, 20);
}

// Location 1 in area 212 (9 for a local line, 91 for long distance),
// location 2 in area 415 (nothing local, 1 for long distance).
const std::string kLocations = locationRecord("HEAD OFFICE", "212", "9", "91") +
                               locationRecord("WEST COAST", "415", "", "1") + std::string(28 * 48, ' ');

std::string book() {
    std::string b = entryRecord("Branch North", "212", "(555) 010-2") + entryRecord("", "", "") +
                    entryRecord("Supplier \x84 Co", "415", "555 0199") + entryRecord("Second Name", "212", "5550102");
    b.resize(200 * 48, ' ');
    return b;
}

// The name of a number depends on where it is dialled from.
TEST(PhoneNamesTest, ANumberDialledFromTwoLocations) {
    struct Case {
        const char* settings;
        const char* number;
        const char* name;
    } cases[] = {
        {"\"\",\"\",\"1\"\r\n", "95550102", "Branch North"},
        {"\"\",\"\",\"1\"\r\n", "914155550199", "Supplier \xc3\xa4 Co"},
        {"\"\",\"\",\"2\"\r\n", "12125550102", "Branch North"},
        {"\"\",\"\",\"2\"\r\n", "95550102", ""},
        {"\"\",\"\",\"2\"\r\n", "5550199", "Supplier \xc3\xa4 Co"},
        // Outside the table (as after a first start) the program takes location 1.
        {"\"\",\"\",\"\"\r\n", "95550102", "Branch North"},
        {"", "95550102", "Branch North"},
        {"\"broken", "95550102", "Branch North"},
    };
    for (const Case& c : cases) {
        const PhoneNames names = PhoneNames::fromFiles(c.settings, kLocations, book(), "011");
        EXPECT_EQ(names.nameFor(c.number), c.name) << c.settings << " " << c.number;
    }
}

// A cover page's number is the recipient's own, not the dial string with
// the outside line.
TEST(PhoneNamesTest, TheOwnNumberIsWithoutTheOutsideLine) {
    const PhoneNames names = PhoneNames::fromFiles("\"\",\"\",\"1\"\r\n", kLocations, book(), "011");
    const std::pair<const char*, const char*> cases[] = {
        {"95550102", "212 (555) 010-2"},   // an entry, local
        {"914155550199", "415 555 0199"},  // an entry, long distance
        {"916095550177", "6095550177"},    // no entry: the long-distance prefix goes
        {"95550177", "5550177"},           // no entry: the local prefix goes
        {"5550177", "5550177"},            // dialled without a prefix
    };
    for (const auto& [number, own] : cases) EXPECT_EQ(names.ownNumberFor(number), own) << number;
    EXPECT_EQ(PhoneNames::fromFiles("", "", "", "011").ownNumberFor("916095550177"), "916095550177");
}

TEST(PhoneNamesTest, TheLowestRecordNamesANumberTwoEntriesShare) {
    const PhoneNames names = PhoneNames::fromFiles("\"\",\"\",\"1\"", kLocations, book(), "011");
    EXPECT_EQ(names.nameFor("95550102"), "Branch North");
}

TEST(PhoneNamesTest, NoPhoneBookNoNames) {
    EXPECT_TRUE(PhoneNames::fromFiles("", "", "", "011").empty());
    EXPECT_EQ(PhoneNames::fromFiles("", "", "", "011").nameFor("95550102"), "");
    // A short book: what is missing reads as empty records.
    const PhoneNames shortBook = PhoneNames::fromFiles("", kLocations, entryRecord("Only", "212", "1234"), "011");
    EXPECT_EQ(shortBook.nameFor("91234"), "Only");
}

TEST(PhoneNamesTest, TheLabelPutsTheNameFirst) {
    EXPECT_EQ(withName("Branch North", "5550102"), "Branch North, 5550102");
    EXPECT_EQ(withName("", "5550102"), "5550102");
}

// FAX looks the name up by the dial string VESTRAL composes for S: the
// local prefix in the location's area code (fill blanks included, so two
// blank codes are equal), else the long-distance prefix and the area
// code; an international number after the outside line alone.
TEST(PhoneNamesTest, TheDialStringIsTheProgramsOwn) {
    const LocationEntry locations[] = {LocationEntry::fromRecord(locationRecord("A", "212", "9", "91")),
                                       LocationEntry::fromRecord(locationRecord("B", "415", "", "1")),
                                       LocationEntry::fromRecord(locationRecord("C", "   ", "  8", ""))};
    const FaxEntry entries[] = {FaxEntry::fromRecord(entryRecord("x", "212", "(555) 010-2")),
                                FaxEntry::fromRecord(entryRecord("y", "415", "555 0199")),
                                FaxEntry::fromRecord(entryRecord("z", "   ", "123")),
                                FaxEntry::fromRecord(entryRecord("w", "21", "77")),
                                FaxEntry::fromRecord(entryRecord("v", "44", "+44 20 7946 0958"))};
    // Rows the locations, columns the entries, the fill blanks of the
    // number left out.
    const char* const dialled[3][5] = {
        {"9(555) 010-2", "91415555 0199", "91   123", "9121 77", "9+44 20 7946 0958"},
        {"1212(555) 010-2", "555 0199", "1   123", "121 77", "+44 20 7946 0958"},
        {"212(555) 010-2", "415555 0199", "  8123", "21 77", "  8+44 20 7946 0958"},
    };
    for (std::size_t l = 0; l < 3; ++l) {
        for (std::size_t e = 0; e < 5; ++e) {
            EXPECT_EQ(trimRight(buildDialString(locations[l], entries[e])), dialled[l][e])
                << locations[l].locationName << " " << entries[e].companyName;
        }
    }
}

// A calling station gives its own number, in whatever form its owner typed:
// it names the entry whose own number it ends, or that ends it.
TEST(PhoneNamesTest, ACallingStationIsNamedByTheEntryWithItsNumber) {
    std::string entries = book().substr(0, 4 * 48) + entryRecord("London Agent", "", "+44 20 7946 0958");
    const PhoneNames names = PhoneNames::fromFiles("", kLocations, entries, "011");
    struct Case {
        const char* station;
        const char* name;
    } cases[] = {
        {"+1 212 555 0102", "Branch North"},  // the lowest record of two with the number
        {"212-555-0102", "Branch North"},
        {"5550102", "Branch North"},
        {"+1 415 555 0199", "Supplier \xc3\xa4 Co"},
        {"+44 20 7946 0958", "London Agent"},
        {"00442079460958", "London Agent"},
        {"+1 212 555 0103", ""},
        {"555 010", ""},  // too few digits to tell
        {"faxlab", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(names.nameForStation(c.station), c.name) << c.station;
}

// A "+" entry is named by the number FAX dials for it with the access code.
TEST(PhoneNamesTest, AnInternationalEntryIsNamedWithTheAccessCode) {
    const std::string abroad = entryRecord("London Agent", "44", "+44 20 7946 0958");
    EXPECT_EQ(PhoneNames::fromFiles("", kLocations, abroad, "011").nameFor("9011442079460958"), "London Agent");
    EXPECT_EQ(PhoneNames::fromFiles("", kLocations, abroad, "00").nameFor("900442079460958"), "London Agent");
}

// FAX runs in the phone book's directory: the files there, found by name in
// any case, are read and left exactly as they were.
TEST(PhoneNamesTest, TheFilesInTheCurrentDirectoryAreOnlyRead) {
    TempDir dir;
    writeFile(dir.file("vestral.cfg"), "\"\",\"\",\"2\"\r\n");
    writeFile(dir.file("LOCATION.DAT"), kLocations);
    writeFile(dir.file("FAXNAMES.DAT"), book());
    ::chmod(dir.file("FAXNAMES.DAT").c_str(), 0444);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("FAXNAMES.DAT").c_str(), &before), 0);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::shared_ptr<const PhoneNames> names = BookReader().names("011");
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(names->nameFor("12125550102"), "Branch North");
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("FAXNAMES.DAT").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(dir.file("FAXNAMES.DAT")), book());
}

TEST(PhoneNamesTest, ADirectoryWithoutAPhoneBookHasNoNames) {
    TempDir dir;
    ::mkfifo(dir.file("FAXNAMES.DAT").c_str(), 0600);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::shared_ptr<const PhoneNames> names = BookReader().names("011");
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_TRUE(names->empty());
}

// The phone book beside, as the program saves an edit of record n.
void saveInBook(int n, const std::string& record) {
    RecordFiles files;
    PhoneBook phoneBook;
    LocationTable locations;
    files.open(FileWatch::Mode::polling);
    files.load(phoneBook, locations);
    ASSERT_TRUE(files.saveEntry(phoneBook, n, phoneBook.entry(n), FaxEntry::fromRecord(record)).stored);
    files.close();
}

// The book's last change an hour back: the next write is another stamp
// however soon it comes, as one a clock tick later would be. Nothing at
// the name is left so.
void age(const std::string& path) {
    if (!std::filesystem::exists(path)) return;
    const timespec hourAgo{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The reader follows the book beside: each change is read once, an
// unchanged book never again; a book gone or unreadable has no names.
TEST(BookReaderTest, FollowsTheBookAsItIsChanged) {
    TempDir dir;
    writeFile(dir.file("VESTRAL.CFG"), "\"\",\"\",\"1\"\r\n");
    writeFile(dir.file("LOCATION.DAT"), kLocations);
    writeFile(dir.file("FAXNAMES.DAT"), book());
    for (const char* name : {"VESTRAL.CFG", "LOCATION.DAT", "FAXNAMES.DAT"}) age(dir.file(name));
    BookReader reader(std::chrono::nanoseconds(0));
    const std::shared_ptr<const PhoneNames> first = reader.names("011");
    EXPECT_EQ(first->nameFor("95550102"), "Branch North");
    EXPECT_EQ(reader.names("011")->nameFor("95550102"), "Branch North");
    EXPECT_EQ(reader.reads(), 1);

    const std::string book = dir.file("FAXNAMES.DAT");
    std::string replaced = entryRecord("Moved Office", "212", "5550102");
    replaced.resize(200 * 48, ' ');
    const struct {
        const char* change;
        std::function<void()> make;
        const char* number;
        const char* name;  // after the change
    } cases[] = {
        {"renamed", [] { saveInBook(1, entryRecord("Branch South", "212", "(555) 010-2")); }, "95550102",
         "Branch South"},
        {"added", [] { saveInBook(2, entryRecord("New Client", "212", "5550177")); }, "95550177", "New Client"},
        {"removed", [] { saveInBook(3, std::string(48, ' ')); }, "914155550199", ""},
        {"replaced by a rename",
         [&] {
             writeFile(dir.file("FAXNAMES.NEW"), replaced);
             std::filesystem::rename(dir.file("FAXNAMES.NEW"), book);
         },
         "95550102", "Moved Office"},
        {"deleted", [&] { std::filesystem::remove(book); }, "95550102", ""},
        {"a directory", [&] { std::filesystem::create_directory(book); }, "95550102", ""},
        {"too large to be one",
         [&] {
             std::filesystem::remove(book);
             writeFile(book, std::string(1024 * 1024, ' '));
         },
         "95550102", ""},
        {"back", [&] { writeFile(book, replaced); }, "95550102", "Moved Office"},
    };
    int reads = reader.reads();
    for (const auto& c : cases) {
        c.make();
        age(book);
        EXPECT_EQ(reader.names("011")->nameFor(c.number), c.name) << c.change;
        EXPECT_EQ(reader.names("011")->nameFor(c.number), c.name) << c.change;
        EXPECT_EQ(reader.reads(), ++reads) << c.change;
    }
    // Names taken before a change stay as they were for their holder.
    EXPECT_EQ(first->nameFor("95550102"), "Branch North");
}

// A change within the clock tick of the look leaves the stamp the look
// saw: until the files settle each use reads them again.
TEST(BookReaderTest, AFreshlyChangedBookIsReadAgainUntilItSettles) {
    TempDir dir;
    writeFile(dir.file("LOCATION.DAT"), kLocations);
    writeFile(dir.file("FAXNAMES.DAT"), book());
    BookReader reader(std::chrono::milliseconds(50));
    EXPECT_EQ(reader.names("011")->nameFor("95550102"), "Branch North");
    struct stat seen {};
    ASSERT_EQ(::stat(dir.file("FAXNAMES.DAT").c_str(), &seen), 0);
    saveInBook(1, entryRecord("Branch South", "212", "(555) 010-2"));
    // The same modification time as the look saw.
    const timespec times[2] = {seen.st_atim, seen.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("FAXNAMES.DAT").c_str(), times, 0), 0);
    EXPECT_EQ(reader.names("011")->nameFor("95550102"), "Branch South");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int reads = reader.reads();
    EXPECT_EQ(reader.names("011")->nameFor("95550102"), "Branch South");
    EXPECT_EQ(reader.names("011")->nameFor("95550102"), "Branch South");
    EXPECT_EQ(reader.reads(), reads + 1);
}

// A book missing altogether, or one the reader may not open, names
// nothing: the number stands alone.
TEST(BookReaderTest, NoBookNoNames) {
    TempDir dir;
    BookReader reader;
    EXPECT_TRUE(reader.names("011")->empty());
    EXPECT_EQ(withName(reader.names("011")->nameFor("95550102"), "95550102"), "95550102");
    EXPECT_TRUE(namesInBook("011")->empty());
    EXPECT_EQ(stationNameInBook("+1 212 555 0102"), "");
}

}  // namespace
}  // namespace vestral::fax
