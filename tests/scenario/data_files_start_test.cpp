// Start-up with something other than a regular file at one of the three
// names: a FIFO, a device, a link to nothing. The start never blocks or
// streams a device; it ends with the report of what stands there, and
// creates nothing over it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;
namespace fs = std::filesystem;

TEST(DataFilesStartTest, AFileThatIsNoRegularFileEndsTheStartWithWhatItIs) {
    struct Kind {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* line;     // the "Unrecoverable" line
        const char* message;  // the report's message text
        std::string says;     // in the report's location suffix
    };
    const Kind kinds[] = {
        {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, "Unrecoverable Run Time Error - 75",
         "Path/File access error", "(a FIFO, not a regular file)"},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "Unrecoverable Run Time Error - 75", "Path/File access error", "(a device, not a regular file)"},
        {"link to nothing", [](const fs::path& p) { fs::create_symlink("share/" + p.filename().string(), p); },
         "Unrecoverable Run Time Error - 53", "File not found", "(a link to the missing share/"},
    };
    for (const char* name : {"VESTRAL.CFG", "FAXNAMES.DAT", "LOCATION.DAT"}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(name) + " as " + kind.what);
            TempDir dir;
            dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
            dir.write("FAXNAMES.DAT", blankRecords(200));
            dir.write("LOCATION.DAT", blankRecords(30));
            fs::remove(dir.path() / name);
            kind.make(dir.path() / name);
            FakeTerminal t;
            t.type("\r ");
            Screen report;
            t.onWait = [&](const Screen& s) { report = s; };
            const ProgramResult result = runScenario(t);
            EXPECT_EQ(result.exitStatus, 1);
            // The rows as one stream: the suffix may wrap onto the next row.
            std::string text;
            for (int row = 1; row <= 24; ++row) text += rowText(report, row);
            EXPECT_NE(text.find(kind.line), std::string::npos) << screenText(report);
            EXPECT_NE(text.find(kind.message), std::string::npos) << screenText(report);
            EXPECT_NE(text.find(kind.says), std::string::npos) << screenText(report);
            EXPECT_EQ(text.find("Creating file"), std::string::npos) << screenText(report);
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / name)));
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.path() / name)));
        }
    }
}

// In an otherwise empty directory, a FIFO or a device at one name ends the
// start before any missing file is made: the directory stays as it was.
TEST(DataFilesStartTest, AnUnusableFileEndsTheStartBeforeAnyFileIsMade) {
    for (const char* name : {"FAXNAMES.DAT", "LOCATION.DAT", "VESTRAL.CFG"}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a device"));
            TempDir dir;
            if (fifo)
                ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0644), 0);
            else
                fs::create_symlink("/dev/null", dir.path() / name);
            FakeTerminal t;
            t.type(" ");
            t.redirected = true;
            const ProgramResult result = runScenario(t);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_NE(result.errorReport.find("Unrecoverable Run Time Error - 75"), std::string::npos);
            EXPECT_EQ(result.errorReport.find("Creating file"), std::string::npos);
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
            EXPECT_EQ(entries, 1u) << "nothing made beside it";
            EXPECT_EQ(screenText(t.shown).find("Creating file"), std::string::npos);
        }
    }
}
