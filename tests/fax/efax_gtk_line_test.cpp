/*
 * Checks the line that sends and receives through the program efax-0.9a, from small text functions
 * up to whole calls. The first tests feed fixed logs and settings to the functions that name
 * locks, build arguments and read output. The Faxin tests work on a directory of received faxes,
 * where finished calls get a time as their name. The EfaxGtkSend and EfaxGtkAnswer tests put a
 * shell script named efax-0.9a first in the PATH; each call runs the next numbered file that the
 * test wrote, so these files must exist before the line is used.
 */
#include "fax/lines/efax_gtk_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "fax/lines/received_loop.hpp"
#include "fax/lines/stored_faxes.hpp"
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

// A line with every value filled in. The device stands outside /dev on purpose, since that gives
// the more difficult lock name, and the options hold a value written as a word of its own.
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
    // The lock name is the device's path as seen from /dev, with each slash turned into an
    // underscore. So /tmp/lab/ttyA is first ../tmp/lab/ttyA and then .._tmp_lab_ttyA, which after
    // "LCK.." makes four dots in a row. A slash at the end of the lock directory is not doubled.
    const Case cases[] = {
        {"/var/lock", "ttyS0", "/var/lock/LCK..ttyS0"},
        {"/var/lock/", "/dev/ttyUSB0", "/var/lock/LCK..ttyUSB0"},
        {"/var/lock", "usb/tty0", "/var/lock/LCK..usb_tty0"},
        // Outside /dev: the way there from /dev, as efax-gtk would be given it.
        {"/run/lab", "/tmp/lab/ttyA", "/run/lab/LCK..\x2e\x2e_tmp_lab_ttyA"},
    };
    for (const Case& c : cases) EXPECT_EQ(lockFile(c.dir, c.device), c.lock) << c.device;
    // A bare name is taken to be in /dev, while an absolute path stays as it is.
    EXPECT_EQ(devicePath("ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(devicePath("/tmp/lab/ttyA"), "/tmp/lab/ttyA");
}

TEST(EfaxGtkOptions, OnlyThoseThatLeaveTheCallTheLines) {
    // An empty answer means that the options can be used. A value may be joined to its letter, as
    // in -c1,3, or follow as the next word, as in -q 5.
    for (const char* good : {"", "-o1", "-o1 -c1,3,0,2,0,0,0,0", "-c 1,3,0,2,0,0,0,0 -iS7=60", "-q 5 -oz -k Z"}) {
        EXPECT_EQ(optionsProblem(good), "") << good;
    }
    struct Case {
        const char* options;
        const char* problem;
    };
    // The refused letters include those that sendArgs and answerArgs set themselves, such as the
    // device, the lock and the number; a second one from the settings would compete with the
    // line's own. An option that lacks its value is refused too, as it would swallow the argument
    // that comes after it.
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
    // Any run of spaces separates two delays.
    EXPECT_EQ(retryDelays("30 60  120"), (std::vector<int>{30, 60, 120}));
    // An empty setting is a valid list of no retries, which is different from the missing value
    // that a bad setting gives.
    EXPECT_EQ(retryDelays(""), std::vector<int>{});
    // One bad word spoils the whole list: "1 x" does not come back as a list of 1. A number that
    // is too large is refused like a word that is no number.
    for (const char* bad : {"30s", "-5", "1 x", "99999"}) EXPECT_FALSE(retryDelays(bad)) << bad;
}

TEST(EfaxGtkArgs, SendAndAnswerAsEfaxGtkRunsEfax) {
    const LineSetup setup = labSetup();
    const std::string header = pageHeader("2027/01/05 03:53", setup.stationNumber, "ACME 100%");
    // The header is a pattern in which efax puts the page number and the page count for the two
    // %d. A percent sign in the sender's name must therefore be doubled, or it would be read as
    // part of the pattern.
    EXPECT_EQ(header, "2027/01/05 03:53     +1 800 555 0001      ACME 100%%     p. %d/%d");
    // The options text is split at its spaces into single arguments, while the station number and
    // the header stay one argument each in spite of their spaces. The page files come last, after
    // the number to dial.
    EXPECT_EQ(
        sendArgs(setup, header, "P5551234", {"/s/doc.001", "/s/doc.002"}),
        (std::vector<std::string>{"efax-0.9a", "-v", "ewinc", "-d", "/tmp/lab/ttyA", "-x",
                                  "/var/lock/LCK..\x2e\x2e_tmp_lab_ttyA", "-o1", "-c", "1,3,0,2,0,0,0,0", "-l",
                                  "+1 800 555 0001", "-h", header, "-t", "P5551234", "/s/doc.001", "/s/doc.002"}));
    // Without a station number there is no -l, and without options no empty argument is left in
    // the list. Rings that are not a number become one ring.
    LineSetup plain = setup;
    plain.stationNumber.clear();
    plain.options.clear();
    plain.rings = "x";
    EXPECT_EQ(answerArgs(plain, "current", true),
              (std::vector<std::string>{"efax-0.9a", "-v", "ewinc", "-d", "/tmp/lab/ttyA", "-x",
                                        "/var/lock/LCK..\x2e\x2e_tmp_lab_ttyA", "-rcurrent", "-jS0=1", "-s", "-w"}));
    // With false as the last argument the -s is gone, so the ring setting stands directly before
    // -w.
    EXPECT_EQ(answerArgs(setup, "current", false).back(), "-w");
    EXPECT_EQ(answerArgs(setup, "current", false)[answerArgs(setup, "current", false).size() - 2], "-jS0=2");
}

TEST(EfaxGtkOutput, WhatARunSaid) {
    // The log also holds the modem's "OK", but modem stays empty, because that answer explains no
    // failure.
    const RunLog sent = readRun(kSent);
    EXPECT_TRUE(sent.success);
    EXPECT_EQ(sent.sent, std::vector<std::string>{"doc.001"});
    EXPECT_TRUE(sent.failed.empty());
    EXPECT_EQ(sent.station, "+1 800 555 0002");
    EXPECT_EQ(sent.modem, "");

    const RunLog unanswered = readRun(kUnanswered);
    EXPECT_FALSE(unanswered.success);
    // A finish line was seen, though not one of success, so finished and success have to be read
    // apart.
    EXPECT_TRUE(unanswered.finished);
    EXPECT_EQ(unanswered.failed, std::vector<std::string>{"doc.001"});
    // The modem says "OK" again after its NO CARRIER, and this later answer must not replace the
    // one that tells why the call failed.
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
    // The reason is the most telling one that the run left. A modem's NO CARRIER goes before the
    // log's "dial command failed", an Error line is used where the modem gave no such word, and
    // the finish line's words serve when neither is there. With no output the exit code decides,
    // and -1 stands for a run that a signal ended.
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
    // lineWords takes off the program name and the time, whereas withoutProgramName below keeps
    // the time. Text without that prefix comes back with just its outer spaces removed.
    EXPECT_EQ(lineWords("efax-0.9a: 03:55:45 Error: dial command failed"), "Error: dial command failed");
    EXPECT_EQ(lineWords("  plain words "), "plain words");
    EXPECT_EQ(withoutProgramName("efax-0.9a: 03:55:45 Error: dial command failed"),
              "03:55:45 Error: dial command failed");
    // A colon alone does not make a program name, so other text is left whole.
    EXPECT_EQ(withoutProgramName("no program: here"), "no program: here");
}

TEST(EfaxGtkOutput, TheCallFromDialToFinish) {
    // The log's lines carry a time of day but no date, so callTime needs a moment close to the
    // call to place it. Here that is 03:54:00 on 5 January 2027: tm_year counts from 1900 and
    // tm_mon from 0. The -1 in tm_isdst lets mktime find out whether summer time holds.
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
    // From dialing at 03:53:29 to finished at 03:53:51; the lines before the dialing do not count,
    // even when they have the same second.
    EXPECT_EQ(call->seconds, 22);
    at.tm_min = 53;
    at.tm_sec = 29;
    EXPECT_EQ(call->began, std::mktime(&at));
    // The modem was opened but nothing was dialled, so there is no call to time.
    EXPECT_FALSE(callTime("efax-0.9a: 03:53:29 opened /dev/ttyS0\n", now));
}

// A TIFF of one directory whose ImageLength (257) is `rows`, in the byte
// order `order` ("II" or "MM"), as a LONG.
std::string tiffOfRows(const std::string& order, std::uint32_t rows) {
    const bool little = order == "II";
    // Writes a number byte by byte in the chosen order, whatever the order of the machine. The
    // value 42 in 2 bytes becomes 2A 00 for "II" and 00 2A for "MM".
    const auto put = [&](std::uint32_t value, int size) {
        std::string out;
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little ? i : size - 1 - i);
            out += static_cast<char>((value >> shift) & 0xFF);
        }
        return out;
    };
    // The header's 8 is the offset of the directory, which begins right after the header. In the
    // entry, 257 is the tag, 4 the type LONG and 1 the number of values; the row count fits into
    // the entry itself.
    return order + put(42, 2) + put(8, 4) + put(1, 2) + put(257, 2) + put(4, 2) + put(1, 4) + put(rows, 4) + put(0, 4);
}

