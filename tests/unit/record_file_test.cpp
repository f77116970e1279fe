#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "common/error.hpp"
#include "io_faults.hpp"
#include "storage/file_checks.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_files.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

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

namespace {

int errorNumberOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

// A record write that grows the file past the file-size limit, cut at every
// byte of the record: error 61, and the file exactly as before, old bytes
// and old length, whether the record starts at the end or past a gap.
TEST(RecordFileTest, AFileSizeLimitAtEveryByteOfAGrowingRecordLeavesTheFileAsItWas) {
    struct Shape {
        const char* name;
        int records;  // whole records in the file before
        int write;    // the record written
    };
    const Shape shapes[] = {{"at the end", 100, 101}, {"past a gap", 100, 150}, {"first record", 0, 1}};
    for (const Shape& shape : shapes) {
        for (int cut = 0; cut < 48; ++cut) {
            SCOPED_TRACE(std::string(shape.name) + ", limit " + std::to_string(cut) + " bytes into the record");
            TempDir dir;
            const std::string before = std::string(static_cast<std::size_t>(shape.records) * 48, 'o');
            dir.write("F.DAT", before);
            const int code = inChild([&] {
                RecordFile f;
                f.open("F.DAT");
                limitFileSize(static_cast<rlim_t>((shape.write - 1) * 48 + cut));
                return errorNumberOf([&] { f.write(shape.write, record('n')); });
            });
            EXPECT_EQ(code, err::kDiskFull);
            EXPECT_EQ(dir.read("F.DAT"), before);
        }
    }
    // With room for exactly the record it is written.
    TempDir dir;
    dir.write("F.DAT", std::string(4800, 'o'));
    EXPECT_EQ(inChild([&] {
                  RecordFile f;
                  f.open("F.DAT");
                  limitFileSize(4848);
                  return errorNumberOf([&] { f.write(101, record('n')); });
              }),
              0);
    EXPECT_EQ(dir.read("F.DAT"), std::string(4800, 'o') + record('n'));
}

// An in-place write that the disk cuts short after any number of bytes, as
// a failing disk or a copy-on-write file system may: the old record stays.
TEST(RecordFileTest, AnInPlaceWriteCutShortAtEveryByteLeavesTheOldRecord) {
    for (const int error : {EIO, ENOSPC}) {
        for (long long cut = 0; cut < 48; ++cut) {
            SCOPED_TRACE("after " + std::to_string(cut) + " bytes, errno " + std::to_string(error));
            TempDir dir;
            dir.write("F.DAT", std::string(9600, 'o'));
            RecordFile f;
            f.open("F.DAT");
            RecordingCalls calls;
            calls.acceptBytes = cut;
            calls.failWith = error;
            const ScopedCalls scoped(calls);
            EXPECT_EQ(errorNumberOf([&] { f.write(7, record('n')); }), errorNumberFromErrno(error));
            EXPECT_EQ(dir.read("F.DAT"), std::string(9600, 'o'));
        }
    }
}

// A real full disk: a small file system of its own, filled up. The record
// that grows the file, and the record that lands in a hole of a sparse
// file (in place, yet needing a new block), each fail part-way.
TEST(RecordFileTest, AFullSmallFileSystemLeavesEveryFileAsItWas) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "disk");
    const int code = inChild([&] {
        if (!mountSmallFileSystem((dir.path() / "disk").string(), 64 * 1024)) return 3;
        ::chdir("disk");
        // Record 86 spans bytes 4,080 to 4,127: its first 16 bytes fit in the
        // first page, the rest need a page the disk no longer has.
        const std::string grown(85 * 48, 'o');
        const int g = ::open("GROW.DAT", O_RDWR | O_CREAT, 0644);
        if (::write(g, grown.data(), grown.size()) != static_cast<ssize_t>(grown.size())) return 4;
        ::close(g);
        const int h = ::open("HOLE.DAT", O_RDWR | O_CREAT, 0644);
        if (::write(h, grown.data(), grown.size()) != static_cast<ssize_t>(grown.size()) || ::ftruncate(h, 9600) != 0)
            return 4;
        ::close(h);
        fillUp("FILLER");
        int failures = 0;
        for (const char* name : {"GROW.DAT", "HOLE.DAT"}) {
            struct stat before {};
            ::stat(name, &before);
            RecordFile f;
            f.open(name);
            const std::string old = f.read(86);
            const int number = errorNumberOf([&] { f.write(86, record('n')); });
            struct stat after {};
            ::stat(name, &after);
            if (number != err::kDiskFull || after.st_size != before.st_size || f.read(86) != old ||
                f.read(85) != record('o')) {
                std::fprintf(stderr, "%s: error %d, size %lld before %lld\n", name, number,
                             static_cast<long long>(after.st_size), static_cast<long long>(before.st_size));
                ++failures;
            }
        }
        return failures == 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << (code == 3 ? "no private tmpfs can be mounted here (needs root or user namespaces)" : "");
}

// Another program holding the record locked past the patience: error 70
// for its write and its read (alone or in the whole table), and the record
// untouched. A lock on another record does not stand in the way.
TEST(RecordFileTest, ARecordLockedPastThePatienceIsError70) {
    TempDir dir;
    dir.write("F.DAT", std::string(9600, 'o'));
    RecordFile f;
    f.open("F.DAT");
    const LockPatience brief{std::chrono::milliseconds(100), {}};
    int locked = 0;
    {
        const LockHolder other("F.DAT", 48 * 4, 48);  // record 5
        ASSERT_TRUE(other.holding());
        locked = errorNumberOf([&] { f.write(5, record('n'), brief); });
        EXPECT_EQ(errorNumberOf([&] { f.write(6, record('n'), brief); }), 0);
        // Nor is the record read while the other may be half-way through it.
        EXPECT_EQ(errorNumberOf([&] { f.read(5, brief); }), err::kPermissionDenied);
        EXPECT_EQ(f.read(4, brief), record('o'));
        // A table read whole waits for every record in it.
        EXPECT_EQ(errorNumberOf([&] { f.readFirst(200, brief); }), err::kPermissionDenied);
        EXPECT_EQ(f.readFirst(4, brief), std::string(4 * 48, 'o'));
        bool lockedKind = false;
        try {
            f.read(5, brief);
        } catch (const RecordLocked& e) {
            lockedKind = e.place().find("record locked by another program") != std::string::npos;
        }
        EXPECT_TRUE(lockedKind) << "told apart from other failures, and said so in the report";
    }
    EXPECT_EQ(f.readFirst(201).substr(200 * 48), std::string(48, '\0')) << "past the end: zeros";
    EXPECT_EQ(errorNumberOf([&] { f.write(4, record('n')); }), 0) << "after the other let go";
    EXPECT_EQ(locked, err::kPermissionDenied);
    const std::string bytes = dir.read("F.DAT");
    EXPECT_EQ(bytes.substr(3 * 48, 48), record('n'));
    EXPECT_EQ(bytes.substr(4 * 48, 48), record('o'));
    EXPECT_EQ(bytes.substr(5 * 48, 48), record('n'));
}

// A lock let go while the write waits: the wait ends there and the write
// is made; meanwhile the waiting is reported, more than once.
TEST(RecordFileTest, AWriteWaitsForALockToBeLetGo) {
    for (const bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "write" : "read");
        TempDir dir;
        dir.write("F.DAT", std::string(9600, 'o'));
        RecordFile f;
        f.open("F.DAT");
        const LockHolder other("F.DAT", 48 * 2, 48, std::chrono::milliseconds(300));  // record 3
        ASSERT_TRUE(other.holding());
        std::vector<std::chrono::milliseconds> reports;
        const LockPatience patience{std::chrono::seconds(20),
                                    [&](std::chrono::milliseconds waited) { reports.push_back(waited); }};
        if (writing) {
            EXPECT_EQ(errorNumberOf([&] { f.write(3, record('n'), patience); }), 0);
            EXPECT_EQ(dir.read("F.DAT").substr(2 * 48, 48), record('n'));
        } else {
            EXPECT_EQ(f.read(3, patience), record('o'));
        }
        ASSERT_GE(reports.size(), 2u);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_LT(reports.back(), std::chrono::seconds(20));
    }
}

