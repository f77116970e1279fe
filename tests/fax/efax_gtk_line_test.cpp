#include "fax/lines/efax_gtk_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using namespace efaxgtk;

// efax-0.9a on the fax lab's soft modems, as it printed a fax sent whole.
constexpr const char* kSent =
    "efax-0.9a: Tue Jan  5 03:53:29 2027 efax v 0.9a-001114 Copyright 1999 Ed Casas\n"
    "efax-0.9a: 03:53:29 compiled Jan 11 2023 19:06:57\n"
    "efax-0.9a: 03:53:29 opened /tmp/fourth-lab/tty4A\n"
    "efax-0.9a: 03:53:29 command  \"Q0V1\"\n"
    "efax-0.9a: 03:53:29 response \"OK\"\n"
    "efax-0.9a: 03:53:29 using www.soft-switch.org in class 1\n"
    "efax-0.9a: 03:53:29 dialing 5550002\n"
    "efax-0.9a: 03:53:32 connected\n"
    "efax-0.9a: 03:53:34 received CSI - answering ID\n"
    "efax-0.9a: 03:53:34 The remote ID is      +1 800 555 0002\n"
    "efax-0.9a: 03:53:34 received DIS - answering capabilities\n"
    "efax-0.9a: 03:53:39 received CFR - channel OK\n"
    "efax-0.9a: 03:53:40 header:[1/1 header test]\n"
    "efax-0.9a: 03:53:48 sent EOP - done\n"
    "efax-0.9a: 03:53:50 received MCF - page OK\n"
    "efax-0.9a: 03:53:50 sent page doc.001\n"
    "efax-0.9a: 03:53:50 sent DCN - disconnect\n"
    "efax-0.9a: 03:53:51 finished - success\n";

// Nobody answered: the modem's NO CARRIER after S7's seconds.
constexpr const char* kUnanswered =
    "efax-0.9a: 03:55:30 dialing 5550002\n"
    "efax-0.9a: 03:55:30 command  \"D5550002\"\n"
    "efax-0.9a: 03:55:30 waiting 120.0 s\n"
    "efax-0.9a: 03:55:45 response \"NO CARRIER\"\n"
    "efax-0.9a: 03:55:45 Error: dial command failed\n"
    "efax-0.9a: 03:55:45 failed page doc.001\n"
    "efax-0.9a: 03:55:45 response \"OK\"\n"
    "efax-0.9a: 03:55:46 finished - unrecoverable error\n";

// The receiving efax-0.9a killed during page 1: the sender's end.
constexpr const char* kReceiverGone =
    "efax-0.9a: 03:58:14 dialing 5550002\n"
    "efax-0.9a: 03:58:31 received EOP - done\n"
    "efax-0.9a: 03:58:31 response \"ERROR\"\n"
    "efax-0.9a: 03:58:31 failed page doc.001\n"
    "efax-0.9a: 03:58:31 finished - invalid modem response\n";

LineSetup labSetup() {
    LineSetup setup;
    setup.device = "/tmp/lab/ttyA";
    setup.faxin = "/home/office/faxin";
    setup.lockDir = "/var/lock";
    setup.options = "-o1 -c 1,3,0,2,0,0,0,0";
    setup.rings = "2";
    setup.stationNumber = "+1 800 555 0001";
    return setup;
}