// A directory of received faxes for each test. The faxin itself is not made here, so a test may
// also begin without one; page makes the directories that its path needs.
class Faxin : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string faxin = dir.file("faxin");

    void page(const std::string& path, const std::string& bytes = "II*\0page") {
        fs::create_directories(fs::path(path).parent_path());
        test::writeFile(path, bytes);
    }
};

// Three of the directories below are faxes and the others each break one rule, so the size of the
// list checks all the rules at once.
TEST_F(Faxin, EachDirectoryOfAnIdIsAFaxOldestFirst) {
    page(faxin + "/20270105035333/20270105035333.001");
    page(faxin + "/20270105035333/20270105035333.002");
    page(faxin + "/20270105035333/Description", "Order from ACME");
    // The extra line makes the log that of a call which came to a proper end, and the station is
    // read from the same log.
    page(faxin + "/20270105035333/" + kAnswerLog, std::string(kSent) + "efax-0.9a: received EOP - done\n");
    page(faxin + "/050105035333/050105035333.001");  // efax-gtk before 3.0.4
    page(faxin + "/20261231235959/20261231235959.001");
    page(faxin + "/current/current.001");                                     // still coming in
    page(faxin + "/notes/notes.001");                                         // not an ID
    page(faxin + "/20270105040000/other.001");                                // no page of its own
    page(faxin + "/20270105040001.001");                                      // not in a directory
    fs::create_directories(faxin + "/20270105040002");                        // nothing in it
    page(faxin + "/20270105040003/20270105040003.001", tiffOfRows("II", 0));  // a page of no lines
    const std::vector<KeptFax> faxes = listFaxin(faxin);
    // Fatal on purpose, as the lines below index the list up to 2.
    ASSERT_EQ(faxes.size(), 3u);
    // The older short ID has a year of two digits, so 05 is 2005 and comes before 2026.
    EXPECT_EQ(faxes[0].id, "050105035333");
    EXPECT_EQ(faxes[1].id, "20261231235959");
    EXPECT_EQ(faxes[2].id, "20270105035333");
    EXPECT_EQ(faxes[2].pages, (std::vector<std::string>{faxin + "/20270105035333/20270105035333.001",
                                                        faxin + "/20270105035333/20270105035333.002"}));
    EXPECT_EQ(faxes[2].station, "+1 800 555 0002");
    EXPECT_EQ(faxes[2].cutShort, "");
    // A fax without a log is still listed, just without a station.
    EXPECT_EQ(faxes[1].station, "");
    // A faxin that does not exist gives an empty list.
    EXPECT_TRUE(listFaxin(dir.file("none")).empty());
}

