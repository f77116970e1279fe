#include <gtest/gtest.h>

#include "common/error.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_files.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using vestral::test::TempDir;

namespace {
std::string record(char fill) { return std::string(48, fill); }
}  // namespace

TEST(RecordFileTest, CreateWritesBlankRecords) {
    TempDir dir;
    RecordFile::create("FAXNAMES.DAT", 200);
    RecordFile::create("LOCATION.DAT", 30);
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), std::string(9600, ' '));
    EXPECT_EQ(dir.read("LOCATION.DAT"), std::string(1440, ' '));
    EXPECT_THROW(RecordFile::create("LOCATION.DAT", 30), RunTimeError) << "never over an existing file";
}

TEST(RecordFileTest, WritesChangeOnlyTheirRecord) {
    TempDir dir;
    dir.write("F.DAT", std::string(9600, ' '));
    RecordFile f;
    f.open("F.DAT");
    f.write(1, record('a'));
    f.write(200, record('z'));
    const std::string bytes = dir.read("F.DAT");
    ASSERT_EQ(bytes.size(), 9600u);
    EXPECT_EQ(bytes.substr(0, 48), record('a'));
    EXPECT_EQ(bytes.substr(48, 9552 - 48), std::string(9552 - 48, ' '));
    EXPECT_EQ(bytes.substr(9552), record('z'));
    EXPECT_EQ(f.read(200), record('z'));
}

TEST(RecordFileTest, ShortFileReadsZerosAndGrowsByWholeRecords) {
    TempDir dir;
    dir.write("F.DAT", std::string(4800, ' ') + "partial");
    RecordFile f;
    f.open("F.DAT");
    EXPECT_EQ(f.read(100), record(' '));
    EXPECT_EQ(f.read(101), "partial" + std::string(41, '\0'));
    EXPECT_EQ(f.read(150), std::string(48, '\0'));
    f.write(150, record('x'));
    const std::string bytes = dir.read("F.DAT");
    EXPECT_EQ(bytes.size(), 7200u);
    EXPECT_EQ(bytes.substr(7152), record('x'));
}

TEST(RecordFileTest, LongerFileTailIsNeverTouched) {
    TempDir dir;
    const std::string tail = "TAIL-BYTES\x1A";
    dir.write("L.DAT", std::string(1440, ' ') + tail);
    RecordFiles files;
    dir.write("FAXNAMES.DAT", std::string(9600, ' '));
    std::filesystem::rename(dir.path() / "L.DAT", dir.path() / "LOCATION.DAT");
    files.open();
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    LocationEntry e;
    e.locationName = fitField("Home", 25);
    locations.store(30, e);
    files.writeLocation(locations, 30);
    files.close();
    const std::string bytes = dir.read("LOCATION.DAT");
    EXPECT_EQ(bytes.substr(1440), tail);
    EXPECT_EQ(bytes.substr(1392, 4), "Home");
}

TEST(RecordFileTest, ReadOnlyFileLoadsAndItsFirstWriteIsError75) {
    TempDir dir;
    dir.write("F.DAT", std::string(96, 'q'));
    std::filesystem::permissions(dir.path() / "F.DAT", std::filesystem::perms::owner_read);
    RecordFile f;
    f.open("F.DAT");
    EXPECT_EQ(f.read(2), record('q'));
    try {
        f.write(1, record('x'));
        ADD_FAILURE();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess);
    }
    EXPECT_EQ(dir.read("F.DAT"), std::string(96, 'q'));
}

TEST(RecordFileTest, DirectoryInPlaceOfTheFileIsError75) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "F.DAT");
    RecordFile f;
    try {
        f.open("F.DAT");
        ADD_FAILURE();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess);
    }
}

TEST(TablesTest, FieldsAreCutAndFilled) {
    PhoneBook book;
    FaxEntry e{"A Company Name That Is Far Too Long", "12", "555-1234"};
    book.store(7, e);
    EXPECT_EQ(book.companyName(7), "A Company Name That Is Fa");
    EXPECT_EQ(book.areaCode(7), "12 ");
    EXPECT_EQ(book.faxPhone(7), "555-1234            ");
    EXPECT_EQ(book.entry(7).toRecord().size(), 48u);
    EXPECT_EQ(FaxEntry::fromRecord(book.entry(7).toRecord()), book.entry(7));
    EXPECT_EQ(trimRight(std::string("ab\0  ", 5)), std::string("ab\0", 3));
}

TEST(ErrorMappingTest, SystemErrorsMapToTheTable) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 53}, {ENOSPC, 61}, {EFBIG, 61},  {EMFILE, 67}, {ENFILE, 67}, {EROFS, 70}, {ETXTBSY, 70},
        {EACCES, 75}, {EPERM, 75},  {EISDIR, 75}, {EIO, 57},    {ENOMEM, 7},  {EXDEV, 57},
    };
    for (const auto& [e, n] : cases) EXPECT_EQ(errorNumberFromErrno(e), n) << e;
}
