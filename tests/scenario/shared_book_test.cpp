// Another copy of the program writes the files while this one runs: the
// list, the location page, the editors and the search follow the disk.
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

void writeFiles(const TempDir& dir) {
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("LOCATION.DAT", blankRecords(30));
}

}  // namespace

TEST(SharedBookTest, AnotherCopysEntryShowsOnTheListWithoutAKeyOfItsOwn) {
    TempDir dir;
    writeFiles(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    // Main screen, an ignored key, quit.
    t.type("\rxq");
    rec.afterEach = [&](const Screen&) {
        if (rec.waits.size() == 2) writeRecordOnDisk("FAXNAMES.DAT", 2, faxRecord("NEWCO", "212", "555-0102"));
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    ASSERT_EQ(rec.waits.size(), 3u);
    EXPECT_EQ(textAt(rec.waits[1], 6, 15, 5), "     ") << "not there before";
    EXPECT_EQ(textAt(rec.waits[2], 6, 15, 5), "NEWCO") << "entry 2 on its row";
    EXPECT_EQ(textAt(rec.waits[2], 6, 46, 3), "212");
}

TEST(SharedBookTest, AnotherCopysLocationRedrawsTheHeaderOfTheCurrentLocation) {
    TempDir dir;
    writeFiles(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    t.type("\rxq");
    rec.afterEach = [&](const Screen&) {
        if (rec.waits.size() == 2)
            writeRecordOnDisk("LOCATION.DAT", 1, locationRecord("HEAD OFFICE", "617", "9", "9,1"));
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    ASSERT_EQ(rec.waits.size(), 3u);
    EXPECT_EQ(textAt(rec.waits[2], 2, 22, 11), "HEAD OFFICE");
}

TEST(SharedBookTest, TheSearchLooksAtTheTableAsTheFileHoldsItWhenTheTextIsTyped) {
    TempDir dir;
    writeFiles(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    t.type("\rFZEB\rq");
    // Written while the search text is being typed.
    rec.afterEach = [&](const Screen&) {
        if (rec.waits.size() == 4) writeRecordOnDisk("FAXNAMES.DAT", 150, faxRecord("ZEBRA LTD", "", "555"));
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    EXPECT_EQ(textAt(rec.last(), 5, 15, 9), "ZEBRA LTD") << "entry 150 at the top of the page";
}

TEST(SharedBookTest, TheEditorOffersTheRecordAsOnDiskWhenTheEditStarts) {
    TempDir dir;
    writeFiles(dir);
    FakeTerminal t;
    WaitRecorder rec(t);
    // Entry 9 chosen; while its number is typed, another copy names it.
    t.type("\rE9\r\r\r\rq");
    rec.afterEach = [&](const Screen&) {
        if (rec.waits.size() == 3) writeRecordOnDisk("FAXNAMES.DAT", 9, faxRecord("THEIRS", "415", "555-0109"));
    };
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    EXPECT_EQ(dir.read("FAXNAMES.DAT").substr(8 * 48, 48), faxRecord("THEIRS", "415", "555-0109"))
        << "confirmed unchanged: their record stays whole";
    EXPECT_EQ(textAt(rec.last(), 13, 15, 6), "THEIRS");
}
