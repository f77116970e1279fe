/*
 * Checks how fax.conf becomes settings and how settings become fax.conf again, along with the
 * paths, word lists and limits derived from them. Reading gives back the settings together with a
 * list of problems, and a separate text, unusable, for a mistake that rules the file out as a
 * whole. The known lines are passed in as a table, which lets one test add a line of its own.
 * Several tests go full circle: text is read, written under the current names and compared or read
 * again.
 */
#include "fax/settings/fax_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fax/base/safe_files.hpp"
#include "fax/lines/efax_settings.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/hylafax_settings.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/settings_table.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(FaxSettings, NothingConfiguredIsTheOutboxLine) {
    TempDir dir;
    // A missing file is the normal state before anything is configured, so it gives the defaults
    // and no problem. The line is then spool, which only fills the outbox.
    const SettingsRead read = loadFaxSettings(dir.path() / "missing.conf", knownLines());
    EXPECT_EQ(read.settings.line, "spool");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(hylafaxSetting(read.settings, HylafaxSetting::Host), "localhost");
    EXPECT_EQ(hylafaxSetting(read.settings, HylafaxSetting::Port), "4559");
    EXPECT_EQ(read.settings.accessCode, "011");
}

TEST(FaxSettings, ReadsNameValueLinesAndReportsWhatItCannotUse) {
    const SettingsRead read = parseFaxSettings(
        "# comment\n"
        "\n"
        "line = hylafax\n"
        "  hylafax.host=fax.example.com  \n"
        "hylafax.port = 14559\r\n"
        "efax.options = LOCK= CLASSINIT=-o1\n"
        "colour = blue\n"
        "just words\n"
        "line = carrier-pigeon\n",
        knownLines());
    EXPECT_EQ(read.settings.line, "hylafax");
    EXPECT_EQ(hylafaxSetting(read.settings, HylafaxSetting::Host), "fax.example.com");
    EXPECT_EQ(hylafaxSetting(read.settings, HylafaxSetting::Port), "14559");
    EXPECT_EQ(efaxSetting(read.settings, EfaxSetting::Options), "LOCK= CLASSINIT=-o1");
    EXPECT_EQ(read.problems, (std::vector<std::string>{"line 7: unknown setting \"colour\"", "line 8: no \"=\"",
                                                       "line 9: unknown fax line \"carrier-pigeon\""}));
}