TEST_F(Faxin, AFaxWhoseCallBrokeIsMarked) {
    page(faxin + "/20270105035333/20270105035333.001");
    page(faxin + "/20270105035333/" + kAnswerLog,
         "efax-0.9a: 03:58:25 received MPS - not done\nefax-0.9a: 03:58:30 Error: terminating on signal 15\n"
         "efax-0.9a: 03:58:31 finished - terminated by signal\n");
    const std::vector<KeptFax> faxes = listFaxin(faxin);
    ASSERT_EQ(faxes.size(), 1u);
    // The pages that did arrive are kept as a fax. The mark quotes the log's Error line and not
    // the words of its finish line.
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
    // The local time 03:53:33 on 5 January 2027, which would give the ID 20270105035333.
    const std::time_t now = std::mktime(&at);
    // That second's name is taken: the next one.
    page(faxin + "/20270105035333/20270105035333.001", "older");
    page(faxin + "/current/current.001", "one");
    page(faxin + "/current/current.002", "two");
    std::string error;
    // Page files take on the new ID along with their directory: current.001 becomes
    // 20270105035334.001. The fax that already had the wanted second is left untouched, as the
    // check of "older" shows.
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
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"20270105035333", "20270105035334"}));

    // A call answered without a page leaves an empty current.001: no fax.
    page(faxin + "/current/current.001", "");
    // An empty ID with an empty error means that there was nothing to file. A caller has to look
    // at both to tell this from a failure.
    EXPECT_EQ(fileCurrent(faxin, now, "", error), "");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(faxin + "/current"));
    // The call before has removed current, so this one also shows that a missing directory is no
    // error.
    EXPECT_EQ(fileCurrent(faxin, now, "", error), "");
}

