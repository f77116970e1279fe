// Leaving setup where the settings file is shared: a directory the user
// cannot write, VESTRAL.CFG as a link to an office-wide file, a temporary
// file left by a save that was killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;
namespace fs = std::filesystem;

namespace {

void writeRecordFiles(const TempDir& dir) {
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("LOCATION.DAT", blankRecords(30));
}

// Opens setup, sets the current location to 2, leaves setup and quits.
ProgramResult saveLocationTwo() {
    ScenarioRun run;
    run.t.type("\r");
    run.t.extended(key::kF2);
    run.t.type("C");
    run.t.type("\b2\r");  // the value "1" offered, the cursor after it
    run.t.extended(key::kF2);
    run.t.type("q");
    return run.run();
}

}  // namespace

TEST(DataFilesSettingsTest, AnUnwritableSharedDirectoryStillSavesTheSettings) {
    TempDir dir;
    writeRecordFiles(dir);
    dir.write("VESTRAL.CFG", "\"/office/docs\",\"vi\",\"1\"\r\n");
    const int code = inChild([&] {
        if (::geteuid() == 0) {
            // Tests often run as root, whom no mode refuses: be nobody.
            for (const char* name : {".", "VESTRAL.CFG", "FAXNAMES.DAT", "LOCATION.DAT"})
                if (::chown(name, 65534, 65534) != 0) return 3;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 4;
        }
        if (::chmod(".", 0555) != 0 || ::access(".", W_OK) == 0) return 5;
        return saveLocationTwo().exitStatus == 0 ? 0 : 2;
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read("VESTRAL.CFG"), "\"/office/docs\",\"vi\",\"2\"\r\n");
}

TEST(DataFilesSettingsTest, ALinkToASharedFileStaysALinkAndAStaleTemporaryFileGoes) {
    TempDir dir;
    writeRecordFiles(dir);
    fs::create_directory(dir.path() / "office");
    dir.write("office/vestral.cfg", "\"/office/docs\",\"vi\",\"1\"\r\n");
    dir.write("office/vestral.cfg.tmp", "\"/half");
    fs::create_symlink("office/vestral.cfg", dir.path() / "VESTRAL.CFG");
    EXPECT_EQ(saveLocationTwo().exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "VESTRAL.CFG"));
    EXPECT_EQ(dir.read("office/vestral.cfg"), "\"/office/docs\",\"vi\",\"2\"\r\n");
    EXPECT_FALSE(dir.exists("office/vestral.cfg.tmp"));
    EXPECT_FALSE(dir.exists("VESTRAL.CFG.tmp"));
}
