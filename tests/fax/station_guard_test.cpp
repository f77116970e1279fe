// The station that answers a send, kept and compared, on a fake efax script
// that says what a real one prints; and numbers confirmed before dialling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "fax/commands/fax_command.hpp"
#include "fax/commands/finished_jobs.hpp"
#include "fax/lines/hylafax_server.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/stations.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// A station that sends no identity frame at all.
constexpr const char* kNoCsi = "(none)";

// The called station gives IDENTITY, then the page goes ("page-went" is
// written) a while later, as after efax's training.
std::string answeringScript(const std::string& identity, const std::string& marker) {
    return std::string(
               "#!/bin/sh\n"
               "echo 'efax: 10:00:01 dialing T95551234567'\n") +
           (identity == kNoCsi ? std::string() : "echo 'efax: 10:00:09 remote ID -> " + identity + "'\n") +
           "echo 'efax: 10:00:09 received DIS - answering capabilities'\n"
           "sleep 3\n"
           "echo went >> " +
           marker +
           "\n"
           "echo 'efax: 10:00:12 sent -> page'\n"
           "echo 'efax: done, returning 0 (success)'\n";
}

// Standard input from /dev/null while it lives: a run with no terminal.
class NoTerminal {
public:
    NoTerminal() : saved_(::dup(STDIN_FILENO)) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ~NoTerminal() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

private:
    int saved_;
};

class StationGuardTest : public ::testing::Test, protected test::ScratchFaxDirs {
protected:
    ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    NoTerminal noTerminal;

    void SetUp() override {
        fs::create_directories(dir.path() / "config" / "vestral");
        fs::create_directories(dir.path() / "bin");
        writeFile(dir.file("memo.txt"), "memo\n");
    }
    void settings(const std::string& more) {
        writeFile(dir.file("config/vestral/fax.conf"),
                  "backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n" + more);
    }
    void answeredAs(const std::string& identity) {
        writeFile(dir.file("bin/fax"), answeringScript(identity, dir.file("page-went")));
        ::chmod(dir.file("bin/fax").c_str(), 0755);
    }
    // One send to the number; what FAX said, unwrapped.
    std::string send(int expectedStatus) {
        testing::internal::CaptureStdout();
        const int status = runFaxCommand({"SEND", dir.file("memo.txt"), "TO", "95551234567"});
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, expectedStatus) << said;
        // Long messages are wrapped to the terminal, their rest indented.
        for (std::size_t at = 0; (at = said.find("\n  ", at)) != std::string::npos;) said.replace(at, 3, " ");
        return said;
    }
    std::vector<JournalEntry> journal() const {
        std::vector<JournalEntry> entries;
        std::string error;
        EXPECT_TRUE(readJournal(dir.path() / "state" / "vestral" / "journal.tsv", entries, error)) << error;
        return entries;
    }
    int pagesThatWent() const {
        std::error_code ec;
        return fs::exists(dir.file("page-went"), ec) ? static_cast<int>(fs::file_size(dir.file("page-went"))) / 5 : 0;
    }
};

TEST_F(StationGuardTest, TheFirstAnswerIsKeptAndAnotherStationIsStoppedBeforeThePage) {
    settings("");
    answeredAs("+1 212 555 1234");
    std::string said = send(0);
    EXPECT_NE(said.find("Sent 1 page to 95551234567; answered as +1 212 555 1234.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("FAX keeps +1 212 555 1234 as the station that answers 95551234567"), std::string::npos)
        << said;
    EXPECT_EQ(pagesThatWent(), 1);

    // The same station written another way goes through.
    answeredAs("2125551234");
    said = send(0);
    EXPECT_NE(said.find("Sent 1 page to 95551234567; answered as 2125551234.\n"), std::string::npos) << said;
    EXPECT_EQ(pagesThatWent(), 2);

    // Another station: the call ends before its page, the fax stays.
    answeredAs("+1 212 555 9999");
    const auto start = std::chrono::steady_clock::now();
    said = send(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the call was not ended";
    EXPECT_EQ(pagesThatWent(), 2);
    EXPECT_NE(said.find("was answered as +1 212 555 9999, not as +1 212 555 1234, the station this number "
                        "answered with before; FAX ended it before the first page."),
              std::string::npos)
        << said;
    const std::vector<OutboxJob> outbox = listOutbox(dir.path() / "data" / "vestral" / "outbox");
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].reason.rfind("wrong station: answered as +1 212 555 9999", 0), 0u) << outbox[0].reason;
    const std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].station, "+1 212 555 1234");
    EXPECT_EQ(entries[2].result, "failed");
    EXPECT_EQ(entries[2].station, "+1 212 555 9999");
    EXPECT_EQ(entries[2].reason.rfind("wrong station: ", 0), 0u) << entries[2].reason;
    // The station kept is still the first one.
    std::vector<KnownStation> stations;
    std::string error;
    ASSERT_TRUE(readStations(stationsPath(), stations, error)) << error;
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0].station, "+1 212 555 1234");
}