// The line as the table makes it from fax.conf's values.
TEST(EfaxGtkLine, ARowOfTheTableReadingItsOwnSettings) {
    test::ScratchFaxDirs dirs;
    const LineRow& row = lineRow("efax-gtk");
    ASSERT_EQ(std::string(row.name), "efax-gtk");
    std::vector<std::string> confs;
    for (const Setting& setting : row.settings()) confs.emplace_back(setting.conf);
    // These are the keys under which fax.conf gives the line its values, checked with their order.
    EXPECT_EQ(confs,
              (std::vector<std::string>{"efax-gtk.device", "efax-gtk.faxin", "efax-gtk.lock-dir", "efax-gtk.options",
                                        "efax-gtk.rings", "efax-gtk.busy-retries", "efax-gtk.fail-retries"}));
    const std::string faxin = dirs.dir.file("faxin");
    // The faxin is not set below, so the line looks under HOME. The variable has to point into the
    // scratch directory, or the test would read the faxes of whoever runs it.
    test::ScopedEnv home("HOME", dirs.dir.path().string());
    fs::create_directories(faxin + "/20270105035333");
    test::writeFile(faxin + "/20270105035333/20270105035333.001", "II*\0page");
    test::writeFile(faxin + "/20270105035333/20270105035333.002", "II*\0page");

    FaxSettings settings;
    settings.line = "efax-gtk";
    settings.lineValues["efax-gtk.options"] = "-o1 -c1,3,0,2,0,0,0,0";
    // A path where nothing exists. Listing faxes still works, since that needs the directory and
    // not the modem; just the last check depends on the device.
    settings.lineValues["efax-gtk.device"] = dirs.dir.file("no-modem");
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    EXPECT_TRUE(line->dials());
    EXPECT_EQ(line->journalName(), "efax-gtk " + dirs.dir.file("no-modem"));
    EXPECT_EQ(line->speed().low, 9600);
    EXPECT_EQ(line->speed().high, 9600);
    // The faxin of an empty setting is efax-gtk's own: ~/faxin.
    std::string error;
    const std::optional<std::vector<WaitingFax>> waiting = line->waiting(error);
    // An empty optional means that the list could not be read, with the cause in error; an empty
    // list would mean no faxes.
    ASSERT_TRUE(waiting) << error;
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ((*waiting)[0].id, "20270105035333");
    EXPECT_EQ((*waiting)[0].received, "2027-01-05 03:53");
    EXPECT_EQ((*waiting)[0].pages, "2");
    const std::optional<std::vector<AnsweredFax>> answered = line->answered(error);
    ASSERT_TRUE(answered) << error;
    ASSERT_EQ(answered->size(), 1u);
    EXPECT_EQ((*answered)[0].source, "efax-gtk");
    // The two pages make one fax with two files, not two faxes.
    EXPECT_EQ((*answered)[0].files.size(), 2u);
    // No modem there: the send is refused before anything is dialled.
    EXPECT_FALSE(line->usable());
}

