#include "fax/commands/fax_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "fax/documents/documents.hpp"
#include "fax/lines/outbox.hpp"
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

// A stand-in for efax's fax script: it takes its NAME=value words as the
// real one does, then answers as `reply` says.
void fakeScript(const std::string& bin, const std::string& reply) {
    fs::create_directories(bin);
    writeFile(bin + "/fax",
              "#!/bin/sh\n"
              "while : ; do case \"$1\" in [A-Z]*=*) eval $1 ; shift ;; *) break ;; esac; done\n" +
                  reply);
    ::chmod((bin + "/fax").c_str(), 0755);
}

constexpr const char* kNoDialTone =
    "echo 'efax: NO DIALTONE' > T5551234.efax.log\n"
    "echo 'There were errors (see T5551234.efax.log).'\nexit 1\n";
constexpr const char* kSent = "echo 'efax: done, returning 0 (success)'\nexit 0\n";

TEST_F(FaxCommandTest, AFaxALineDidNotSendStaysInTheOutboxAndGoesFromThere) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    writeFile(dir.file("memo.txt"), "memo\n");
    const fs::path outbox = dir.path() / "data" / "vestral" / "outbox";

    fakeScript(dir.file("bin"), kNoDialTone);
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"}), 1);
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].number, "5551234");
    EXPECT_EQ(jobs[0].documents, (std::vector<std::string>{"memo.txt"}));
    EXPECT_EQ(jobs[0].pages, "1");
    EXPECT_EQ(jobs[0].reason, "efax: NO DIALTONE");
    EXPECT_EQ(jobs[0].tried.size(), 19u) << jobs[0].tried;

    // Tried again from the outbox and failed: it stays, the try noted once.
    EXPECT_EQ(sendFromOutbox(parseFaxSettings(readFile(dir.file("config/vestral/fax.conf"))).settings, {jobs[0].name}),
              1);
    jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string description = readFile((outbox / jobs[0].name / "job.txt").string());
    EXPECT_EQ(description.find("reason = "), description.rfind("reason = ")) << description;

    // Sent from the outbox: gone from it.
    fakeScript(dir.file("bin"), kSent);
    EXPECT_EQ(sendFromOutbox(parseFaxSettings(readFile(dir.file("config/vestral/fax.conf"))).settings, {jobs[0].name}),
              0);
    EXPECT_TRUE(listOutbox(outbox).empty());

    // A fax the line sent does not go into the outbox.
    EXPECT_EQ(runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"}), 0);
    EXPECT_TRUE(listOutbox(outbox).empty());
}

// The script's own retry after a call that sent page 1 and failed: it
// says so, waits, and sends the rest on a second call.
constexpr const char* kSecondCall =
    "shift; telno=$1; shift\n"
    "echo \"efax: dialing T$telno\"\n"
    "printf 'efax: 53:10 sent -> %s\\nefax: 53:40 no response from remote\\nefax: done, returning 2\\n' \"$1\" "
    "> T$telno.efax.log\n"
    "echo \"There were errors (see T$telno.efax.log).\"\necho Failed...\necho 'Will try again in 1 seconds'\n"
    "sleep 1\necho 'efax: done, returning 0 (success)'\nexit 0\n";

TEST_F(FaxCommandTest, EachTryOfTheScriptIsSaidAndWhichPagesWentOnWhichCall) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    std::string text;
    for (int i = 0; i < kTextLinesPerPage + 5; ++i) text += "line " + std::to_string(i) + "\n";
    writeFile(dir.file("memo.txt"), text);
    fakeScript(dir.file("bin"), kSecondCall);
    testing::internal::CaptureStdout();
    const int status = runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "555-1234"});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("\nTry 2 of 3 at "), std::string::npos) << said;
    EXPECT_NE(said.find(", after: no response from remote.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Sent 2 pages to 5551234: page 1 on the first call, page 2 on the second.\n"),
              std::string::npos)
        << said;
    // The first call's log, which the script wrote over, was kept when it was named.
    bool kept = false;
    std::string logs;
    for (const auto& entry : fs::directory_iterator(dir.path() / "state" / "vestral")) {
        logs += entry.path().string() + ": " + readFile(entry.path().string());
        kept = kept || readFile(entry.path().string()).find("no response from remote") != std::string::npos;
    }
    EXPECT_TRUE(kept) << logs;
    EXPECT_TRUE(listOutbox(dir.path() / "data" / "vestral" / "outbox").empty());
}

TEST_F(FaxCommandTest, AReceiveCutShortIsStoredAndSaidToBeMaybeIncomplete) {
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    settings("backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n");
    // One page came, then the call dropped: efax keeps the page and fails.
    fakeScript(dir.file("bin"),
               "shift\ncp " + dir.file("page.tif") +
                   " \"$1.001\"\necho 'efax: no response from remote'\necho 'efax: done, returning 3'\nexit 3\n");
    writeFile(dir.file("page.tif"), "II*\0page");
    testing::internal::CaptureStdout();
    const int status = runFaxCommand({"RECEIVE", dir.file("in1.tif")});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(readFile(dir.file("in1.tif")), "II*\0page");
    EXPECT_NE(said.find("efax reported errors in the call; the pages that came are kept."), std::string::npos) << said;
    EXPECT_NE(said.find("Stored a fax of 1 page that may be incomplete (the call ended with errors; how\n  many pages"),
              std::string::npos)
        << said;
}

TEST_F(FaxCommandTest, HelpAndVersionSucceed) {
    EXPECT_EQ(runFaxCommand({"--help"}), 0);
    EXPECT_EQ(runFaxCommand({"--version"}), 0);
    EXPECT_EQ(runFaxCommand({"--helpme"}), kUsageStatus);
}

}  // namespace
}  // namespace vestral::fax