// A station that gives no identity is not known, not wrong, unless strict.
TEST_F(StationGuardTest, NoIdentityIsLetThroughUnlessTheCheckIsStrict) {
    settings("");
    answeredAs("+1 212 555 1234");
    send(0);
    answeredAs("");
    send(0);
    EXPECT_EQ(pagesThatWent(), 2);
    answeredAs(kNoCsi);
    send(0);
    EXPECT_EQ(pagesThatWent(), 3);
    settings("station-check = strict\n");
    for (const std::string identity : {"", kNoCsi}) {
        answeredAs(identity);
        const std::string said = send(1);
        EXPECT_EQ(pagesThatWent(), 3) << identity;
        EXPECT_NE(said.find("was answered without an identity, not as +1 212 555 1234"), std::string::npos) << said;
    }
}

// confirm-new: a number never faxed is not dialled by a run without a
// terminal; it waits in the outbox with the reason.
TEST_F(StationGuardTest, ANewNumberIsNotDialledWithoutATerminalToConfirmIt) {
    settings("confirm-new = yes\n");
    answeredAs("+1 212 555 1234");
    const std::string said = send(1);
    EXPECT_EQ(pagesThatWent(), 0);
    EXPECT_NE(said.find("Not sent to 95551234567: not dialled: a number never faxed before, to be confirmed at a "
                        "terminal (confirm-new = yes)."),
              std::string::npos)
        << said;
    const std::vector<OutboxJob> outbox = listOutbox(dir.path() / "data" / "vestral" / "outbox");
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_NE(outbox[0].reason.find("never faxed before"), std::string::npos) << outbox[0].reason;
    // Once faxed (confirm-new off for that one), the number is no longer new.
    settings("");
    send(0);
    settings("confirm-new = yes\n");
    send(0);
    EXPECT_EQ(pagesThatWent(), 2);
}

// HylaFAX writes the called station's identity in the job's queue file.
TEST(HylafaxStation, TheQueueFilesCsi) {
    EXPECT_EQ(queueFileStation("tts:0\nnumber:95551234567\ncsi:+1 212 555 1234\nnsf:\n"), "+1 212 555 1234");
    EXPECT_EQ(queueFileStation("csi:<UNSPECIFIED>\n"), "");
    EXPECT_FALSE(queueFileStation("number:95551234567\n"));  // not written yet
}

// A job told later names the station that answered, loudly when it is
// not the one the number answered with before.
TEST(HylafaxStation, AJobToldLaterSaysAWrongStationLoudly) {
    JournalEntry noted;
    noted.number = "95551234567";
    noted.name = "ACME FAX";
    noted.line = "hylafax localhost:4559";
    noted.job = "12";
    noted.station = "+1 212 555 1234";  // expected
    JournalEntry unchecked = noted;
    unchecked.job = "13";
    unchecked.station = "";
    std::vector<JobEnd> listing = {{"12", true, false, 3, 3, 0, "", "+1 212 555 9999"},
                                   {"13", true, false, 1, 1, 0, "", "+1 212 555 1234"}};
    std::vector<JournalEntry> still;
    const std::vector<FinishedJob> done = finishedJobs({noted, unchecked}, noted.line, listing, 0, still);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].message.rfind("*** WRONG STATION: job 12 to ACME FAX: sent 3 pages at ", 0), 0u)
        << done[0].message;
    EXPECT_NE(done[0].message.find("; answered as +1 212 555 9999. It was answered as +1 212 555 9999, not as +1 "
                                   "212 555 1234, the station this number answered with before. ***"),
              std::string::npos)
        << done[0].message;
    EXPECT_EQ(done[0].entry.station, "+1 212 555 9999");
    EXPECT_EQ(done[0].entry.reason.rfind("wrong station: ", 0), 0u);
    EXPECT_EQ(done[1].message.find("WRONG"), std::string::npos) << done[1].message;
    EXPECT_NE(done[1].message.find("; answered as +1 212 555 1234"), std::string::npos) << done[1].message;
    EXPECT_EQ(done[1].entry.station, "+1 212 555 1234");
}

}  // namespace
}  // namespace vestral::fax