TEST(FaxSettings, SavedFileReadsBackTheSame) {
    TempDir dir;
    FaxSettings settings;
    settings.line = "efax";
    settings.outbox = "/var/tmp/out box";
    settings.lineValues["hylafax.user"] = "ann";
    settings.lineValues["hylafax.sendfax-options"] = "-m -R";
    settings.lineValues["efax.device"] = "/dev/ttyUSB0";
    settings.lineValues["efax.options"] = "LOCK= RXINIT=\"-jS0=2 -w\"";
    settings.accessCode = "00";
    // The directory vestral does not exist yet, so saving has to create it.
    const auto path = dir.path() / "vestral" / "fax.conf";
    saveFaxSettings(path, settings, knownLines());
    const SettingsRead read = loadFaxSettings(path, knownLines());
    EXPECT_TRUE(read.problems.empty());
    // The settings are compared through their written form, which covers the values not checked
    // one by one below.
    EXPECT_EQ(formatFaxSettings(read.settings, knownLines()), formatFaxSettings(settings, knownLines()));
    EXPECT_EQ(read.settings.line, "efax");
    EXPECT_EQ(efaxSetting(read.settings, EfaxSetting::Options), "LOCK= RXINIT=\"-jS0=2 -w\"");
    EXPECT_EQ(read.settings.accessCode, "00");
    EXPECT_NE(formatFaxSettings(settings, knownLines()).find("\naccess-code = 00\n"), std::string::npos);
    // No file with the .new ending may stay beside the saved one.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

// The station is the office's on every line; an older fax.conf kept it
// under efax's names, which are still read and written back by the new.
TEST(FaxSettings, TheStationIsTheOfficesAndItsOldNamesAreRead) {
    struct Case {
        const char* text;
        const char* number;
        const char* name;
    };
    // The second row uses the old names alone. The third sets the old station name on a different
    // line, hylafax, and it has to count there too, while the number that was not given stays
    // empty.
    const Case cases[] = {
        {"station.number = +1 212 555 0100\nstation.name = ACME Sales\n", "+1 212 555 0100", "ACME Sales"},
        {"efax.station-number = +1 212 555 0100\nefax.station-name = ACME Sales\n", "+1 212 555 0100", "ACME Sales"},
        {"backend = hylafax\nefax.station-name = ACME Sales\n", "", "ACME Sales"},
    };
    for (const Case& c : cases) {
        const SettingsRead read = parseFaxSettings(c.text, knownLines());
        EXPECT_TRUE(read.problems.empty()) << c.text;
        EXPECT_EQ(read.settings.stationNumber, c.number) << c.text;
        EXPECT_EQ(read.settings.stationName, c.name) << c.text;
        const std::string written = formatFaxSettings(read.settings, knownLines());
        // Whatever name was read, only the current one is written, so saving once moves an older
        // file over to the new names.
        EXPECT_NE(written.find("\nstation.name = " + std::string(c.name) + "\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("efax.station"), std::string::npos) << written;
    }
}

TEST(FaxSettings, SaveIntoAnUnwritableDirectorySaysWhy) {
    // A file where the directory should be: refused for root too.
    TempDir dir;
    test::writeFile(dir.file("config"), "not a directory\n");
    EXPECT_THROW(saveFaxSettings(dir.path() / "config" / "vestral" / "fax.conf", FaxSettings{}, knownLines()),
                 std::runtime_error);
    // The file that stands in the way of the directory must survive the failed save.
    EXPECT_EQ(test::readFile(dir.file("config")), "not a directory\n");
}

TEST(FaxSettings, AnUnknownLineMakesTheSettingsUnusable) {
    // An unknown line is more than a problem: settings.line stays at spool, and using that would
    // quietly queue faxes meant for another line. unusable lets the caller stop instead. An
    // unknown setting such as colour leaves it empty.
    const SettingsRead typo = parseFaxSettings("hylafax.host = fax\nline = hylafx\n", knownLines());
    EXPECT_EQ(typo.unusable, "line 2: unknown fax line \"hylafx\"");
    EXPECT_EQ(typo.settings.line, "spool");
    EXPECT_TRUE(parseFaxSettings("line = efax\ncolour = blue\n", knownLines()).unusable.empty());
}

TEST(FaxSettings, TheLineIsReadUnderItsOldNameTooAndWrittenUnderItsOwn) {
    for (const char* text : {"line = efax\n", "backend = efax\n"}) {
        const SettingsRead read = parseFaxSettings(text, knownLines());
        EXPECT_TRUE(read.problems.empty()) << text;
        EXPECT_EQ(read.settings.line, "efax") << text;
    }
    EXPECT_EQ(parseFaxSettings("backend = telex\n", knownLines()).unusable, "line 1: unknown fax line \"telex\"");
    // Reading backend and writing line in one step shows that the old name does not survive a
    // save.
    const std::string written =
        formatFaxSettings(parseFaxSettings("backend = hylafax\n", knownLines()).settings, knownLines());
    EXPECT_NE(written.find("\nline = hylafax\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("backend"), std::string::npos) << written;
}

// A line is its name and its own rows: fax.conf reads and writes a line
// of the test's own as it does the table's, by the rows' conf names.
TEST(FaxSettings, ALinesOwnRowsAreReadAndWrittenByTheirNames) {
    // With member null, the value is kept in lineValues under the conf name, as the check further
    // down shows. The rows are static because findSetting is expected to return the address of the
    // very row in this array.
    static constexpr Setting kTelex[] = {
        {.conf = "telex.answerback",
         .member = nullptr,
         .label = "Answerback:",
         .length = 20,
         .check = nullptr,
         .whenEmpty = nullptr,
         .fallback = "VESTRAL"},
        {.conf = "telex.speed",
         .member = nullptr,
         .label = "Baud:",
         .length = 3,
         .check = nullptr,
         .whenEmpty = nullptr},
    };
    // The known lines are copied and telex is added to the copy, so knownLines() itself stays as
    // it was and still does not find telex.speed.
    std::vector<LineSettings> lines(knownLines().begin(), knownLines().end());
    lines.push_back({"telex", kTelex});
    const SettingsRead read =
        parseFaxSettings("line = telex\ntelex.speed = 75\ntelex.colour = red\nefax.device = ttyS1\n", lines);
    EXPECT_TRUE(read.unusable.empty());
    EXPECT_EQ(read.problems, (std::vector<std::string>{"line 3: unknown setting \"telex.colour\""}));
    EXPECT_EQ(read.settings.line, "telex");
    EXPECT_EQ(settingValue(read.settings, kTelex[1]), "75");
    // Unset: the row's default.
    EXPECT_EQ(settingValue(read.settings, kTelex[0]), "VESTRAL");
    // Values of a line that is not selected are kept as well, so efax.device is not lost while
    // telex is in use. The unset answerback is absent here, because its default is looked up when
    // asked for and not stored.
    EXPECT_EQ(read.settings.lineValues, (LineValues{{"efax.device", "ttyS1"}, {"telex.speed", "75"}}));
    EXPECT_EQ(findSetting("telex.speed", lines), &kTelex[1]);
    EXPECT_EQ(findSetting("telex.speed", knownLines()), nullptr);

    const std::string written = formatFaxSettings(read.settings, lines);
    // Defaults are written out too: telex.answerback and hylafax.port appear although the text did
    // not set them, and outbox appears with nothing behind the equals sign.
    for (const char* row : {"\nline = telex\n", "\ntelex.answerback = VESTRAL\n", "\ntelex.speed = 75\n",
                            "\nefax.device = ttyS1\n", "\nhylafax.port = 4559\n", "\noutbox = \n"}) {
        EXPECT_NE(written.find(row), std::string::npos) << row << written;
    }
    const SettingsRead again = parseFaxSettings(written, lines);
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(formatFaxSettings(again.settings, lines), written);
    // Where the line is not known its name is refused, as any other.
    EXPECT_EQ(parseFaxSettings(written, knownLines()).unusable, "line 2: unknown fax line \"telex\"");
}

// Every line of the table: its name read as the line, each of its rows
// read under its conf name and written back, its default when unset.
TEST(FaxSettings, EveryLineOfTheTableIsReadAndWrittenWithItsRows) {
    for (const LineRow& line : lineTable()) {
        std::string text = "line = " + std::string(line.name) + "\n";
        // Each row gets a value made from its own name, such as xhylafax.port, so that two rows
        // mixed up would be noticed. It also means that reading has to accept such text for the
        // rows of a line without a problem.
        for (const Setting& setting : line.settings()) text += std::string(setting.conf) + " = x" + setting.conf + "\n";
        const SettingsRead read = parseFaxSettings(text, knownLines());
        EXPECT_TRUE(read.problems.empty()) << text;
        EXPECT_EQ(read.settings.line, line.name);
        const std::string written = formatFaxSettings(read.settings, knownLines());
        const std::string defaults = formatFaxSettings(FaxSettings{}, knownLines());
        for (const Setting& setting : line.settings()) {
            EXPECT_EQ(findSetting(setting.conf, knownLines()), &setting) << setting.conf;
            EXPECT_EQ(settingValue(read.settings, setting), std::string("x") + setting.conf);
            EXPECT_NE(written.find("\n" + std::string(setting.conf) + " = x" + setting.conf + "\n"), std::string::npos)
                << written;
            // An unset row must give its fallback both when asked for and in the written defaults.
            EXPECT_EQ(settingValue(FaxSettings{}, setting), setting.fallback) << setting.conf;
            EXPECT_NE(defaults.find("\n" + std::string(setting.conf) + " = " + setting.fallback + "\n"),
                      std::string::npos)
                << defaults;
        }
    }
}

TEST(FaxSettings, OnlyARegularFileOfBoundedSizeIsRead) {
    TempDir dir;
    // Opening a fifo for reading waits until someone writes to it, and nobody does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.conf").c_str(), 0600), 0);
    // The first line has 15 bytes, so the file is 15 bytes over the limit. That line is valid on
    // its own, yet the settings stay at spool: a file that is too large is not used in part.
    test::writeFile(dir.file("huge.conf"), "backend = efax\n" + std::string(kSettingsLimit, '#'));
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.conf"));
    // A link whose target is gone is refused, unlike a name that does not exist at all, which the
    // last line of this test accepts.
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling.conf"));
    for (const char* name : {"fifo.conf", "zero.conf", "huge.conf", "dangling.conf"}) {
        const SettingsRead read = loadFaxSettings(dir.file(name), knownLines());
        EXPECT_FALSE(read.unusable.empty()) << name;
        EXPECT_EQ(read.unusable.rfind("cannot be read: ", 0), 0u) << read.unusable;
        EXPECT_EQ(read.settings.line, "spool");
    }
    EXPECT_TRUE(loadFaxSettings(dir.file("missing.conf"), knownLines()).unusable.empty());
}

TEST(FaxSettings, PathsFollowTheXdgVariables) {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(settingsPath(), std::filesystem::path("/cfg/vestral/fax.conf"));
    EXPECT_EQ(defaultOutbox(), std::filesystem::path("/data/vestral/outbox"));
    ScopedEnv home("HOME", "/home/ann");
    // A relative path in this variable is ignored, as the XDG rules require, and the directory
    // under HOME is used instead.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(settingsPath(), std::filesystem::path("/home/ann/.config/vestral/fax.conf"));
    FaxSettings settings;
    // An empty outbox setting means the default place; a path set in it wins over the XDG
    // variable.
    EXPECT_EQ(outboxDirectory(settings), std::filesystem::path("/data/vestral/outbox"));
    settings.outbox = "/srv/outbox";
    EXPECT_EQ(outboxDirectory(settings), std::filesystem::path("/srv/outbox"));
}

TEST(SplitWords, QuotesHoldBlanks) {
    EXPECT_EQ(splitWords("  -m   -R "), (std::vector<std::string>{"-m", "-R"}));
    EXPECT_EQ(splitWords("-c \"ACME Corp\" -x"), (std::vector<std::string>{"-c", "ACME Corp", "-x"}));
    // With true the quotes stay in the word, so the blank inside is still held together when a
    // shell evaluates the word again. Without it they are removed, as in the line above.
    EXPECT_EQ(splitWords("LOCK= RXINIT=\"-jS0=1 -w\"", true),
              (std::vector<std::string>{"LOCK=", "RXINIT=\"-jS0=1 -w\""}));
    // A pair of quotes is a word of its own even with nothing in it, while blanks alone give no
    // word.
    EXPECT_EQ(splitWords("\"\""), (std::vector<std::string>{""}));
    EXPECT_TRUE(splitWords("   ").empty());
}

// The office settings: what each takes, and a value it cannot use leaves
// the default with the line's problem said.
TEST(FaxSettings, OfficeSettingsAndTheirDefaults) {
    const FaxSettings defaults;
    EXPECT_TRUE(fineResolution(defaults));
    EXPECT_EQ(defaults.cover, "never");
    EXPECT_EQ(keepBound(defaults).days, 30);
    EXPECT_EQ(keepBound(defaults).megabytes, 50u);
    const SettingsRead read = parseFaxSettings(
        "resolution = normal\n"
        "cover = ask\n"
        "keep.days = 7\n"
        "keep.megabytes = 200\n",
        knownLines());
    EXPECT_TRUE(read.problems.empty());
    EXPECT_FALSE(fineResolution(read.settings));
    EXPECT_EQ(read.settings.cover, "ask");
    EXPECT_EQ(keepBound(read.settings).days, 7);
    EXPECT_EQ(keepBound(read.settings).megabytes, 200u);
    // Each row breaks one rule, among them -5, which is a number but not one the setting takes.
    // These mistakes are listed as problems and the defaults stay in force, for example 30 days,
    // but the file as a whole remains usable.
    const SettingsRead bad = parseFaxSettings(
        "resolution = superfine\n"
        "cover = sometimes\n"
        "keep.days = a week\n"
        "keep.megabytes = -5\n",
        knownLines());
    EXPECT_EQ(bad.problems, (std::vector<std::string>{
                                "line 1: resolution is fine or normal, not \"superfine\"",
                                "line 2: cover is never, always or ask, not \"sometimes\"",
                                "line 3: keep.days is a number of days, not \"a week\"",
                                "line 4: keep.megabytes is a number of megabytes, not \"-5\"",
                            }));
    EXPECT_TRUE(fineResolution(bad.settings));
    EXPECT_EQ(bad.settings.cover, "never");
    EXPECT_EQ(keepBound(bad.settings).days, 30);
    EXPECT_TRUE(bad.unusable.empty());
}

}  // namespace
}  // namespace vestral::fax
