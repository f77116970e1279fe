// The dial string and the fax command lines as composed and as the shell
// runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "storage/dial_string.hpp"
#include "handover/shell_line.hpp"
#include "storage/fixed_text.hpp"

using namespace vestral;

namespace {

// The fields are taken as given, so callers pad them: three characters for the area code, ten for
// each prefix. The name is blank because the dial string does not use it.
LocationEntry location(std::string area, std::string local, std::string longDistance) {
    LocationEntry l;
    l.locationName = std::string(25, ' ');
    l.areaCode = area;
    l.localPrefix = local;
    l.longPrefix = longDistance;
    return l;
}

FaxEntry entry(std::string area, std::string phone) {
    FaxEntry e;
    e.areaCode = area;
    e.faxPhone = phone;
    return e;
}

const std::string kPhone = "5551234" + std::string(13, ' ');  // seven digits, padded to 20
const LocationEntry kTrenton = location("609", "9         ", "91        ");

// What /bin/sh makes of a line: its output when it runs `printf`.
std::string shellOutput(const std::string& line) {
    // popen hands the line to /bin/sh and returns its standard output only; error messages do not
    // show up in the result.
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    std::string out;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    // The exit status is not looked at, so a failing command shows up only as output that differs
    // from the expected text.
    return out;
}

}  // namespace

// Equal area codes give local prefix + phone; different ones give long prefix + area code + phone.
// Only the prefixes lose their trailing blanks.
TEST(DialStringTest, PrefixesAreTrimmedAndTheEntryFieldsKeptAsStored) {
    struct Case {
        const char* what;
        LocationEntry location;
        FaxEntry entry;
        std::string dial;
    };
    // From 609 to 212 the prefix "91        " shrinks to "91", then "212" and the 20 phone
    // characters follow, 25 in all. Codes are compared as stored, blanks and case included, so "ab
    // " and "AB " are different places.
    const Case cases[] = {
        {"long distance", kTrenton, entry("212", kPhone), "91212" + kPhone},
        {"local", kTrenton, entry("609", kPhone), "9" + kPhone},
        {"blank local prefix, equal codes", location("609", std::string(10, ' '), "91        "), entry("609", kPhone),
         kPhone},
        {"blank long prefix", location("609", "9         ", std::string(10, ' ')), entry("212", kPhone),
         "212" + kPhone},
        {"short area code keeps its blank", kTrenton, entry("21 ", kPhone), "9121 " + kPhone},
        {"two blank area codes are equal", location("   ", "8         ", "81        "), entry("   ", kPhone),
         "8" + kPhone},
        {"blank entry code against a set one", kTrenton, entry("   ", kPhone), "91   " + kPhone},
        {"case counts", location("ab ", "8         ", "81        "), entry("AB ", kPhone), "81AB " + kPhone},
        {"inner blanks of a prefix stay", location("609", "9 W       ", "1 800     "), entry("212", kPhone),
         "1 800212" + kPhone},
        {"blank phone number", kTrenton, entry("609", std::string(20, ' ')), "9" + std::string(20, ' ')},
    };
    for (const Case& c : cases) EXPECT_EQ(buildDialString(c.location, c.entry), c.dial) << c.what;
}

// The numbers of an imported address book as the book stores them, dialled
// from an office (212, outside line 9, long distance 91) and from a home
// line in the number's own area code (no outside line, long distance 1).
// An international number keeps its "+" here; FAX dials the access code.
TEST(DialStringTest, EachKindOfNumberFromTheOfficeAndFromItsOwnArea) {
    const LocationEntry office = location("212", "9         ", "91        ");
    // The blank local prefix trims to nothing, so a number in the home's own area is dialled as
    // the phone field alone.
    const auto home = [](std::string area) { return location(std::move(area), std::string(10, ' '), "1         "); };
    // Pads to the 20 characters of the phone field; the expected strings carry the same blanks
    // because the dial string keeps them.
    const auto phone = [](std::string digits) { return fitField(digits, 20); };
    struct Case {
        // Only a label for failures. Nothing here parses it; the stored entry next to it is what
        // gets dialled.
        const char* written;
        FaxEntry stored;
        std::string fromOffice;
        LocationEntry own;
        std::string fromOwn;
    };
    // The office reaches 609 with "91609" and its own 212 with "9". A number with "+" takes the
    // local prefix and no area code, whatever the codes are: by the plain rule a blank code
    // against 212 would have given "91   " in front.
    const Case cases[] = {
        {"(212) 555-0100", entry("212", phone("5550100")), "9" + phone("5550100"), home("212"), phone("5550100")},
        {"(609) 555-0177", entry("609", phone("5550177")), "91609" + phone("5550177"), home("609"), phone("5550177")},
        // A toll-free code belongs to no place: from a home in 609.
        {"1-800-555-0199", entry("800", phone("5550199")), "91800" + phone("5550199"), home("609"),
         "1800" + phone("5550199")},
        {"555-0123 (imported at the office)", entry("212", phone("5550123")), "9" + phone("5550123"), home("212"),
         phone("5550123")},
        {"+44 20 7946 0958", entry("   ", phone("+44 20 7946 0958")), "9" + phone("+44 20 7946 0958"), home("   "),
         phone("+44 20 7946 0958")},
        {"00-1-212-555-7777", entry("212", phone("5557777")), "9" + phone("5557777"), home("212"), phone("5557777")},
        // Typed with an area code as well: "+" decides, the code is not dialled.
        {"+44 20 7946 0958 typed in 212", entry("212", phone("+44 20 7946 0958")), "9" + phone("+44 20 7946 0958"),
         home("212"), phone("+44 20 7946 0958")},
        {"  +33 1 23 45 67 89 typed after blanks", entry("   ", phone("  +33 1 23 45 67 89")),
         "9" + phone("  +33 1 23 45 67 89"), home("609"), phone("  +33 1 23 45 67 89")},
    };
    for (const Case& c : cases) {
        // The same stored entry is dialled from two places, which shows that the result depends on
        // the location and that the entry needs no rewriting.
        EXPECT_EQ(buildDialString(office, c.stored), c.fromOffice) << c.written;
        EXPECT_EQ(buildDialString(c.own, c.stored), c.fromOwn) << c.written;
    }
}

