// Another copy of the program writes the files while this one runs: the
// list, the header, the editors and the search follow the disk.
#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_terminal.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

namespace {

// What another copy's edit does: one record written in place.
void writeRecordOnDisk(const char* file, int n, const std::string& record48) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(n - 1) * 48);
    f.write(record48.data(), static_cast<std::streamsize>(record48.size()));
}

struct SharedRun {
    int exitStatus = -1;
    std::vector<Screen> waits;
    std::string phoneBookAfter;
};

// Types `keys` into a fresh directory; once the program has waited `at`
// times, another copy writes `record48` as record n of `file`.
SharedRun runWhileAnotherCopyWrites(const char* keys, std::size_t at, const char* file, int n,
                                    const std::string& record48) {
    TempDir dir;
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("LOCATION.DAT", blankRecords(30));
    ScenarioRun program;
    program.t.type(keys);
    program.recorder.afterEach = [&](const Screen&) {
        if (program.waits.size() == at) writeRecordOnDisk(file, n, record48);
    };
    SharedRun run;
    run.exitStatus = program.run().exitStatus;
    run.waits = program.waits;
    run.phoneBookAfter = dir.read("FAXNAMES.DAT");
    return run;
}

}  // namespace

TEST(SharedBookTest, AnotherCopysEntryShowsOnTheListWithoutAKeyOfItsOwn) {
    // Main screen, an ignored key, quit.
    const SharedRun r = runWhileAnotherCopyWrites("\rxq", 2, "FAXNAMES.DAT", 2, faxRecord("NEWCO", "212", "555-0102"));
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.waits.size(), 3u);
    EXPECT_EQ(textAt(r.waits[1], 6, 15, 5), "     ") << "not there before";
    EXPECT_EQ(textAt(r.waits[2], 6, 15, 5), "NEWCO") << "entry 2 on its row";
    EXPECT_EQ(textAt(r.waits[2], 6, 46, 3), "212");
}

TEST(SharedBookTest, AnotherCopysLocationRedrawsTheHeaderOfTheCurrentLocation) {
    const SharedRun r =
        runWhileAnotherCopyWrites("\rxq", 2, "LOCATION.DAT", 1, locationRecord("HEAD OFFICE", "617", "9", "9,1"));
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.waits.size(), 3u);
    EXPECT_EQ(textAt(r.waits[2], 2, 22, 11), "HEAD OFFICE");
}

TEST(SharedBookTest, TheSearchLooksAtTheTableAsTheFileHoldsItWhenTheTextIsTyped) {
    // Written while the search text is being typed.
    const SharedRun r =
        runWhileAnotherCopyWrites("\rFZEB\rq", 4, "FAXNAMES.DAT", 150, faxRecord("ZEBRA LTD", "", "555"));
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_FALSE(r.waits.empty());
    EXPECT_EQ(textAt(r.waits.back(), 5, 15, 9), "ZEBRA LTD") << "entry 150 at the top of the page";
}

TEST(SharedBookTest, TheEditorOffersTheRecordAsOnDiskWhenTheEditStarts) {
    // Entry 9 chosen; while its number is typed, another copy names it.
    const SharedRun r =
        runWhileAnotherCopyWrites("\rE9\r\r\r\rq", 3, "FAXNAMES.DAT", 9, faxRecord("THEIRS", "415", "555-0109"));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.phoneBookAfter.substr(8 * 48, 48), faxRecord("THEIRS", "415", "555-0109"))
        << "confirmed unchanged: their record stays whole";
    ASSERT_FALSE(r.waits.empty());
    EXPECT_EQ(textAt(r.waits.back(), 13, 15, 6), "THEIRS");
}
