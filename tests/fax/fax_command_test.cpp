#include "fax/commands/fax_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::ScratchPath;
using test::writeFile;

// FAX run in process with its settings, data and state in a scratch tree.
class FaxCommandTest : public ::testing::Test {
protected:
    ScratchPath dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    void settings(const std::string& text) {
        fs::create_directories(dir.path() / "config" / "vestral");
        writeFile(dir.file("config/vestral/fax.conf"), text);
    }
};

TEST_F(FaxCommandTest, AnUnknownLineQueuesNothingAndFails) {
    settings("backend = hylafx\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("in1.tif")));
}

TEST_F(FaxCommandTest, ReceiveRefusesAnExistingNameOnEveryLine) {
    writeFile(dir.file("notes.txt"), "my notes\n");
    fs::create_symlink(dir.file("victim"), dir.file("link.tif"));
    for (const char* line : {"backend = efax\nefax.device = /dev/null\n", "backend = hylafax\n"}) {
        settings(line);
        EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("new.tif"), dir.file("notes.txt")}), 1) << line;
        EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("link.tif")}), 1) << line;
        EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes\n");
        EXPECT_FALSE(fs::exists(dir.file("victim")));
        EXPECT_FALSE(fs::exists(dir.file("new.tif")));
    }
}

TEST_F(FaxCommandTest, AFileThatIsNoDeviceIsNeverWrittenAsAModem) {
    writeFile(dir.file("document.txt"), "my document\n");
    settings("backend = efax\nefax.device = " + dir.file("document.txt") + "\nefax.options = LOCK=\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_EQ(readFile(dir.file("document.txt")), "my document\n");
}

TEST_F(FaxCommandTest, AnOptionTheScriptWouldRunIsRefused) {
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK= X=$(touch " + dir.file("owned") + ")\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "5551234"}), 1);
    EXPECT_EQ(runFaxCommand({"RECEIVE", dir.file("in1.tif")}), 1);
    EXPECT_FALSE(fs::exists(dir.file("owned")));
}

TEST_F(FaxCommandTest, HelpAndVersionSucceed) {
    EXPECT_EQ(runFaxCommand({"--help"}), 0);
    EXPECT_EQ(runFaxCommand({"--version"}), 0);
    EXPECT_EQ(runFaxCommand({"--helpme"}), kUsageStatus);
}

}  // namespace
}  // namespace vestral::fax