// Compare and write: the record is written only over what the writer
// expects; otherwise it comes back as found and the file stays.
TEST(RecordFileTest, AWriteIfWritesOnlyOverTheExpectedRecord) {
    TempDir dir;
    dir.write("F.DAT", std::string(96, 'o'));
    RecordFile f;
    f.open("F.DAT");
    EXPECT_EQ(f.writeIf(2, record('x'), record('n')), std::optional<std::string>(record('o')));
    EXPECT_EQ(dir.read("F.DAT"), std::string(96, 'o'));
    EXPECT_EQ(f.writeIf(2, record('o'), record('n')), std::nullopt);
    EXPECT_EQ(dir.read("F.DAT").substr(48), record('n'));
    // Past the end the record reads as zeros, and is expected as such.
    EXPECT_EQ(f.writeIf(4, std::string(48, ' '), record('m')), std::optional<std::string>(std::string(48, '\0')));
    EXPECT_EQ(dir.read("F.DAT").size(), 96u);
    EXPECT_EQ(f.writeIf(4, std::string(48, '\0'), record('m')), std::nullopt);
    EXPECT_EQ(dir.read("F.DAT").substr(3 * 48), record('m'));
}

// Files that are not regular files are refused at once with error 75 and
// what they are; a missing file is 53 and is not made; a link to a missing
// file says so.
TEST(RecordFileTest, OnlyARegularFileIsOpened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo("FIFO.DAT", 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "ZERO.DAT");
    std::filesystem::create_symlink("share/BOOK.DAT", dir.path() / "LINK.DAT");
    struct Case {
        const char* name;
        int number;
        const char* says;
    };
    const Case cases[] = {
        {"FIFO.DAT", err::kPathFileAccess, "a FIFO, not a regular file"},
        {"ZERO.DAT", err::kPathFileAccess, "a device, not a regular file"},
        {"MISSING.DAT", err::kFileNotFound, "openRecordFiles MISSING.DAT"},
        {"LINK.DAT", err::kFileNotFound, "a link to the missing share/BOOK.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile f;
        try {
            f.open(c.name);
            ADD_FAILURE() << "opened";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_NE(e.place().find(c.says), std::string::npos) << e.place();
        }
        EXPECT_FALSE(f.isOpen());
    }
    EXPECT_FALSE(dir.exists("MISSING.DAT"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "share"));
    for (const char* name : {"FIFO.DAT", "ZERO.DAT", "MISSING.DAT"})
        EXPECT_EQ(errorNumberOf([&] { probeFile(name, name); }),
                  std::string(name) == "MISSING.DAT" ? err::kFileNotFound : err::kPathFileAccess);
    try {
        probeFile("LINK.DAT", "probe");
        ADD_FAILURE();
    } catch (const LinkTargetMissing& e) {
        EXPECT_EQ(e.number(), err::kFileNotFound);
    }
}

// The cheap look at the name: the same file, another one renamed over it,
// none; and a stamp that tells a write by another program.
TEST(RecordFileTest, TellsWhetherTheNameStillLeadsToTheOpenFile) {
    TempDir dir;
    dir.write("F.DAT", std::string(96, 'o'));
    RecordFile f;
    f.open("F.DAT");
    EXPECT_EQ(f.atName(), RecordFile::AtName::Same);
    EXPECT_FALSE(f.changedOnDisk());
    f.write(1, record('a'));
    f.markSeen();
    EXPECT_FALSE(f.changedOnDisk()) << "its own write";

    // Another program writes in place: same file, new size and time.
    {
        std::ofstream out(dir.path() / "F.DAT", std::ios::app | std::ios::binary);
        out << record('x');
    }
    EXPECT_EQ(f.atName(), RecordFile::AtName::Same);
    EXPECT_TRUE(f.changedOnDisk());
    f.markSeen();

    dir.write("NEW.DAT", std::string(96, 'r'));
    std::filesystem::rename(dir.path() / "NEW.DAT", dir.path() / "F.DAT");
    EXPECT_EQ(f.atName(), RecordFile::AtName::Replaced);
    EXPECT_TRUE(f.changedOnDisk());
    f.reopen();
    EXPECT_EQ(f.atName(), RecordFile::AtName::Same);
    EXPECT_EQ(f.read(2), record('r'));

    std::filesystem::remove(dir.path() / "F.DAT");
    EXPECT_EQ(f.atName(), RecordFile::AtName::Missing);
    EXPECT_TRUE(f.changedOnDisk());
    EXPECT_FALSE(f.stampAtName().exists);
    EXPECT_TRUE(f.recreate(record('1') + record('2')));
    EXPECT_EQ(dir.read("F.DAT"), record('1') + record('2'));
    EXPECT_EQ(f.atName(), RecordFile::AtName::Same);
}

// What a write tells its caller: whether the table was read again from a
// file found at the name in place of the open one, so the page must be
// drawn again. A deleted file is made again from the table; nothing to
// redraw.
TEST(RecordFilesTest, AWriteSaysWhenItReadTheTableAgain) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", std::string(9600, 'o'));
    dir.write("LOCATION.DAT", std::string(1440, 'o'));
    RecordFiles files;
    files.open();
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    FaxEntry edit{"Edited", "1", "2"};

    book.store(1, edit);
    EXPECT_FALSE(files.writeEntry(book, 1).reloaded);
    EXPECT_FALSE(files.phoneBookChanged()) << "its own write";

    dir.write("NEW.DAT", std::string(9600, 'r'));
    std::filesystem::rename(dir.path() / "NEW.DAT", dir.path() / "FAXNAMES.DAT");
    EXPECT_TRUE(files.phoneBookChanged());
    book.store(2, edit);
    EXPECT_TRUE(files.writeEntry(book, 2).reloaded);
    EXPECT_EQ(book.entry(1), FaxEntry::fromRecord(record('r'))) << "read from the new file";
    EXPECT_EQ(book.entry(2).companyName, fitField("Edited", 25)) << "the edit kept";
    EXPECT_FALSE(files.phoneBookChanged());

    std::filesystem::remove(dir.path() / "LOCATION.DAT");
    EXPECT_TRUE(files.locationsChanged());
    LocationEntry place;
    place.locationName = fitField("Here", 25);
    locations.store(30, place);
    EXPECT_FALSE(files.writeLocation(locations, 30).reloaded);
    const std::string bytes = dir.read("LOCATION.DAT");
    ASSERT_EQ(bytes.size(), 1440u);
    EXPECT_EQ(bytes.substr(0, 1392), std::string(1392, 'o'));
    EXPECT_EQ(bytes.substr(1392, 4), "Here");
    EXPECT_FALSE(files.locationsChanged());
    files.close();
}