// The line's send on an efax-0.9a of the test's own: each run does what
// the test's file for it says (its output, its status), and the retries
// wait no time.
class EfaxGtkSend : public ::testing::Test, protected test::ScratchFaxDirs {
protected:
    // The scratch directory belongs to a base class, so it exists before this member is set up.
    // The test's bin stands first to be found before a real efax-0.9a, and the rest of the PATH
    // stays for the shell tools that the script uses.
    test::ScopedEnv path{"PATH", dir.file("bin") + ":" + std::getenv("PATH")};
    PreparedSet pages;
    FaxSettings settings;

    void SetUp() override {
        fs::create_directories(dir.file("bin"));
        fs::create_directories(dir.file("pages"));
        fs::create_directories(dir.file("locks"));
        // The script counts its runs in a file, adds its arguments as one line to calls, and then
        // reads in the file for that run. Because that file is sourced and not started, its exit
        // ends the script with the status the test chose. The count begins at 1 when there is no
        // file yet.
        test::writeFile(dir.file("bin/efax-0.9a"),
                        "#!/bin/bash\nd='" + dir.path().string() +
                            "'\nn=$(( $(cat $d/count 2>/dev/null || echo 0) + 1 )); echo $n >$d/count\n"
                            "printf '%s\\n' \"$*\" >>$d/calls\n. $d/run$n\n");
        ::chmod(dir.file("bin/efax-0.9a").c_str(), 0755);
        PreparedDocument document{"memo.txt", {}};
        for (const char* page : {"d1p00001.001", "d1p00002.001"}) {
            test::writeFile(dir.file("pages/") + page, "II*\0page");
            document.pages.push_back(dir.file("pages/") + page);
        }
        pages.ok = true;
        pages.documents.push_back(document);
        settings.line = "efax-gtk";
        settings.lineValues["efax-gtk.device"] = "/dev/null";
        settings.lineValues["efax-gtk.lock-dir"] = dir.file("locks");
        // One delay stands for one more try: "0 0" allows three calls to a busy number, and the
        // single 0 below allows a second call after a failure. Zero seconds keep the tests quick.
        settings.lineValues["efax-gtk.busy-retries"] = "0 0";
        settings.lineValues["efax-gtk.fail-retries"] = "0";
    }
    // Run `n` of efax-0.9a prints `lines` (to standard error, as it does),
    // then runs `then` and ends with `status`.
    void run(int n, const std::string& lines, int status, const std::string& then = {}) {
        std::string script;
        for (std::size_t start = 0; start < lines.size();) {
            // The last line may lack its newline; find then gives npos, substr takes the rest, and
            // setting start to the size ends the loop.
            const std::size_t end = lines.find('\n', start);
            script += "echo '" + lines.substr(start, end - start) + "' >&2\n";
            start = end == std::string::npos ? lines.size() : end + 1;
        }
        test::writeFile(dir.file("run" + std::to_string(n)), script + then + "exit " + std::to_string(status) + "\n");
    }
    // Runs one whole send and gives back what the user would have read. The fax holds a pointer to
    // the fixture's pages, so a test may change them before it calls this. The default for
    // expected is empty, which asks for no check of the station.
    SendResult send(std::string& said, const std::string& expected = {}) {
        Outgoing fax;
        fax.documents = {"memo.txt"};
        fax.number = "5551234";
        fax.pages = &pages;
        fax.expectedStation = expected;
        // What the line prints is held back until the matching call below takes it; the two must
        // stay paired around the send.
        testing::internal::CaptureStdout();
        const SendResult result = makeFaxLine(settings)->send(fax);
        said = testing::internal::GetCapturedStdout();
        return result;
    }
    // One line for each run, in order, with the arguments joined by spaces. The borders between
    // arguments are lost, so tests search a line for a piece of it.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(test::readFile(dir.file("calls")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(EfaxGtkSend, ABusyNumberIsDialledAgain) {
    run(1, "efax-0.9a: 10:00:01 dialing 5551234\nefax-0.9a: 10:00:02 response \"BUSY\"", 1);
    run(2, "efax-0.9a: 10:00:03 dialing 5551234\nefax-0.9a: 10:00:04 response \"BUSY\"", 1);
    run(3,
        "efax-0.9a: 10:00:05 dialing 5551234\nefax-0.9a: 10:00:07 sent page d1p00001.001\n"
        "efax-0.9a: 10:00:09 sent page d1p00002.001\nefax-0.9a: 10:00:10 finished - success",
        0);
    std::string said;
    const SendResult result = send(said);
    EXPECT_EQ(result.end, SendEnd::Sent) << said;
    EXPECT_EQ(result.pages, 2);
    // Empty because one call took all the pages; the wording about several calls appears when they
    // were split.
    EXPECT_EQ(result.calls, "");
    EXPECT_EQ(result.failedTries, (std::vector<std::string>{"busy", "busy"}));
    // Three tries are the first call and the two busy retries; the text counts from the second on.
    EXPECT_NE(said.find("Try 2 of 3 at "), std::string::npos) << said;
    EXPECT_NE(said.find("Try 3 of 3 at "), std::string::npos) << said;
    const std::vector<std::string> made = calls();
    ASSERT_EQ(made.size(), 3u);
    // A busy call has sent nothing, so each of the three must carry both pages again.
    for (const std::string& call : made) {
        EXPECT_NE(call.find("-d /dev/null -x " + dir.file("locks") + "/LCK..null"), std::string::npos) << call;
        EXPECT_NE(call.find("-t 5551234 d1p00001.001 d1p00002.001"), std::string::npos) << call;
    }
}

