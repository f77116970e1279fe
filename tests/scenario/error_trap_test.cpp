// The error trap: the fatal report's lines and key prompt, the files it
// creates at start-up. A disk full while it creates them is with the other
// outside faults (fault_injection_test.cpp).
#include <gtest/gtest.h>

#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;

// The settings files of the runs that succeed hold three quoted values. This one holds two, so the
// read of a third runs past the end of the file and the trap reports error 62.
TEST(ErrorTrapTest, TwoValueSettingsFileEndsWithError62AndTheFullReport) {
    TempDir dir;
    const std::string cfg = "\"C:\\DOCS\",\"EDIT\"\r\n";
    dir.write("VESTRAL.CFG", cfg);
    FakeTerminal t;
    t.type("\r");  // the notice
    t.type("x");   // the report's key
    ScenarioRun run(t);
    run.run();
    EXPECT_EQ(run.result.exitStatus, 1);
    ASSERT_EQ(run.waits.size(), 2u);
    const Screen& s = run.waits[1];
    EXPECT_EQ(trimmed(rowText(s, 20)), "Unrecoverable Run Time Error - 62");
    EXPECT_EQ(trimmed(rowText(s, 21)), "");
    // With a start of 0, rfind can match at column 1 alone, so this checks a prefix and leaves the
    // rest of the row open.
    EXPECT_EQ(rowText(s, 22).rfind("Input past end of file in module VESTRAL", 0), 0u) << rowText(s, 22);
    EXPECT_EQ(trimmed(rowText(s, 23)), "");
    EXPECT_EQ(trimmed(rowText(s, 24)), "Hit any key to return to system");
    EXPECT_EQ(t.discards, 1) << "typed-ahead keys are discarded before the wait";
    EXPECT_EQ(t.pauses.size(), 1u);
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(dir.read("VESTRAL.CFG"), cfg) << "the file is left as it was";
    EXPECT_FALSE(dir.exists("FAXNAMES.DAT")) << "start-up stopped before the record files";
    EXPECT_NE(run.result.errorReport.find("Unrecoverable Run Time Error - 62"), std::string::npos);
    EXPECT_NE(run.result.errorReport.find("Input past end of file"), std::string::npos);
}

TEST(ErrorTrapTest, RedirectedStdioEndsWithoutTheKeyPrompt) {
    TempDir dir;
    dir.write("VESTRAL.CFG", "\"a\",\"b\"");
    FakeTerminal t;
    t.redirected = true;
    // One key is scripted, for the notice. A wait for a closing key would find the script empty.
    t.type("\r");
    ProgramResult result = runScenario(t);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(t.pauses.empty());
    const std::string text = screenText(t.shown);
    EXPECT_EQ(text.find("Hit any key"), std::string::npos);
}

TEST(ErrorTrapTest, SettingsFileThatIsADirectoryIsError75) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "VESTRAL.CFG");
    FakeTerminal t;
    t.type("\r ");
    ScenarioRun run(t);
    run.run();
    EXPECT_EQ(run.result.exitStatus, 1);
    // ASSERT rather than EXPECT: with fewer waits the index below would run past the vector.
    ASSERT_EQ(run.waits.size(), 2u);
    const Screen& atKeyPrompt = run.waits[1];
    EXPECT_EQ(trimmed(rowText(atKeyPrompt, 20)), "Unrecoverable Run Time Error - 75");
    EXPECT_EQ(rowText(atKeyPrompt, 22).rfind("Path/File access error", 0), 0u);
}

TEST(ErrorTrapTest, OnlyLocationFileMissingIsCreatedAlone) {
    TempDir dir;
    dir.write("VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    dir.write("FAXNAMES.DAT", blankRecords(200));
    FakeTerminal t;
    t.type("\rq");
    EXPECT_EQ(runScenario(t).exitStatus, 0);
    EXPECT_EQ(dir.read("LOCATION.DAT"), blankRecords(30));
    // The stored 1 tells the kept file from a newly created one, whose three values are empty.
    EXPECT_EQ(dir.read("VESTRAL.CFG"), "\"\",\"\",\"1\"\r\n");
}

TEST(ErrorTrapTest, FirstStartKeepsLocationOneAndTheNextStartFallsBackToIt) {
    TempDir dir;
    std::string locations = blankRecords(30);
    // Each replacement is as long as what it replaces, so the 48-byte records stay aligned: the
    // name at offset 0, the three-character code at offset 25, after the name's 25 bytes.
    locations.replace(0, 9, "Head Desk");
    locations.replace(25, 3, "609");
    dir.write("LOCATION.DAT", locations);
    // The directory outlives the loop. Start 0 finds no VESTRAL.CFG and creates it; start 1 reads
    // that file, whose empty values must still lead to location 1.
    for (int start = 0; start < 2; ++start) {
        FakeTerminal t;
        WaitRecorder recorder(t);
        t.type("\rq");
        EXPECT_EQ(runScenario(t).exitStatus, 0);
        ASSERT_EQ(recorder.waits.size(), 2u);
        const Screen& main = recorder.waits[1];
        EXPECT_EQ(textAt(main, 2, 22, 9), "Head Desk") << "start " << start;
        EXPECT_EQ(textAt(main, 2, 60, 3), "609") << "start " << start;
    }
}
