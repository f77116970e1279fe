/*
 * Checks the helpers that turn a user's settings into words for the efax script, and those that
 * read efax's printed output back into results. On the way in, numbers, devices, options and
 * identity fields become NAME=value words or are refused with a problem text. On the way out,
 * success, page signals, retries, reasons and call times are picked from log text. Most tests
 * compare literal strings, so the exact wording is pinned too. A few touch the system: the device
 * check, the page listing, and one that runs sh over the words. Tests share no state.
 */
#include "fax/lines/efax_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "fax/base/children.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

// Letters come off the front only: W9W5551234 gives 9W5551234, its second W kept. A leading P is
// not lost but becomes DIALPREFIX=P, while a leading W leaves no setting behind.
TEST(EfaxNumber, NeverBeginsWithALetter) {
    struct Case {
        std::string cleaned;
        std::string number;
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {"18005551234", "18005551234", {}},        {"W9W5551234", "9W5551234", {}},
        {"P5551234", "5551234", {"DIALPREFIX=P"}}, {"WP9,5551234", "9,5551234", {"DIALPREFIX=P"}},
        {"*70,5551234", "*70,5551234", {}},        {"+18005551234", "+18005551234", {}},
    };
    for (const Case& c : cases) {
        const EfaxNumber n = efaxNumber(c.cleaned);
        EXPECT_EQ(n.number, c.number);
        EXPECT_EQ(n.settings, c.settings);
        // ASSERT, because an empty number would pass the check below: its first character reads as
        // the terminating null, which is no letter.
        ASSERT_FALSE(n.number.empty());
        // The cast matters where char is signed: isalpha is undefined for negative values other
        // than EOF.
        EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(n.number[0]))) << c.cleaned;
    }
}

TEST(EfaxDevice, NamesUnderDevAndPathsElsewhere) {
    EXPECT_EQ(efaxDeviceSetting("ttyS0"), "ttyS0");
    EXPECT_EQ(efaxDeviceSetting("/dev/ttyUSB0"), "ttyUSB0");
    // The result reads as relative to /dev. /dev/../../tmp/lab/ttyA still resolves to
    // /tmp/lab/ttyA, since the parent of the root directory is the root itself.
    EXPECT_EQ(efaxDeviceSetting("/tmp/lab/ttyA"), "../../tmp/lab/ttyA");
    // The script evaluates DEV=...: nothing a shell would act on.
    for (const char* bad : {"", "ttyS0; rm -rf ~", "tty S0", "$(reboot)", "tty`x`"}) {
        // The empty string is the refusal. A bad name is turned down whole, not trimmed or quoted
        // into shape.
        EXPECT_EQ(efaxDeviceSetting(bad), "") << bad;
    }
}

TEST(EfaxOutput, SuccessIsTheLastReturningZero) {
    EXPECT_TRUE(efaxSucceeded("efax: 10:14 done, returning 0 (success)\n"));
    EXPECT_FALSE(efaxSucceeded("efax: 10:14 failed, returning 4 (no response from modem)\n"));
    // The first call's 0 does not count once a later line returns 1.
    EXPECT_FALSE(efaxSucceeded("efax: done, returning 0 (success)\nefax: failed, returning 1 (busy)\n"));
    // Output without any "returning" is a failure, so a run that stopped early is not taken for a
    // sent fax.
    EXPECT_FALSE(efaxSucceeded("There were errors (see 555.efax.log).\n"));
}

// The last of MPS, EOM and EOP heard decides. MPS and EOM both mean that more was to come, and EOP
// that the sender was finished, so only EOP shows the fax to be whole.
TEST(EfaxOutput, WhatTheSenderSaidAfterItsLastPage) {
    // efax receiving, as it printed a call whose sender vanished after page 1.
    const std::string cut =
        "efax: 31:33 sent CFR - channel OK\n"
        "efax: 31:44 received 2311 lines, 0 errors\n"
        "efax: 31:44 received -> in.001\n"
        "efax: 31:45 received MPS - not done\n"
        "efax: 31:45 sent MCF - page OK\n"
        "efax: 31:45 Error: fax device write: Input/output error\n";
    // The MCF and the write error after the MPS do not change the answer: page 2 was announced and
    // did not arrive.
    EXPECT_EQ(lastPageSequel(cut), PageSequel::More);
    EXPECT_EQ(lastPageSequel(cut + "efax: 31:50 received EOP - end of procedure\n"), PageSequel::End);
    EXPECT_EQ(lastPageSequel("efax: received EOM - end of message\n"), PageSequel::More);
    EXPECT_EQ(lastPageSequel("efax: received EOP - end\nefax: received MPS - not done\n"), PageSequel::More);
    // Nothing after the page: it was cut in the middle, or efax said less.
    EXPECT_EQ(lastPageSequel("efax: 31:44 received 2311 lines, 0 errors\nefax: received -> in.001\n"),
              PageSequel::Unheard);
    EXPECT_EQ(lastPageSequel(""), PageSequel::Unheard);
}