TEST(EfaxGtkLock, NamedAsEfaxGtkNamesItsDevice) {
    struct Case {
        const char* dir;
        const char* device;
        const char* lock;
    };
    const Case cases[] = {
        {"/var/lock", "ttyS0", "/var/lock/LCK..ttyS0"},
        {"/var/lock/", "/dev/ttyUSB0", "/var/lock/LCK..ttyUSB0"},
        {"/var/lock", "usb/tty0", "/var/lock/LCK..usb_tty0"},
        // Outside /dev: the way there from /dev, as efax-gtk would be given it.
        {"/run/lab", "/tmp/lab/ttyA", "/run/lab/LCK..\x2e\x2e_tmp_lab_ttyA"},
    };
    for (const Case& c : cases) EXPECT_EQ(lockFile(c.dir, c.device), c.lock) << c.device;
    EXPECT_EQ(devicePath("ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(devicePath("/tmp/lab/ttyA"), "/tmp/lab/ttyA");
}

TEST(EfaxGtkOptions, OnlyThoseThatLeaveTheCallTheLines) {
    for (const char* good : {"", "-o1", "-o1 -c1,3,0,2,0,0,0,0", "-c 1,3,0,2,0,0,0,0 -iS7=60", "-q 5 -oz -k Z"}) {
        EXPECT_EQ(optionsProblem(good), "") << good;
    }
    struct Case {
        const char* options;
        const char* problem;
    };
    const Case bad[] = {
        {"-d /dev/ttyS1", "-d is the line's own"},
        {"-x/tmp/lock", "-x is the line's own"},
        {"-t 5551234", "-t is the line's own"},
        {"-r /tmp/x", "-r is the line's own"},
        {"-l 555", "-l is the line's own"},
        {"-h header", "-h is the line's own"},
        {"-g exec sh", "-g is the line's own"},
        {"-e sh", "-e is the line's own"},
        {"-c", "-c has no value"},
        {"o1", "\"o1\" is not an efax-0.9a option"},
        {"-y", "\"-y\" is not an efax-0.9a option"},
    };
    for (const Case& c : bad) EXPECT_NE(optionsProblem(c.options).find(c.problem), std::string::npos) << c.options;
}

TEST(EfaxGtkRetries, SecondsBetweenTries) {
    EXPECT_EQ(retryDelays("30 60  120"), (std::vector<int>{30, 60, 120}));
    EXPECT_EQ(retryDelays(""), std::vector<int>{});
    for (const char* bad : {"30s", "-5", "1 x", "99999"}) EXPECT_FALSE(retryDelays(bad)) << bad;
}

TEST(EfaxGtkArgs, SendAndAnswerAsEfaxGtkRunsEfax) {
    const LineSetup setup = labSetup();
    const std::string header = pageHeader("2027/01/05 03:53", setup.stationNumber, "ACME 100%");
    EXPECT_EQ(header, "2027/01/05 03:53     +1 800 555 0001      ACME 100%%     p. %d/%d");
    EXPECT_EQ(
        sendArgs(setup, header, "P5551234", {"/s/doc.001", "/s/doc.002"}),
        (std::vector<std::string>{"efax-0.9a", "-v", "ewinc", "-d", "/tmp/lab/ttyA", "-x",
                                  "/var/lock/LCK..\x2e\x2e_tmp_lab_ttyA", "-o1", "-c", "1,3,0,2,0,0,0,0", "-l",
                                  "+1 800 555 0001", "-h", header, "-t", "P5551234", "/s/doc.001", "/s/doc.002"}));
    LineSetup plain = setup;
    plain.stationNumber.clear();
    plain.options.clear();
    plain.rings = "x";
    EXPECT_EQ(answerArgs(plain, "current", true),
              (std::vector<std::string>{"efax-0.9a", "-v", "ewinc", "-d", "/tmp/lab/ttyA", "-x",
                                        "/var/lock/LCK..\x2e\x2e_tmp_lab_ttyA", "-rcurrent", "-jS0=1", "-s", "-w"}));
    EXPECT_EQ(answerArgs(setup, "current", false).back(), "-w");
    EXPECT_EQ(answerArgs(setup, "current", false)[answerArgs(setup, "current", false).size() - 2], "-jS0=2");
}

TEST(EfaxGtkOutput, WhatARunSaid) {
    const RunLog sent = readRun(kSent);
    EXPECT_TRUE(sent.success);
    EXPECT_EQ(sent.sent, std::vector<std::string>{"doc.001"});
    EXPECT_TRUE(sent.failed.empty());
    EXPECT_EQ(sent.station, "+1 800 555 0002");
    EXPECT_EQ(sent.modem, "");

    const RunLog unanswered = readRun(kUnanswered);
    EXPECT_FALSE(unanswered.success);
    EXPECT_TRUE(unanswered.finished);
    EXPECT_EQ(unanswered.failed, std::vector<std::string>{"doc.001"});
    EXPECT_EQ(unanswered.modem, "NO CARRIER");
    EXPECT_EQ(unanswered.error, "dial command failed");

    const RunLog received = readRun(
        "efax-0.9a: 03:53:48 page saved to /x/faxin/current/current.001\n"
        "efax-0.9a: 03:53:51 finished - success\n");
    EXPECT_EQ(received.saved, std::vector<std::string>{"/x/faxin/current/current.001"});
}

TEST(EfaxGtkOutput, ReasonsOfAFailedRun) {
    struct Case {
        int exitCode;
        const char* output;
        const char* reason;
    };
    const Case cases[] = {
        {1, "", "busy"},
        {2, kUnanswered, "NO CARRIER"},
        {3, kReceiverGone, "invalid modem response"},
        {2, "efax-0.9a: 03:56:01 Error: can't open file doc.001: No such file or directory\n",
         "can't open file doc.001: No such file or directory"},
        {4, "", "the modem is not responding"},
        {-1, "", "efax-0.9a was ended by a signal"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureReason(c.exitCode, readRun(c.output)), c.reason) << c.output;
}

TEST(EfaxGtkOutput, TheUserSeesProgressNotTheModemsChatter) {
    EXPECT_TRUE(shownLine("efax-0.9a: 03:53:29 dialing 5550002"));
    EXPECT_TRUE(shownLine("efax-0.9a: 03:55:45 Error: dial command failed"));
    for (const char* chatter :
         {"efax-0.9a: 03:53:29 command  \"Q0V1\"", "efax-0.9a: 03:53:29 response \"OK\"",
          "efax-0.9a: 03:55:30 waiting 120.0 s", "efax-0.9a: 03:53:29 compiled Jan 11 2023", ""}) {
        EXPECT_FALSE(shownLine(chatter)) << chatter;
    }
    EXPECT_EQ(lineWords("efax-0.9a: 03:55:45 Error: dial command failed"), "Error: dial command failed");
    EXPECT_EQ(lineWords("  plain words "), "plain words");
}

TEST(EfaxGtkOutput, TheCallFromDialToFinish) {
    std::tm at{};
    at.tm_year = 127;
    at.tm_mon = 0;
    at.tm_mday = 5;
    at.tm_hour = 3;
    at.tm_min = 54;
    at.tm_isdst = -1;
    const std::time_t now = std::mktime(&at);
    const std::optional<CallTime> call = callTime(kSent, now);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->seconds, 22);
    at.tm_min = 53;
    at.tm_sec = 29;
    EXPECT_EQ(call->began, std::mktime(&at));
    EXPECT_FALSE(callTime("efax-0.9a: 03:53:29 opened /dev/ttyS0\n", now));
}

class Faxin : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string faxin = dir.file("faxin");

    void page(const std::string& path, const std::string& bytes = "II*\0page") {
        fs::create_directories(fs::path(path).parent_path());
        test::writeFile(path, bytes);
    }
};

TEST_F(Faxin, EachDirectoryOfAnIdIsAFaxOldestFirst) {
    page(faxin + "/20270105035333/20270105035333.001");
    page(faxin + "/20270105035333/20270105035333.002");
    page(faxin + "/20270105035333/Description", "Order from ACME");
    page(faxin + "/20270105035333/" + kAnswerLog, std::string(kSent) + "efax-0.9a: received EOP - done\n");
    page(faxin + "/050105035333/050105035333.001");  // efax-gtk before 3.0.4
    page(faxin + "/20261231235959/20261231235959.001");
    page(faxin + "/current/current.001");               // still coming in
    page(faxin + "/notes/notes.001");                   // not an ID
    page(faxin + "/20270105040000/other.001");          // no page of its own
    page(faxin + "/20270105040001.001");                // not in a directory
    fs::create_directories(faxin + "/20270105040002");  // nothing in it
    const std::vector<KeptFax> faxes = listFaxin(faxin);
    ASSERT_EQ(faxes.size(), 3u);
    EXPECT_EQ(faxes[0].id, "050105035333");
    EXPECT_EQ(faxes[1].id, "20261231235959");
    EXPECT_EQ(faxes[2].id, "20270105035333");
    EXPECT_EQ(faxes[2].pages, (std::vector<std::string>{faxin + "/20270105035333/20270105035333.001",
                                                        faxin + "/20270105035333/20270105035333.002"}));
    EXPECT_EQ(faxes[2].station, "+1 800 555 0002");
    EXPECT_EQ(faxes[2].cutShort, "");
    EXPECT_EQ(faxes[1].station, "");
    EXPECT_TRUE(listFaxin(dir.file("none")).empty());
}

TEST_F(Faxin, AFaxWhoseCallBrokeIsMarked) {
    page(faxin + "/20270105035333/20270105035333.001");
    page(faxin + "/20270105035333/" + kAnswerLog,
         "efax-0.9a: 03:58:25 received MPS - not done\nefax-0.9a: 03:58:30 Error: terminating on signal 15\n"
         "efax-0.9a: 03:58:31 finished - terminated by signal\n");
    const std::vector<KeptFax> faxes = listFaxin(faxin);
    ASSERT_EQ(faxes.size(), 1u);
    EXPECT_EQ(faxes[0].cutShort, "the call ended with errors (terminating on signal 15)");
}

TEST_F(Faxin, ReceivedPagesBecomeAFaxNamedByTheTime) {
    std::tm at{};
    at.tm_year = 127;
    at.tm_mon = 0;
    at.tm_mday = 5;
    at.tm_hour = 3;
    at.tm_min = 53;
    at.tm_sec = 33;
    at.tm_isdst = -1;
    const std::time_t now = std::mktime(&at);
    // That second's name is taken: the next one.
    page(faxin + "/20270105035333/20270105035333.001", "older");
    page(faxin + "/current/current.001", "one");
    page(faxin + "/current/current.002", "two");
    std::string error;
    EXPECT_EQ(fileCurrent(faxin, now, kSent, error), "20270105035334");
    EXPECT_EQ(error, "");
    EXPECT_EQ(test::readFile(faxin + "/20270105035334/20270105035334.001"), "one");
    EXPECT_EQ(test::readFile(faxin + "/20270105035334/20270105035334.002"), "two");
    EXPECT_EQ(test::readFile(faxin + "/20270105035334/" + kAnswerLog), kSent);
    EXPECT_FALSE(fs::exists(faxin + "/current"));
    EXPECT_EQ(test::readFile(faxin + "/20270105035333/20270105035333.001"), "older");
    // Only the faxes are left: no directory of the move.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(faxin)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"20270105035333", "20270105035334"}));

    // A call answered without a page leaves an empty current.001: no fax.
    page(faxin + "/current/current.001", "");
    EXPECT_EQ(fileCurrent(faxin, now, "", error), "");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(faxin + "/current"));
    EXPECT_EQ(fileCurrent(faxin, now, "", error), "");
}

