/*
 * Checks storing, copying and reading of files against real files in a temporary directory made
 * anew by each test. Storing takes a callback that writes to an open descriptor and reports
 * failure through its return value and an error string. The tests then look at the directory
 * itself, counting its entries, so a leftover under an unexpected name is noticed too. Reading is
 * tried on paths that are not plain files and on sizes around the limit.
 */
#include "fax/base/safe_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Passes on writeAll's result and error, so a callback that returns this fails when the write
// fails.
bool fillWith(int fd, const std::string& bytes, std::string& error) {
    return writeAll(fd, bytes.data(), bytes.size(), error);
}

TEST(SafeFiles, AnExistingNameIsNeverReplaced) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), "my notes\n");
    std::string error;
    EXPECT_FALSE(storeExclusive(
        dir.file("notes.txt"), [](int fd, std::string& e) { return fillWith(fd, "II*\0fax", e); }, error));
    EXPECT_EQ(error, "a file of that name already exists");
    EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes\n");
    // Nothing half-written stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SafeFiles, APlantedLinkIsNotFollowed) {
    TempDir dir;
    writeFile(dir.file("victim"), "precious\n");
    // A link at the name, and one planted while the fax is being written.
    fs::create_symlink(dir.file("victim"), dir.file("in1.tif"));
    std::string error;
    EXPECT_FALSE(storeExclusive(
        dir.file("in1.tif"), [](int fd, std::string& e) { return fillWith(fd, "fax", e); }, error));
    EXPECT_EQ(readFile(dir.file("victim")), "precious\n");

    const std::string late = dir.file("in2.tif");
    EXPECT_FALSE(storeExclusive(
        late,
        [&](int fd, std::string& e) {
            // Runs once storing has already begun, so a check of the name made only before the
            // fill would miss this link.
            fs::create_symlink(dir.file("victim"), late);
            return fillWith(fd, "fax", e);
        },
        error));
    EXPECT_EQ(error, "a file of that name already exists");
    EXPECT_EQ(readFile(dir.file("victim")), "precious\n");
    EXPECT_TRUE(fs::is_symlink(late));
    // The three entries are victim and the two links; the iterator counts a link as an entry of
    // its own, and a fourth would be a leftover.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(SafeFiles, AFreeNameGetsTheWholeFile) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(storeExclusive(
        dir.file("in1.tif"), [](int fd, std::string& e) { return fillWith(fd, "whole fax", e); }, error))
        << error;
    EXPECT_EQ(readFile(dir.file("in1.tif")), "whole fax");
    // A failing fill leaves nothing at all.
    EXPECT_FALSE(storeExclusive(
        dir.file("in2.tif"),
        [](int fd, std::string& e) {
            fillWith(fd, "half", e);
            // Replaces whatever the write reported: the caller must get the callback's own reason,
            // unchanged.
            e = "the line dropped";
            return false;
        },
        error));
    EXPECT_EQ(error, "the line dropped");
    EXPECT_FALSE(fs::exists(dir.file("in2.tif")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ASSERT_TRUE(copyIntoNew(dir.file("in1.tif"), dir.file("copy.tif"), error)) << error;
    EXPECT_EQ(readFile(dir.file("copy.tif")), "whole fax");
}

TEST(SafeFiles, ReadsRefuseFifosDevicesAndDirectoriesAndOversizedFiles) {
    TempDir dir;
    // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    writeFile(dir.file("big"), std::string(2000, 'x'));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("fifo"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.path().string(), "a directory, not a file"},
        {dir.file("missing"), "No such file or directory"},
        {dir.file("big"), "larger than 1 KB"},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // Fresh for each case, so a message left by the one before cannot satisfy the comparison.
        std::string error;
        EXPECT_FALSE(readRegularFile(c.path, 1024, bytes, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    std::string bytes;
    std::string error;
    // The limit is inclusive: 2000 bytes pass a limit of 2000, while the same file failed at 1024
    // above.
    EXPECT_TRUE(readRegularFile(dir.file("big"), 2000, bytes, error));
    EXPECT_EQ(bytes.size(), 2000u);
    // A refused source must not leave an empty destination behind.
    EXPECT_FALSE(copyIntoNew(dir.file("fifo"), dir.file("out"), error));
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

}  // namespace
}  // namespace vestral::fax