TEST(EfaxOutput, TheCallingStationAsItGaveItself) {
    // The blanks that pad the ID are trimmed, those between its digits are kept, and the line
    // after it does not run into it.
    EXPECT_EQ(remoteStation("efax: 31:30 received TSI - caller ID\nefax: 31:30 remote ID ->      +1 212 555 0102\n"
                            "efax: 31:31 received DCS - session format\n"),
              "+1 212 555 0102");
    // An ID of nothing but blanks and a carriage return gives the same empty string as output with
    // no ID line.
    EXPECT_EQ(remoteStation("efax: remote ID -> \r\n"), "");
    EXPECT_EQ(remoteStation("efax: 31:28 fax call answered\n"), "");
}

TEST(EfaxDevice, OnlyACharacterDeviceIsAModem) {
    test::TempDir dir;
    test::writeFile(dir.file("notes.txt"), "my document\n");
    // /dev/null is a character device that needs no modem. The check has to follow the link to it,
    // not judge the link itself.
    std::filesystem::create_symlink("/dev/null", dir.file("ttyLAB"));
    struct Case {
        std::string device;
        std::string problem;
    };
    // An empty problem accepts the device, and a bare name such as null is looked up under /dev.
    // The last case gets the complaint about its name, not "does not exist", so the spelling is
    // judged before the file.
    const Case cases[] = {
        {"/dev/null", ""},
        {"null", ""},
        // A soft modem's device is a link to its pseudo-terminal.
        {dir.file("ttyLAB"), ""},
        {dir.file("notes.txt"), "is not a character device (a modem is one)"},
        {dir.path().string(), "is not a character device (a modem is one)"},
        {dir.file("ttyNONE"), "does not exist"},
        {"ttyS0; reboot", "is not a device name"},
    };
    for (const Case& c : cases) EXPECT_EQ(efaxDeviceProblem(c.device), c.problem) << c.device;
}