TEST(DialStringTest, OnlyAPlusFirstMakesANumberInternational) {
    // Blanks and an opening bracket may stand before the "+". A digit may not, so "00 44" and a
    // "+" at the end both stay ordinary numbers.
    EXPECT_TRUE(isInternationalNumber(entry("   ", fitField("+44 20 7946 0958", 20))));
    EXPECT_TRUE(isInternationalNumber(entry("212", fitField(" +1 212 555 7777", 20))));
    EXPECT_TRUE(isInternationalNumber(entry("   ", fitField("(+44) 20 7946 0958", 20))));
    // The bracket is kept in the dialled text; it is skipped only when looking for the "+".
    EXPECT_EQ(buildDialString(kTrenton, entry("   ", fitField("(+44) 20 7946 0958", 20))),
              "9" + fitField("(+44) 20 7946 0958", 20));
    EXPECT_FALSE(isInternationalNumber(entry("   ", fitField("00 44 20 7946 0958", 20))));
    EXPECT_FALSE(isInternationalNumber(entry("212", fitField("555-0100 +", 20))));
    EXPECT_FALSE(isInternationalNumber(entry("212", std::string(20, ' '))));
    // Kept as it was for a number with a "+" further on: FAX refuses that one.
    EXPECT_EQ(buildDialString(kTrenton, entry("212", fitField("555+0100", 20))), "91212" + fitField("555+0100", 20));
}

TEST(ShellLineTest, TheSendExampleWithADirectoryPaddedWithBlanks) {
    const std::string dir = "C:\\FAXES   ";
    // The directory loses its trailing blanks and gains one "/". The names stay outside the
    // quotes, so the shell sees MEMO1 and REPORT2 as separate words, while the quotes keep the 13
    // blanks of the number inside one word.
    const CommandLine far = sendCommandLine(dir, "MEMO1 REPORT2", buildDialString(kTrenton, entry("212", kPhone)));
    EXPECT_EQ(far.text, "FAX SEND C:\\FAXES/MEMO1 REPORT2 TO 912125551234" + std::string(13, ' '));
    EXPECT_EQ(far.shellText, "FAX SEND 'C:\\FAXES/'MEMO1 REPORT2 TO '912125551234" + std::string(13, ' ') + "'");
    const CommandLine near = sendCommandLine(dir, "MEMO1 REPORT2", buildDialString(kTrenton, entry("609", kPhone)));
    EXPECT_EQ(near.text, "FAX SEND C:\\FAXES/MEMO1 REPORT2 TO 95551234" + std::string(13, ' '));
    // "FAX SEND " is 9, the directory with its slash 9, the names 13, " TO " 4, and the number 21
    // (the prefix 9 and 20 phone characters): 56 together.
    EXPECT_EQ(near.text.size(), 9u + 9u + 13u + 4u + 21u);
}