// The first run ends with status 3 after page 1 has gone through. The second call uses the one
// retry for failures and must leave out page 1, or the receiver would get it twice.
TEST_F(EfaxGtkSend, ACallThatSentSomePagesIsMadeAgainForTheRest) {
    run(1,
        "efax-0.9a: 10:00:01 dialing 5551234\nefax-0.9a: 10:00:07 sent page d1p00001.001\n"
        "efax-0.9a: 10:00:09 failed page d1p00002.001\nefax-0.9a: 10:00:10 finished - invalid modem response",
        3);
    run(2,
        "efax-0.9a: 10:00:11 dialing 5551234\nefax-0.9a: 10:00:17 sent page d1p00002.001\n"
        "efax-0.9a: 10:00:18 finished - success",
        0);
    std::string said;
    const SendResult result = send(said);
    EXPECT_EQ(result.end, SendEnd::Sent) << said;
    EXPECT_EQ(result.calls, "page 1 on the first call, page 2 on the second");
    const std::vector<std::string> made = calls();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[1].find("-t 5551234 d1p00002.001"), std::string::npos) << made[1];
    EXPECT_EQ(made[1].find("d1p00001.001"), std::string::npos) << made[1];
}

TEST_F(EfaxGtkSend, AFailedCallSaysWhyAndKeepsItsLog) {
    // A failed call that sent nothing is not made again; the last retry used, neither.
    run(1,
        "efax-0.9a: 10:00:01 dialing 5551234\nefax-0.9a: 10:00:16 response \"NO CARRIER\"\n"
        "efax-0.9a: 10:00:16 Error: dial command failed\nefax-0.9a: 10:00:16 failed page d1p00001.001\n"
        "efax-0.9a: 10:00:17 finished - unrecoverable error",
        2);
    std::string said;
    const SendResult result = send(said);
    EXPECT_EQ(result.end, SendEnd::NotSent);
    EXPECT_EQ(result.reason, "NO CARRIER");
    EXPECT_EQ(result.problem, "The fax was not sent.");
    // A retry for failures is set, but it is meant for calls that got some pages through, so it is
    // not used here.
    EXPECT_EQ(calls().size(), 1u);
    ASSERT_FALSE(result.told.empty());
    EXPECT_NE(std::find(result.told.begin(), result.told.end(), "  Error: dial command failed"), result.told.end());
    const std::string& where = result.told.back();
    ASSERT_EQ(where.rfind("efax-0.9a's whole log is in ", 0), 0u) << where;
    // The prefix is 28 characters long. Taking 29 off the length drops it together with the full
    // stop at the end, which leaves the path of the log.
    const std::string log = where.substr(28, where.size() - 29);
    EXPECT_NE(test::readFile(log).find("NO CARRIER"), std::string::npos) << log;
    // From dialing at 10:00:01 to finished at 10:00:17.
    EXPECT_EQ(result.callSeconds, 16);
}