// The line as the table makes it from fax.conf's values.
TEST(EfaxGtkLine, ARowOfTheTableReadingItsOwnSettings) {
    test::ScratchFaxDirs dirs;
    const LineRow& row = lineRow("efax-gtk");
    ASSERT_EQ(std::string(row.name), "efax-gtk");
    std::vector<std::string> confs;
    for (const Setting& setting : row.settings()) confs.emplace_back(setting.conf);
    EXPECT_EQ(confs,
              (std::vector<std::string>{"efax-gtk.device", "efax-gtk.faxin", "efax-gtk.lock-dir", "efax-gtk.options",
                                        "efax-gtk.rings", "efax-gtk.busy-retries", "efax-gtk.fail-retries"}));
    const std::string faxin = dirs.dir.file("faxin");
    test::ScopedEnv home("HOME", dirs.dir.path().string());
    fs::create_directories(faxin + "/20270105035333");
    test::writeFile(faxin + "/20270105035333/20270105035333.001", "II*\0page");
    test::writeFile(faxin + "/20270105035333/20270105035333.002", "II*\0page");

    FaxSettings settings;
    settings.line = "efax-gtk";
    settings.lineValues["efax-gtk.options"] = "-o1 -c1,3,0,2,0,0,0,0";
    settings.lineValues["efax-gtk.device"] = dirs.dir.file("no-modem");
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    EXPECT_TRUE(line->dials());
    EXPECT_EQ(line->journalName(), "efax-gtk " + dirs.dir.file("no-modem"));
    EXPECT_EQ(line->speed().low, 9600);
    EXPECT_EQ(line->speed().high, 9600);
    // The faxin of an empty setting is efax-gtk's own: ~/faxin.
    std::string error;
    const std::optional<std::vector<WaitingFax>> waiting = line->waiting(error);
    ASSERT_TRUE(waiting) << error;
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ((*waiting)[0].id, "20270105035333");
    EXPECT_EQ((*waiting)[0].received, "2027-01-05 03:53");
    EXPECT_EQ((*waiting)[0].pages, "2");
    const std::optional<std::vector<AnsweredFax>> answered = line->answered(error);
    ASSERT_TRUE(answered) << error;
    ASSERT_EQ(answered->size(), 1u);
    EXPECT_EQ((*answered)[0].source, "efax-gtk");
    EXPECT_EQ((*answered)[0].files.size(), 2u);
    // No modem there: the send is refused before anything is dialled.
    EXPECT_FALSE(line->usable());
}

TEST(EfaxGtkFaxin, TheIdAsTheTimeItCame) {
    EXPECT_EQ(receivedTime("20270105035333"), "2027-01-05 03:53");
    EXPECT_EQ(receivedTime("050105035333"), "2005-01-05 03:53");
    EXPECT_EQ(receivedTime("notes"), "notes");
}

}  // namespace
}  // namespace vestral::fax
