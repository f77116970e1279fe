#include "fax/commands/fax_command.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fax/settings/fax_settings.hpp"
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

// The outbox keeps the number as it will be dialled: the "+" already made
// the access code of fax.conf.
TEST_F(FaxCommandTest, APlusIsQueuedAsTheAccessCodeOfTheSettings) {
    writeFile(dir.file("memo.txt"), "memo\n");
    const struct {
        const char* conf;
        const char* number;
    } cases[] = {
        {"", "9011442079460958"},
        {"access-code = 00\n", "900442079460958"},
        {"access-code = 0011\n", "90011442079460958"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.path() / "data");
        settings(c.conf);
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "9+44 20 7946 0958    "}), 0) << c.conf;
        const fs::path outbox = dir.path() / "data" / "vestral" / "outbox";
        ASSERT_TRUE(fs::exists(outbox)) << c.conf;
        const fs::path job = fs::directory_iterator(outbox)->path();
        const std::string text = readFile((job / "job.txt").string());
        EXPECT_NE(text.find(std::string("number = ") + c.number + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("dial-string = 9+44 20 7946 0958\n"), std::string::npos) << text;
    }
}

TEST_F(FaxCommandTest, APlusWithoutAnAccessCodeIsNotQueued) {
    writeFile(dir.file("memo.txt"), "memo\n");
    for (const char* conf : {"access-code =\n", "access-code = +\n"}) {
        settings(conf);
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "9+44 20 7946 0958"}), 1) << conf;
        EXPECT_FALSE(fs::exists(dir.path() / "data")) << conf;
        // A number without a "+" needs no access code.
        EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "95550100"}), 0) << conf;
        fs::remove_all(dir.path() / "data");
    }
}

// A fax queued with a "+" (before FAX dialled it as the access code) goes
// out on a line with the access code, never with the "+".
TEST_F(FaxCommandTest, AJobQueuedWithAPlusIsDialledWithTheAccessCode) {
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    writeFile((bin / "fax").string(),
              "#!/bin/sh\nwhile [ $# -gt 0 ] && [ \"$1\" != send ]; do shift; done\n"
              "printf '%s\\n' \"$2\" >>'" +
                  dir.file("dialled.txt") + "'\necho 'done, returning 0'\n");
    fs::permissions(bin / "fax", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ScopedEnv searched{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    const fs::path job = dir.path() / "data" / "vestral" / "outbox" / "job-20261201-090000-1";
    fs::create_directories(job);
    writeFile((job / "memo.txt").string(), "memo\n");
    writeFile((job / "job.txt").string(),
              "number = 9+442079460958\ndial-string = 9+44 20 7946 0958\nsubmitted = 2026-12-01 09:00:00\n"
              "document = memo.txt\n");
    FaxSettings line;
    line.line = LineKind::Efax;
    line.efaxDevice = "/dev/null";
    line.accessCode = "00";
    EXPECT_EQ(sendFromOutbox(line, {"job-20261201-090000-1"}), 0);
    EXPECT_EQ(readFile(dir.file("dialled.txt")), "900442079460958\n");
    EXPECT_FALSE(fs::exists(job));
}

TEST_F(FaxCommandTest, HelpAndVersionSucceed) {
    EXPECT_EQ(runFaxCommand({"--help"}), 0);
    EXPECT_EQ(runFaxCommand({"--version"}), 0);
    EXPECT_EQ(runFaxCommand({"--helpme"}), kUsageStatus);
}

}  // namespace
}  // namespace vestral::fax