TEST_F(EfaxGtkSend, AnotherStationIsHungUpOnBeforePageOne) {
    // The run would go on to send: the line ends it first.
    run(1,
        "efax-0.9a: 10:00:01 dialing 5551234\nefax-0.9a: 10:00:04 The remote ID is      +1 999 555 0000\n"
        "efax-0.9a: 10:00:04 received DIS - answering capabilities",
        0, "sleep 20\necho 'efax-0.9a: 10:00:30 sent page d1p00001.001' >&2\n");
    std::string said;
    const auto began = std::chrono::steady_clock::now();
    const SendResult result = send(said, "+1 212 555 1234");
    // The script sleeps for 20 seconds after the station's ID. A return within 15 shows that the
    // line ended the run and did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
    EXPECT_EQ(result.end, SendEnd::NotSent) << said;
    EXPECT_TRUE(result.wrongStation);
    EXPECT_EQ(result.station, "+1 999 555 0000");
    EXPECT_NE(said.find("Wrong station: ending the call before the first page..."), std::string::npos) << said;
}

// Missing, of no bytes and of no rows all count as empty, and the row count has to be read in
// either byte order. Content that is no TIFF counts as a page, so that unknown data is kept and
// not thrown away.
TEST_F(Faxin, APageOfNoLinesIsNoPage) {
    EXPECT_TRUE(emptyPage(dir.file("missing")));
    page(dir.file("empty"), "");
    EXPECT_TRUE(emptyPage(dir.file("empty")));
    for (const char* order : {"II", "MM"}) {
        page(dir.file("none"), tiffOfRows(order, 0));
        EXPECT_TRUE(emptyPage(dir.file("none"))) << order;
        page(dir.file("some"), tiffOfRows(order, 2175));
        EXPECT_FALSE(emptyPage(dir.file("some"))) << order;
    }
    page(dir.file("text"), "not a TIFF at all");
    EXPECT_FALSE(emptyPage(dir.file("text")));

    // A call answered, hung up before page 1: no fax.
    page(faxin + "/current/current.001", tiffOfRows("II", 0));
    std::string error;
    EXPECT_EQ(fileCurrent(faxin, std::time(nullptr), "", error), "");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(faxin + "/current"));
}

// R on the line: efax-0.9a answers into faxin/current, the pages become
// a fax of faxin, stored under the name.
class EfaxGtkAnswer : public EfaxGtkSend {
protected:
    std::string faxin = dir.file("faxin");