// A word passes when its name is a known setting and its value is inert. LOCK= with an empty value
// is fine, but CLASSINIT without the equals sign is not. Blanks need double quotes around the
// value, and those quotes must close. A backslash passes before Q, yet not before a quote, where
// it would change where the value ends.
TEST(EfaxOptions, OnlyDocumentedDataSettingsWithInertValues) {
    struct Case {
        std::string word;
        bool ok;
    };
    const Case cases[] = {
        {"LOCK=", true},
        {"CLASSINIT=-o1", true},
        {"FROM=\"+1 800 555 0001\"", true},
        {"NAME=\"ACME Sales, Dept. 7\"", true},
        {"RXINIT=\"-jS0=2 -w\"", true},
        {"INIT=\"-iZ -i&FE0&D2S7=120 -i&C0\"", true},
        {"FCINIT=\"-j\\Q4\"", true},
        {"PAGE=a4", true},
        {"X=$(touch /tmp/owned)", false},
        {"NOTIFY=mail", false},
        {"GS=/tmp/evil", false},
        {"FROM=`id`", false},
        {"FROM=\"$HOME\"", false},
        {"FROM=\"a;b\"", false},
        {"FROM=\"open", false},
        {"NAME=two words", false},
        {"lock=", false},
        {"=x", false},
        {"CLASSINIT", false},
        {"INIT=\"-i\\\"\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(efaxOptionProblem(c.word).empty(), c.ok) << c.word;
    // The name is judged before the value: X is refused as unknown although its value also holds a
    // '$'. FROM is a known name, so there the '$' gets the blame.
    EXPECT_EQ(efaxOptionProblem("X=$(touch /tmp/owned)"),
              "is not an efax setting FAX passes on (FAX --help lists them)");
    EXPECT_EQ(efaxOptionProblem("FROM=$(id)"), "holds '$', which the efax script would act on");
}

// The script's own loop over its words: `eval $1` for each NAME=value.
constexpr const char* kScriptLoop =
    "while : ; do case $# in 0) break ;; esac; "
    "case \"$1\" in [A-Z]*=*) eval $1 ; shift ;; *) break ;; esac; done; wait; ";

// The script's eval parses each word a second time. Raw, VERB=x&prog would become an assignment in
// the background followed by a run of prog. assignmentWord drops the enclosing double quotes and
// puts the value in single quotes, so that second parse sees plain text.
TEST(EfaxOptions, EachWordReachesTheScriptAsAnAssignmentOnly) {
    EXPECT_EQ(assignmentWord("VERB=x&anything"), "VERB='x&anything'");
    EXPECT_EQ(assignmentWord("INIT=\"-iZ -i&FE0&D2\""), "INIT='-iZ -i&FE0&D2'");
    EXPECT_EQ(assignmentWord("LOCK="), "LOCK=''");
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again.
    EXPECT_EQ(assignmentWord("NAME=\"O'Brien\""), "NAME='O'\\''Brien'");

    test::TempDir dir;
    // run.sh creates this file, so its existence tells whether the eval ran the program.
    const std::string marker = dir.file("ran");
    test::writeFile(dir.file("run.sh"), "#!/bin/sh\ntouch " + marker + "\n");
    ::chmod(dir.file("run.sh").c_str(), 0755);
    // Words the option check lets through, one that would run a program
    // under a bare eval among them.
    const std::vector<std::string> words = {"VERB=x&" + dir.file("run.sh"), "INIT=\"-iZ -i&F\"", "NAME=\"O'Brien\""};
    // With sh -c, the argument after the script becomes $0. "fax" fills that place so that the
    // first assignment word is $1, where the loop looks.
    std::vector<std::string> argv = {
        "sh", "-c", std::string(kScriptLoop) + "printf '%s|%s|%s' \"$VERB\" \"$INIT\" \"$NAME\"", "fax"};
    for (const std::string& word : words) argv.push_back(assignmentWord(word));
    const ProcessResult r = runCaptured(argv);
    EXPECT_EQ(r.output, "x&" + dir.file("run.sh") + "|-iZ -i&F|O'Brien");
    // The loop ends with wait, so a program started in the background would have finished and left
    // its marker by now.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(EfaxTries, TheScriptsRetriesAndWhichPagesWentOnWhichCall) {
    EXPECT_EQ(retryDelay("Will try again in 300 seconds"), 300);
    EXPECT_EQ(retryDelay("Will try again in 1 seconds"), 1);
    EXPECT_FALSE(retryDelay("Will try again in soon"));
    EXPECT_FALSE(retryDelay("Busy..."));
    // Only the "sent ->" files are listed, in the order of the log; d1p00002.001 failed and is
    // left out.
    EXPECT_EQ(sentPages("efax: 53:10 sent -> d1p00001.001\nefax: failed -> d1p00002.001\nefax: sent -> x.002\n"),
              (std::vector<std::string>{"d1p00001.001", "x.002"}));
    // The "efax:" and the stamp come off, whether the stamp has two parts or three. Text without
    // them comes back unchanged.
    EXPECT_EQ(reasonWords("efax: 53:40 no response from remote"), "no response from remote");
    EXPECT_EQ(reasonWords("efax: 16:53:40 NO DIALTONE"), "NO DIALTONE");
    EXPECT_EQ(reasonWords("busy"), "busy");
    struct Case {
        // The call each page went on, in page order and counted from 1.
        std::vector<int> calls;
        std::string words;
    };
    const Case cases[] = {
        {{1, 1, 1}, ""},
        {{1, 2, 2}, "page 1 on the first call, pages 2-3 on the second"},
        {{1, 1, 2, 3}, "pages 1-2 on the first call, page 3 on the second, page 4 on the third"},
        {{2}, ""},
    };
    // {1, 2, 2} puts page 1 on call 1 and pages 2 and 3 on call 2. Words are made only when the
    // pages were split between calls, so {2} gives none although its page went on the second.
    for (const Case& c : cases) EXPECT_EQ(callsOfPages(c.calls), c.words);
}

TEST(EfaxIdentity, FieldsBecomeTheScriptsSettings) {
    FaxSettings settings;
    // Fields left empty give no words at all, rather than words with empty values.
    EXPECT_TRUE(efaxIdentitySettings(settings).empty());
    settings.stationNumber = "+1 212 555 0100";
    settings.stationName = "ACME Sales";
    const char* classes[][2] = {{"1", "CLASSINIT=-o1"}, {"2", "CLASSINIT="}, {"2.0", "CLASSINIT=-o0"}};
    for (const auto& [modemClass, word] : classes) {
        // Only the class changes from pass to pass. Class 2 still yields a word, CLASSINIT= with
        // an empty value, unlike a class that is not set.
        settings.lineValues["efax.class"] = modemClass;
        EXPECT_EQ(efaxIdentitySettings(settings),
                  (std::vector<std::string>{"FROM=\"+1 212 555 0100\"", "NAME=\"ACME Sales\"", word}));
        // What the fields make passes the check the script's words get.
        for (const std::string& w : efaxIdentitySettings(settings)) EXPECT_EQ(efaxOptionProblem(w), "") << w;
    }
    EXPECT_EQ(efaxIdentityProblem("number", "+1 (212) 555"),
              "The station number is digits, blanks and +, such as +1 212 555 0100.");
    EXPECT_EQ(efaxIdentityProblem("name", "\"quoted\""), "The station name holds '\"'.");
    EXPECT_EQ(efaxIdentityProblem("class", "2.1"), "The modem class is 1, 2 or 2.0 (or empty).");
    // Empty is allowed and means not set.
    EXPECT_EQ(efaxIdentityProblem("class", ""), "");
}

TEST(EfaxLog, TheReasonNotTheModemSetUp) {
    const std::string log =
        "efax: 21:12:01 efax v 0.9a-001114 Copyright 1999 Ed Casas\n"
        "efax: 21:12:01 opened ../../tmp/lab/ttyEFA\n"
        "efax: 21:12:02 using Class 1 modem\n"
        "efax: 21:12:02 command \"ATQ0V1\" -> OK\n"
        "efax: 21:12:03 dialing T5550002\n"
        "efax: 21:12:33 received NO CARRIER\n"
        "efax: 21:12:33 Error: call failed: NO CARRIER\n"
        "efax: 21:12:34 failed, returning 3 (no carrier)\n";
    EXPECT_EQ(efaxReasonLines(log), (std::vector<std::string>{"efax: 21:12:33 received NO CARRIER",
                                                              "efax: 21:12:33 Error: call failed: NO CARRIER",
                                                              "efax: 21:12:34 failed, returning 3 (no carrier)"}));
    EXPECT_TRUE(efaxReasonLines("efax: done, returning 0 (success)\n").empty());
    std::string many;
    for (int i = 0; i < 10; ++i) many += "line " + std::to_string(i) + " BUSY\n";
    EXPECT_EQ(efaxReasonLines(many, 2), (std::vector<std::string>{"line 8 BUSY", "line 9 BUSY"}));
}

// The journal's reason for a failed call: the modem's own result, not the
// script's lines about its files.
TEST(EfaxLog, TheModemsResultIsTheReason) {
    // An empty result means that the line holds no word from the modem. Both spellings of the
    // missing dial tone come out as NO DIALTONE.
    const struct {
        const char* line;
        const char* result;
    } cases[] = {
        {"efax: 24:34 Error: call failed: NO ANSWER", "NO ANSWER"},
        {"efax: 24:34 received NO DIALTONE", "NO DIALTONE"},
        {"efax: 24:34 received NO DIAL TONE", "NO DIALTONE"},
        {"efax: 21:12:33 received NO CARRIER", "NO CARRIER"},
        {"efax: 21:12:33 received BUSY", "BUSY"},
        {"efax: 24:34 failed -> d1p00001.001", ""},
        {"efax: 21:12:02 using Class 1 modem", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(modemResult(c.line), c.result) << c.line;
}

// A local time of 22 December 2026, for the hour efax's stamps leave out.
std::time_t localAt(int hour, int minute, int second) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 is 2026 and 11 is December.
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 22;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 makes mktime work out whether daylight saving applies; the 0 from the initializer would
    // claim that it does not.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The journal's time of a send is the call's, from efax's own stamps, not
// the script's waits before its last try.
TEST(EfaxLog, TheCallsOwnBeginAndSeconds) {
    const struct {
        const char* what;
        std::string output;
        // When the output is read. It supplies the hour that a stamp such as 55:02 lacks.
        std::time_t now;
        // The stamp of the last dialing line, not of the line that opened the device.
        std::time_t began;
        // From that dialing line to the closing "returning" line: 55:02 to 56:12 is 70.
        long seconds;
    } cases[] = {
        {"one dial",
         "efax: 55:00 opened /dev/ttyS0\nefax: 55:02 dialing T5551234\nefax: 55:20 remote ID -> 5551234\n"
         "efax: 56:10 sent -> d1p00001.001\nefax: 56:12 done, returning 0 (success)\n",
         localAt(10, 56, 13), localAt(10, 55, 2), 70},
        {"a retry after BUSY, the script waiting between",
         "efax: 40:01 dialing T5551234\nefax: 40:05 response \"BUSY\"\nefax: 40:05 Error: dial command failed\n"
         "efax: 40:06 done, returning 1 (busy)\nBusy...\nWill retry in 5 minutes\n"
         "efax: 45:07 dialing T5551234\nefax: 46:00 sent -> d1p00001.001\n"
         "efax: 46:02 done, returning 0 (success)\n",
         localAt(10, 46, 3), localAt(10, 45, 7), 55},
        {"a call across the hour", "efax: 59:40 dialing T5551234\nefax: 00:50 done, returning 0 (success)\n",
         localAt(11, 0, 51), localAt(10, 59, 40), 70},
        {"read in the next hour", "efax: 58:00 dialing T5551234\nefax: 59:30 done, returning 0 (success)\n",
         localAt(11, 0, 2), localAt(10, 58, 0), 90},
        {"hours in the stamps", "efax: 21:12:03 dialing T5550002\nefax: 21:12:34 failed, returning 3 (no carrier)\n",
         localAt(21, 12, 35), localAt(21, 12, 3), 31},
    };
    for (const auto& c : cases) {
        // The hour is found by going back from now. Read at 11:00:02, an end stamped 59:30 must
        // lie in the hour before, so the call began at 10:58:00. From 59:40 to 00:50 the minutes
        // wrap, and the length is 70 seconds, not a negative number.
        const std::optional<EfaxCall> call = efaxCallTime(c.output, c.now);
        ASSERT_TRUE(call.has_value()) << c.what;
        EXPECT_EQ(call->began, c.began) << c.what;
        EXPECT_EQ(call->seconds, c.seconds) << c.what;
    }
    // No call without both its lines: the caller's own clock then counts.
    EXPECT_FALSE(efaxCallTime("efax: 55:02 dialing T5551234\n", localAt(10, 56, 0)).has_value());
    EXPECT_FALSE(efaxCallTime("efax: 55:02 done, returning 0\n", localAt(10, 56, 0)).has_value());
    // Both lines are there, but without efax's prefix and stamp they give no time.
    EXPECT_FALSE(efaxCallTime("dialing T5551234\ndone, returning 0\n", localAt(10, 56, 0)).has_value());
}

// A page is a name with a three-digit suffix, so the .0001 file, the log and notes.txt are passed
// over.
TEST(EfaxReceived, PagesGroupedByCallOldestFirst) {
    test::TempDir dir;
    for (const char* name : {"fax-20261222-101500.001", "fax-20261222-101500.002", "fax-20261221-090000.001",
                             "fax-20261222-101500.efax.log", "notes.txt", "fax-20261223-080000.0001"}) {
        test::writeFile(dir.file(name), "x");
    }
    const std::vector<EfaxReceived> faxes = listEfaxReceived(dir.path().string());
    // ASSERT, because the elements are indexed below.
    ASSERT_EQ(faxes.size(), 2u);
    // This file was written after the two of the 22nd, so the order comes from the date in the
    // name, not from the file's own time.
    EXPECT_EQ(faxes[0].base, "fax-20261221-090000");
    EXPECT_EQ(faxes[0].pages.size(), 1u);
    EXPECT_EQ(faxes[1].base, "fax-20261222-101500");
    EXPECT_EQ(faxes[1].pages,
              (std::vector<std::string>{dir.file("fax-20261222-101500.001"), dir.file("fax-20261222-101500.002")}));
}

}  // namespace
}  // namespace vestral::fax
