/*
 * Checks ScriptLogs, which moves efax's logs from a call's working directory to the state
 * directory and says where they went. A log is kept because a script line passed through pointed
 * named it, or because keep was told that the call failed. kept gives the new path of a log, and
 * callReason the one phrase that explains a failure. Each test points XDG_STATE_HOME into its own
 * temporary directory, so the kept files land there and can be read back.
 */
#include "fax/lines/efax_logs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// A log the script's own line names is kept, and the line says where.
TEST(EfaxLogs, ALogTheScriptNamesIsKeptWhereTheLineSays) {
    TempDir dir;
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    fs::create_directories(dir.path() / "call");
    writeFile(dir.file("call/fax-1.efax.log"), "efax: NO DIALTONE\nefax: done, returning 3\n");
    writeFile(dir.file("call/other.efax.log"), "efax: done, returning 0\n");
    ScriptLogs logs(dir.file("call"), "receive");
    const std::string line = logs.pointed("There were errors (see fax-1.efax.log).");
    // Asked before keep has run: the path shown to the user during the call must be the one where
    // the log ends up.
    const std::string kept = logs.kept("fax-1.efax.log");
    EXPECT_EQ(line, "There were errors (see " + kept + ").");
    EXPECT_EQ(fs::path(kept).parent_path(), dir.path() / "state" / "vestral");
    // rfind from position 0 can match only at the start, so this tests a prefix. The "receive" in
    // it is the constructor's second argument.
    EXPECT_EQ(fs::path(kept).filename().string().rfind("efax-receive-", 0), 0u) << kept;
    // Lines that name no log, or a path, are left as they are.
    EXPECT_EQ(logs.pointed("efax: NO DIALTONE"), "efax: NO DIALTONE");
    EXPECT_EQ(logs.pointed("(see /etc/passwd.efax.log)"), "(see /etc/passwd.efax.log)");

    // The call did not fail, so fax-1 is kept only because pointed met its name above. No reasons
    // are told, although the log holds NO DIALTONE.
    const std::vector<std::string> told = logs.keep(false, false);
    EXPECT_EQ(told, (std::vector<std::string>{"The whole log is in " + kept + "."}));
    EXPECT_EQ(readFile(kept), "efax: NO DIALTONE\nefax: done, returning 3\n");
    // The working directory is cleared; the log nobody named is not kept.
    EXPECT_FALSE(fs::exists(dir.file("call/fax-1.efax.log")));
    EXPECT_FALSE(fs::exists(dir.file("call/other.efax.log")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "state" / "vestral"), fs::directory_iterator()), 1);
}

// No script line names these logs; the failure alone is enough to keep both. For each log, its
// reason lines come first, indented, then the place of the whole log. The dialing line is no
// reason and is left out.
TEST(EfaxLogs, AFailedCallKeepsEveryLogWithItsReasons) {
    TempDir dir;
    ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    writeFile(dir.file("T5551234.efax.log"), "efax: dialing T5551234\nefax: NO ANSWER\nefax: done, returning 3\n");
    writeFile(dir.file("T5551235.efax.log"), "efax: BUSY\n");
    ScriptLogs logs(dir.path().string(), "send");
    const std::vector<std::string> told = logs.keep(true, true);
    const std::string first = logs.kept("T5551234.efax.log");
    const std::string second = logs.kept("T5551235.efax.log");
    // Both logs come from one "send" and are kept at nearly the same moment, so the kind and the
    // time alone could not tell them apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(told, (std::vector<std::string>{"  efax: NO ANSWER", "  efax: done, returning 3",
                                              "The whole log is in " + first + ".", "  efax: BUSY",
                                              "The whole log is in " + second + "."}));
    EXPECT_EQ(readFile(second), "efax: BUSY\n");

    // The next call, in the same second or not, keeps its log beside these.
    writeFile(dir.file("T5551234.efax.log"), "efax: NO DIALTONE\n");
    // A new object for the next call in the same directory. Its log bears the same name as the
    // first one did, yet must not take that one's place.
    ScriptLogs again(dir.path().string(), "send");
    again.keep(true, false);
    const std::string third = again.kept("T5551234.efax.log");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(readFile(third), "efax: NO DIALTONE\n");
    // Read again after the third log was written, to show that the first was neither replaced nor
    // added to.
    EXPECT_EQ(readFile(first), "efax: dialing T5551234\nefax: NO ANSWER\nefax: done, returning 3\n");
}

// The journal's reason is the modem's word however many lines about the
// pages' files efax writes after it, or before it.
TEST(EfaxLogs, TheModemsWordWinsOverTheFilesNotSent) {
    // Enough lines about files to crowd the modem's word out of a short list of last lines. A
    // reason taken from the tail alone would name a page.
    const std::string pages =
        "efax: 55:32 failed -> d1p00001.001\nefax: 55:32 failed -> d1p00002.001\n"
        "efax: 55:32 failed -> d1p00003.001\nefax: 55:32 failed -> d1p00004.001\n"
        "efax: 55:32 failed -> d1p00005.001\nefax: 55:32 failed -> d1p00006.001\n";
    // The reason comes without prefix, stamp or quotes: response "NO ANSWER" gives NO ANSWER,
    // which also wins over the "no response from remote" of the closing line. In the last case
    // both the file lines and "done, returning 3" are passed over.
    const struct {
        std::string log;
        const char* reason;
    } cases[] = {
        {"efax: 55:02 dialing T5551234\nefax: 55:32 response \"NO ANSWER\"\n"
         "efax: 55:32 Error: dial command failed\n" +
             pages + "efax: 55:33 done, returning 3 (no response from remote)\n",
         "NO ANSWER"},
        {"efax: 55:02 dialing T5551234\nefax: 55:32 failed -> d1p00001.001\nefax: 55:32 NO DIALTONE\n"
         "efax: 55:32 Error: dial command failed\nefax: 55:33 done, returning 3\n",
         "NO DIALTONE"},
        {"efax: 55:02 dialing T5551234\n" + pages +
             "efax: 55:04 response \"BUSY\"\n"
             "efax: 55:04 Error: dial command failed\n",
         "BUSY"},
        {"efax: 55:02 dialing T5551234\nefax: 55:40 received NO CARRIER\n" + pages +
             "efax: 55:41 failed -> d1p00007.001\nefax: 55:41 done, returning 3\n",
         "NO CARRIER"},
        // No word from the modem: the last line about the call, not a file.
        {"efax: 55:02 dialing T5551234\nefax: 55:32 Error: dial command failed\n" + pages +
             "efax: 55:33 done, returning 3\n",
         "Error: dial command failed"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that no log of an earlier one can supply the reason.
        TempDir dir;
        ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
        writeFile(dir.file("T5551234.efax.log"), c.log);
        ScriptLogs logs(dir.path().string(), "send");
        // keep goes through the logs of the failed call first; callReason is asked afterwards.
        logs.keep(true, true);
        EXPECT_EQ(logs.callReason(), c.reason) << c.log;
    }
}

}  // namespace
}  // namespace vestral::fax