    void SetUp() override {
        // The base's SetUp has to run first, as it makes the script and the other settings.
        // GoogleTest calls just this override, so without the line none of that would be there.
        EfaxGtkSend::SetUp();
        settings.lineValues["efax-gtk.faxin"] = faxin;
    }
    // Answers one call and stores what came as got.tif. The result is the status of storeReceived:
    // the tests expect 0 for a stored fax and 1 when there is none.
    int receive(std::string& said) {
        testing::internal::CaptureStdout();
        const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
        const int status = storeReceived(*line, {dir.file("got.tif")});
        said = testing::internal::GetCapturedStdout();
        // Long messages are broken with a newline and two spaces, at places that depend on the
        // length of the temporary path. Each break is put back to one space, so that a test can
        // search for a whole sentence.
        for (std::size_t at = 0; (at = said.find("\n  ", at)) != std::string::npos;) said.replace(at, 3, " ");
        return status;
    }
    // The faxin must exist when this is called, since directory_iterator throws on a missing
    // directory. The names are not sorted, which does no harm where one or none is expected.
    std::vector<std::string> faxes() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(faxin)) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(EfaxGtkAnswer, AFaxThatCameIsKeptInFaxinAndStored) {
    test::writeFile(dir.file("page.tif"), tiffOfRows("II", 2175));
    // The script copies the page to a bare current.001, so this works only if the line starts the
    // program inside faxin/current.
    run(1,
        "efax-0.9a: 04:06:57 fax call answered\nefax-0.9a: 04:06:59 The remote ID is      +1 800 555 0001\n"
        "efax-0.9a: 04:07:12 page saved to current.001\nefax-0.9a: 04:07:13 received EOP - done\n"
        "efax-0.9a: 04:07:15 finished - success",
        0, "cp '" + dir.file("page.tif") + "' current.001\n");
    std::string said;
    EXPECT_EQ(receive(said), 0) << said;
    EXPECT_NE(said.find("Stored a fax of 1 page from +1 800 555 0001 in " + dir.file("got.tif") + "."),
              std::string::npos)
        << said;
    EXPECT_EQ(test::readFile(dir.file("got.tif")), tiffOfRows("II", 2175));
    const std::vector<std::string> kept = faxes();
    ASSERT_EQ(kept.size(), 1u);
    const std::string& id = kept[0];
    // Four digits for the year and two each for month, day, hour, minute and second make 14.
    EXPECT_EQ(id.size(), 14u);
    // The page stands in the faxin as well as in got.tif: storing a fax leaves the received one
    // where it is.
    EXPECT_EQ(test::readFile(faxin + "/" + id + "/" + id + ".001"), tiffOfRows("II", 2175));
    EXPECT_NE(test::readFile(faxin + "/" + id + "/" + kAnswerLog).find("finished - success"), std::string::npos);
    ASSERT_EQ(calls().size(), 1u);
    // No rings are set, so the modem answers at the first one.
    EXPECT_NE(calls()[0].find("-rcurrent -jS0=1 -w"), std::string::npos) << calls()[0];
    // Stored once: the next R would answer again, not store it twice.
    StoredFaxes record(storedFaxesPath());
    std::string error;
    ASSERT_TRUE(record.load(error)) << error;
    EXPECT_TRUE(record.contains("efax-gtk", id));
}

// The modem answered and left a TIFF of no rows. The user is told that no fax came and where the
// log is, and neither the faxin nor the target gets a file.
TEST_F(EfaxGtkAnswer, ACallWithoutAPageIsNoFax) {
    test::writeFile(dir.file("page.tif"), tiffOfRows("II", 0));
    run(1,
        "efax-0.9a: 04:46:30 fax call answered\nefax-0.9a: 04:46:31 Error: wrong response after waiting\n"
        "efax-0.9a: 04:46:31 finished - invalid modem response",
        3, "cp '" + dir.file("page.tif") + "' current.001\n");
    std::string said;
    EXPECT_EQ(receive(said), 1);
    EXPECT_NE(said.find("No fax received for " + dir.file("got.tif") + "."), std::string::npos) << said;
    EXPECT_NE(said.find("efax-0.9a's whole log is in "), std::string::npos) << said;
    EXPECT_TRUE(faxes().empty());
    EXPECT_FALSE(fs::exists(dir.file("got.tif")));
}

TEST_F(EfaxGtkAnswer, AReceiveUnderWayIsLeftAlone) {
    // efax-gtk's standby, or a fax coming in now: nothing is answered.
    for (const bool coming : {false, true}) {
        fs::create_directories(faxin + "/current");
        if (coming) test::writeFile(faxin + "/current/current.001", tiffOfRows("II", 100));
        std::string said;
        EXPECT_EQ(receive(said), 1);
        EXPECT_NE(said.find("A fax is received into " + faxin + "/current"), std::string::npos) << said;
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(fs::exists(faxin + "/current"));
    }
}

TEST(EfaxGtkFaxin, TheIdAsTheTimeItCame) {
    // The seconds are dropped. A short ID gets the century 20 in front of its year, and a name
    // that is no ID comes back unchanged.
    EXPECT_EQ(receivedTime("20270105035333"), "2027-01-05 03:53");
    EXPECT_EQ(receivedTime("050105035333"), "2005-01-05 03:53");
    EXPECT_EQ(receivedTime("notes"), "notes");
}

}  // namespace
}  // namespace vestral::fax
