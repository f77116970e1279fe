/*
 * Checks the record of faxes already stored, which is kept as a text file with one line and name
 * pair per row, through adding, reloading and refusing bad input.
 */
#include "fax/lines/stored_faxes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;

TEST(StoredFaxes, RemembersEachFaxByLineAndName) {
    TempDir dir;
    const auto path = dir.path() / "state" / "received-faxes";
    StoredFaxes record(path);
    std::string error;
    // Neither the file nor its directory exists yet, and that counts as an empty record, not as an
    // error.
    ASSERT_TRUE(record.load(error)) << error;
    EXPECT_FALSE(record.contains("efax", "fax-20261222-101500"));
    ASSERT_TRUE(record.add("efax", "fax-20261222-101500", error)) << error;
    ASSERT_TRUE(record.add("hylafax localhost:4559", "fax000000001.tif", error)) << error;
    EXPECT_EQ(readFile(path.string()), "efax\tfax-20261222-101500\nhylafax localhost:4559\tfax000000001.tif\n");

    // A second object on the same path knows only what the first one wrote to disk.
    StoredFaxes again(path);
    ASSERT_TRUE(again.load(error)) << error;
    EXPECT_TRUE(again.contains("efax", "fax-20261222-101500"));
    EXPECT_TRUE(again.contains("hylafax localhost:4559", "fax000000001.tif"));
    // The same file name on another server is another fax.
    EXPECT_FALSE(again.contains("hylafax fax.example.com:4559", "fax000000001.tif"));
    // A line break inside a name would split one entry into two rows of the file.
    EXPECT_FALSE(again.add("efax", "two\nlines", error));
}

TEST(StoredFaxes, AFifoIsNoRecord) {
    TempDir dir;
    // A plain open of a FIFO for reading waits until a writer comes, so a load that did not look
    // at the file type first could hang here.
    ASSERT_EQ(::mkfifo(dir.file("received-faxes").c_str(), 0600), 0);
    StoredFaxes record(dir.path() / "received-faxes");
    std::string error;
    EXPECT_FALSE(record.load(error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos);
    EXPECT_FALSE(record.add("efax", "fax-1", error));
}

}  // namespace
}  // namespace vestral::fax