TEST(ShellLineTest, ReceiveViewAndSendForEachKindOfDirectoryAndName) {
    struct Case {
        const char* what;
        std::string dir, names, receive, receiveShell, view, send, sendShell;
    };
    const std::string dial = "9" + kPhone;
    const std::string quotedDial = "'" + dial + "'";
    // The separator depends on whether the directory is empty before trimming. "" gives no slash
    // and no quotes, while three blanks trim to nothing and still give "/". A directory that
    // already ends in "/" gets a second one.
    const Case cases[] = {
        {"empty directory", "", "MEMO1 REPORT2", "FAX RECEIVE MEMO1 REPORT2", "FAX RECEIVE MEMO1 REPORT2",
         "FAX VIEW MEMO1 REPORT2", "FAX SEND MEMO1 REPORT2 TO " + dial, "FAX SEND MEMO1 REPORT2 TO " + quotedDial},
        {"directory ending in a separator", "/var/fax/", "IN1", "FAX RECEIVE /var/fax//IN1",
         "FAX RECEIVE '/var/fax//'IN1", "FAX VIEW /var/fax//IN1", "FAX SEND /var/fax//IN1 TO " + dial,
         "FAX SEND '/var/fax//'IN1 TO " + quotedDial},
        {"empty names", "faxes  ", "", "FAX RECEIVE faxes/", "FAX RECEIVE 'faxes/'", "FAX VIEW faxes/",
         "FAX SEND faxes/ TO " + dial, "FAX SEND 'faxes/' TO " + quotedDial},
        {"empty names, empty directory", "", "", "FAX RECEIVE ", "FAX RECEIVE ", "FAX VIEW ", "FAX SEND  TO " + dial,
         "FAX SEND  TO " + quotedDial},
        {"a directory of blanks is not empty", "   ", "A", "FAX RECEIVE /A", "FAX RECEIVE '/'A", "FAX VIEW /A",
         "FAX SEND /A TO " + dial, "FAX SEND '/'A TO " + quotedDial},
        {"typed names stay shell text", "d", "*.TIF $X", "FAX RECEIVE d/*.TIF $X", "FAX RECEIVE 'd/'*.TIF $X",
         "FAX VIEW d/*.TIF $X", "FAX SEND d/*.TIF $X TO " + dial, "FAX SEND 'd/'*.TIF $X TO " + quotedDial},
    };
    for (const Case& c : cases) {
        const CommandLine receive = receiveCommandLine(c.dir, c.names);
        EXPECT_EQ(receive.text, c.receive) << c.what;
        EXPECT_EQ(receive.shellText, c.receiveShell) << c.what;
        // Only the plain text of the view line is compared; the quoted form is covered by the
        // receive and send rows.
        EXPECT_EQ(viewCommandLine(c.dir, c.names).text, c.view) << c.what;
        const CommandLine send = sendCommandLine(c.dir, c.names, dial);
        EXPECT_EQ(send.text, c.send) << c.what;
        EXPECT_EQ(send.shellText, c.sendShell) << c.what;
    }
}

TEST(ShellLineTest, DataFromFilesReachesTheShellAsOneLiteralWord) {
    // Each holds something the shell would otherwise act on: quotes, separators, substitutions,
    // wildcards, a newline or runs of blanks.
    const std::string samples[] = {
        "it's",  "a;b",     "; touch pwned", "(555) 123-4567",
        "$(id)", "`id`",    "a\\b",          "two  blanks  ",
        "\"q\"", "''",      "a\nb",          "*",
        "~",     "x|y&z>w",
    };
    for (const std::string& data : samples) {
        // printf repeats its format for each argument, so data that fell apart into two words
        // would print two pairs of brackets. The brackets also make blanks at either end count.
        EXPECT_EQ(shellOutput("printf '[%s]' " + shellQuote(data)), "[" + data + "]") << data;
    }
    // The composed text keeps the data as it was; only the shell text quotes it.
    const CommandLine line = sendCommandLine("it's dir ", "M", "91; touch pwned");
    EXPECT_EQ(line.text, "FAX SEND it's dir/M TO 91; touch pwned");
    // A quote inside single quotes is written by closing them, adding an escaped quote and opening
    // them again, so it's becomes 'it'\''s'.
    EXPECT_EQ(line.shellText, "FAX SEND 'it'\\''s dir/'M TO '91; touch pwned'");
    // substr(4) drops "FAX ", and set makes the remaining words the shell's parameters instead of
    // running a program. Printing "$@" then shows each in its own brackets: the directory and M
    // joined as one word, the number as another.
    EXPECT_EQ(shellOutput("set -- " + line.shellText.substr(4) + "; printf '[%s]' \"$@\""),
              "[SEND][it's dir/M][TO][91; touch pwned]");
}

TEST(ShellLineTest, AZeroByteCannotCutTheShellLineShort) {
    // The literal is in two pieces because "\034" would be read as one octal escape. The length 5
    // is needed since a plain C string would end at the zero byte.
    const std::string data(
        "12\0"
        "34",
        5);
    // The zero byte is left out and both sides are kept. Passed on as a C string, the line would
    // otherwise end after 12, without its closing quote.
    EXPECT_EQ(shellQuote(data), "'1234'");
}
