#include "fax/screen/options_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fax/lines/efax_settings.hpp"
#include "fax/lines/hylafax_settings.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/transmission_report.hpp"
#include "fax/screen/journal_page.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax_test_support.hpp"
#include "storage/record_files.hpp"
#include "support/fake_terminal.hpp"

namespace vestral::fax {
namespace {

using vestral::test::FakeTerminal;
using vestral::test::rowText;
using vestral::test::textAt;
using vestral::test::trimmed;

// The option screen run once on a fake terminal, its outbox in the test's
// directory: the keys go on `terminal` first, then run(); every screen at
// a key wait is kept, and its message row.
struct OptionsRun {
    explicit OptionsRun(const test::TempDir& dir) { settings.outbox = (dir.path() / "outbox").string(); }

    FakeTerminal terminal;
    FaxSettings settings;
    const LineMaker* makeLine = nullptr;
    std::vector<Screen> seen;
    std::vector<std::string> messages;
    std::vector<std::string> toSend;
    std::vector<Resend> resends;

    OptionsChoice run(const std::string& settingsFile = "fax.conf", const std::string& notice = "") {
        terminal.onWait = [this](const Screen& s) {
            seen.push_back(s);
            messages.push_back(trimmed(textAt(s, 23, 4, 75)));
        };
        Console console(terminal);
        return runOptionsScreen(console, settings, settingsFile, notice, &toSend, makeLine, &resends);
    }
    // Whether the message row said `text` at some wait.
    bool said(const std::string& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    // The first screen of the page titled `title` (row 2), or a blank one.
    Screen page(const std::string& title) const {
        for (const Screen& s : seen) {
            if (trimmed(textAt(s, 2, 4, static_cast<int>(title.size()))) == title) return s;
        }
        return {};
    }
};

// A record's field: `text` filled with blanks to `width`.
std::string field(const std::string& text, std::size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

// The settings and the one location of a book in the current directory:
// the head office at 212, 9 for an outside line.
void writeHeadOffice(const test::TempDir& dir) {
    test::writeFile(dir.file("VESTRAL.CFG"), "\"\",\"\",\"1\"\r\n");
    test::writeFile(dir.file("LOCATION.DAT"),
                    field("HEAD OFFICE", 25) + field("212", 3) + field("9", 10) + field("91", 10));
}

TEST(OptionsScreen, FramedLabelsAndValues) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.terminal.type("q");
    EXPECT_EQ(screen.run("/home/ann/.config/vestral/fax.conf"), OptionsChoice::Save);
    ASSERT_FALSE(screen.seen.empty());
    const Screen& seen = screen.seen.back();
    const FaxSettings& settings = screen.settings;

    EXPECT_EQ(
        rowText(seen, 1), "╔" + std::string() + [] {
            std::string line;
            for (int i = 0; i < 78; ++i) line += "═";
            return line;
        }() + "╗");
    EXPECT_EQ(trimmed(textAt(seen, 2, 1, 79)), "║  VESTRAL Fax Utility Options   /home/ann/.config/vestral/fax.conf");
    EXPECT_EQ(textAt(seen, 2, 80, 1), "║");
    EXPECT_EQ(trimmed(textAt(seen, 4, 4, 76)), "A: Fax Line:        spool    (no fax line: sends wait in K)");
    // No line: none of a line's own settings.
    for (int row = 5; row <= 11; ++row) EXPECT_EQ(trimmed(textAt(seen, row, 2, 77)), "") << row;
    // The efax script's defaults, shown while the fields are empty.
    EXPECT_EQ(trimmed(textAt(seen, 12, 4, 76)), "G: Station Number:  +1 800 555 5555 (efax's default)");
    EXPECT_EQ(trimmed(textAt(seen, 13, 4, 76)), "H: Station Name:    Put Your Name Here (efax's default)");
    EXPECT_EQ(trimmed(textAt(seen, 16, 4, 76)), "K: Outbox:          " + settings.outbox);
    EXPECT_EQ(trimmed(textAt(seen, 17, 24, 55)), "The outbox is empty.");
    EXPECT_EQ(trimmed(textAt(seen, 18, 4, 76)), "L: Access Code:     011");
    EXPECT_EQ(trimmed(textAt(seen, 19, 4, 76)), "M: Resolution:      fine    (204 x 196 dpi, twice normal's time)");
    EXPECT_EQ(trimmed(textAt(seen, 20, 4, 76)), "N: Cover Page:      never");
    // Access code, resolution and cover page share the rows up to the rule:
    // K and its outbox row moved up one, the journal is T, and "Q Save" is
    // short so that every key fits.
    EXPECT_EQ(trimmed(textAt(seen, 22, 4, 76)),
              "A-N Change  O Outbox  R Received  S Jobs  T Journal  Q Save  Esc Discard");
    EXPECT_EQ(trimmed(textAt(seen, 24, 4, 50)), "X Inbox  W Stations");
    EXPECT_EQ(trimmed(textAt(seen, 24, 55, 25)), "VESTRAL Fax Utility v1.0");
    // Key names bright, labels normal.
    EXPECT_EQ(vestral::test::rowAttributes(seen, 4).substr(3, 4), "BB..");
}

// The chosen line's own settings stand under the line, and only its own;
// the office's rows stay where they are.
TEST(OptionsScreen, ShowsTheChosenLinesSettingsOnly) {
    struct Case {
        const char* line;
        std::vector<std::string> rows;  // rows 6 to 10
    };
    const Case cases[] = {
        {"hylafax",
         {"B: HylaFAX Host:    localhost", "C: HylaFAX Port:    4559", "D: HylaFAX User:", "E: sendfax Options:", ""}},
        {"efax",
         {"B: efax Device:     ttyS0", "C: Modem Class:     (efax asks the modem; 1, 2 or 2.0)", "D: efax Options:", "",
          ""}},
        {"spool", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        OptionsRun screen(dir);
        screen.settings.line = c.line;
        screen.terminal.type("q");
        EXPECT_EQ(screen.run(), OptionsChoice::Save);
        ASSERT_FALSE(screen.seen.empty());
        const Screen& seen = screen.seen.back();
        for (int row = 6; row <= 10; ++row) {
            EXPECT_EQ(trimmed(textAt(seen, row, 4, 76)), c.rows[static_cast<std::size_t>(row - 6)])
                << c.line << " row " << row;
        }
        EXPECT_EQ(trimmed(textAt(seen, 12, 4, 18)), "G: Station Number:") << c.line;
        EXPECT_EQ(trimmed(textAt(seen, 13, 4, 18)), "H: Station Name:") << c.line;
        EXPECT_EQ(trimmed(textAt(seen, 16, 4, 10)), "K: Outbox:") << c.line;
        EXPECT_EQ(trimmed(textAt(seen, 18, 4, 15)), "L: Access Code:") << c.line;
    }
}

// Every line of the table: A steps through them in the table's order, and
// the chosen one's rows (not those only fax.conf holds) stand from row 6,
// keyed B, C, D, E, F in their order, each with its label and value.
TEST(OptionsScreen, EveryLinesRowsAreOfferedKeyedInTheirOrder) {
    const std::span<const LineRow> lines = lineTable();
    for (const LineRow& line : lines) {
        test::TempDir dir;
        OptionsRun screen(dir);
        screen.settings.line = line.name;
        screen.terminal.type("q");
        EXPECT_EQ(screen.run(), OptionsChoice::Save);
        ASSERT_FALSE(screen.seen.empty());
        const Screen& seen = screen.seen.back();
        std::string name = line.name;
        name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
        EXPECT_EQ(trimmed(textAt(seen, 4, 24, 55)).rfind(name + "(" + line.what, 0), 0u) << line.name;
        int row = 6;
        for (const Setting& setting : line.settings()) {
            if (setting.confOnly) continue;
            ASSERT_LE(row, 10) << line.name;
            const std::string key = std::string(1, "BCDEF"[row - 6]) + ": ";
            EXPECT_EQ(trimmed(textAt(seen, row, 4, 20)), key + setting.label) << line.name;
            std::string value = settingValue(screen.settings, setting);
            if (value.empty() && setting.whenEmpty != nullptr) value = setting.whenEmpty();
            EXPECT_EQ(trimmed(textAt(seen, row, 24, 55)), value) << line.name << " " << setting.conf;
            ++row;
        }
        for (; row <= 11; ++row) EXPECT_EQ(trimmed(textAt(seen, row, 2, 77)), "") << line.name << " row " << row;
    }

    test::TempDir dir;
    OptionsRun screen(dir);
    screen.settings.line = lines.front().name;
    screen.terminal.type(std::string(lines.size(), 'a')).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    ASSERT_EQ(screen.seen.size(), lines.size() + 1);
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        const std::string shown = trimmed(textAt(screen.seen[i], 4, 24, 55));
        EXPECT_EQ(shown.substr(0, shown.find(' ')), lines[i % lines.size()].name) << i;
    }
    EXPECT_EQ(screen.settings.line, lines.front().name);
}

// A line's own value edited on the screen is kept under its conf name and
// written to fax.conf so.
TEST(OptionsScreen, ALinesOwnValueEditedIsWrittenToFaxConf) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.settings.line = "efax";
    screen.terminal.type("b").type(std::string(10, '\b')).type("null\r").type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.lineValues, (LineValues{{"efax.device", "null"}}));
    saveFaxSettings(dir.file("fax.conf"), screen.settings, knownLines());
    const std::string written = test::readFile(dir.file("fax.conf"));
    EXPECT_NE(written.find("\nline = efax\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nefax.device = null\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nefax.answer-dir = /var/spool/fax\n"), std::string::npos) << written;
    EXPECT_EQ(efaxSetting(loadFaxSettings(dir.file("fax.conf"), knownLines()).settings, EfaxSetting::Device), "null");
}

// A value longer than the field is kept whole, typed or already saved: the
// field scrolls within its own columns, marked where it is cut, and the
// rows around it and the frame stay as they are throughout.
TEST(OptionsScreen, LongValueIsKeptWholeInsideItsField) {
    const std::string longOptions = "CLASSINIT=-o1 INIT=\"-iZ -i&FE&D2S7=120\" RXCAP=-c1,1,0,2,0,0,0,0 VERB=ewin";
    ASSERT_GT(longOptions.size(), 55U);
    struct Case {
        const char* name;
        std::string saved;  // in the settings when the screen opens
        std::string keys;   // after D
    };
    const Case cases[] = {
        {"typed", "", longOptions + "\r"},
        {"opened and kept", longOptions, "\r"},
        {"opened and cut back", longOptions + " VERBLOG=ewin", std::string(13, '\b') + "\r"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        OptionsRun screen(dir);
        screen.settings.line = "efax";
        screen.settings.lineValues["efax.options"] = c.saved;
        screen.terminal.type("d").type(c.keys).type("q");
        EXPECT_EQ(screen.run(), OptionsChoice::Save) << c.name;
        EXPECT_EQ(efaxSetting(screen.settings, EfaxSetting::Options), longOptions) << c.name;
        EXPECT_EQ(screen.terminal.bells, 0) << c.name;
        ASSERT_GE(screen.seen.size(), 3U) << c.name;
        for (const Screen& s : screen.seen) {
            for (int row = 2; row <= 24; ++row) {
                if (row == 3 || row == 21) continue;
                EXPECT_EQ(textAt(s, row, 1, 1), "║") << c.name << " row " << row;
                EXPECT_EQ(textAt(s, row, 80, 1), "║") << c.name << " row " << row;
            }
            EXPECT_EQ(trimmed(textAt(s, 8, 4, 20)), "D: efax Options:") << c.name;
            EXPECT_EQ(trimmed(textAt(s, 9, 2, 78)), "") << c.name;
            EXPECT_EQ(trimmed(textAt(s, 7, 4, 76)), "C: Modem Class:     (efax asks the modem; 1, 2 or 2.0)") << c.name;
            EXPECT_EQ(textAt(s, 8, 79, 1), " ") << c.name;
        }
        // While it is edited the field shows the tail, the typing position
        // after it in the field's last column.
        const Screen& editing = screen.seen[screen.seen.size() - 2];
        EXPECT_EQ(textAt(editing, 8, 24, 55), "«" + longOptions.substr(longOptions.size() - 53) + " ") << c.name;
        EXPECT_EQ(editing.cursorRow(), 8) << c.name;
        EXPECT_EQ(editing.cursorColumn(), 78) << c.name;
        // Once kept, its start with a mark where it goes on.
        const Screen& kept = screen.seen.back();
        EXPECT_EQ(textAt(kept, 8, 24, 55), longOptions.substr(0, 54) + "»") << c.name;
    }
}

// A control byte in a saved value is shown as '?' while it is edited, not
// sent to the terminal, and the value stays as it was on a plain Enter.
TEST(OptionsScreen, ControlBytesInAValueAreShownAsQuestionMarks) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.settings.stationName = "Ann\x1b[2J";
    screen.terminal.type("h").type("\r").type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.stationName, "Ann\x1b[2J");
    ASSERT_GE(screen.seen.size(), 2U);
    EXPECT_EQ(trimmed(textAt(screen.seen[1], 13, 24, 55)), "Ann?[2J");
}

// The length message stands on the message row and nothing is drawn on
// the row under the field while it is edited.
TEST(OptionsScreen, LengthMessageCoversNoRow) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.terminal.type("g").type(std::string(20, '\b')).type(std::string(21, '1')).type("\r").type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.stationNumber, std::string(20, '1'));
    EXPECT_TRUE(screen.said("MAXIMUM LENGTH IS 20"));
    EXPECT_EQ(screen.terminal.bells, 1);
    for (const Screen& s : screen.seen) {
        EXPECT_EQ(trimmed(textAt(s, 13, 4, 76)), "H: Station Name:    Put Your Name Here (efax's default)");
        EXPECT_EQ(trimmed(textAt(s, 20, 4, 76)), "N: Cover Page:      never");
        EXPECT_EQ(trimmed(textAt(s, 11, 2, 78)), "");
    }
}

// Another line's key is no key here: a bell, and its value stays.
TEST(OptionsScreen, AnotherLinesKeyRingsTheBell) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.settings.line = "efax";
    screen.terminal.type("e");  // HylaFAX's sendfax options, on efax: a bell
    // A until HylaFAX, then E edits them.
    std::string steps;
    for (const LineRow* row = &nextLine("efax"); std::string_view(row->name) != "hylafax"; row = &nextLine(row->name)) {
        steps += 'a';
    }
    screen.terminal.type(steps + "a").type("e").type("-m\r").type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.line, "hylafax");
    EXPECT_EQ(hylafaxSetting(screen.settings, HylafaxSetting::SendfaxOptions), "-m");
    EXPECT_EQ(screen.settings.lineValues.count("efax.options"), 0u);
    EXPECT_EQ(screen.terminal.bells, 1);
    EXPECT_EQ(trimmed(textAt(screen.terminal.shown, 9, 4, 76)), "E: sendfax Options: -m");
}

TEST(OptionsScreen, ChangesTheLineAndEditsValuesInPlace) {
    test::TempDir dir;
    OptionsRun screen(dir);
    FakeTerminal& terminal = screen.terminal;
    terminal.type("a");  // spool -> hylafax
    terminal.type("b").type(std::string(9, '\b')).type("fax.example.com\r");
    terminal.type("C").type("\b\b\b\b.\r");  // not a port: asked again
    terminal.type("\b99999\r");              // out of range: asked again
    terminal.type("\b\b\b\b\b14559\r");
    terminal.type("Z");  // no such key: a bell
    terminal.type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.line, "hylafax");
    EXPECT_EQ(hylafaxSetting(screen.settings, HylafaxSetting::Host), "fax.example.com");
    EXPECT_EQ(hylafaxSetting(screen.settings, HylafaxSetting::Port), "14559");
    EXPECT_TRUE(screen.said("The port is a number from 1 to 65535, such as 4559."));
    EXPECT_EQ(terminal.bells, 3);
    EXPECT_EQ(trimmed(textAt(terminal.shown, 4, 24, 55)), "hylafax  (a HylaFAX server, B to E)");
    EXPECT_EQ(trimmed(textAt(terminal.shown, 6, 24, 55)), "fax.example.com");
}

TEST(OptionsScreen, ValuesAreCheckedWhenEntered) {
    test::TempDir dir;
    test::writeFile(dir.file("notes.txt"), "a document\n");
    struct Case {
        const char* line;   // whose row it is (the office's are on every line)
        std::string keys;   // the field's key, then what is typed (the old value is cleared first)
        std::string typed;  // refused
        std::string message;
        std::string accepted;  // then typed and kept
        const char* conf;      // where it is kept
    };
    const Case cases[] = {
        {"hylafax", "b", "fax host;rm", "The host is a name or an address: letters, digits, '.', '-', [ ] and ':'.",
         "192.168.1.5", "hylafax.host"},
        {"hylafax", "c", "45x9", "The port is a number from 1 to 65535, such as 4559.", "4559", "hylafax.port"},
        {"hylafax", "c", "0", "The port is a number from 1 to 65535, such as 4559.", "65535", "hylafax.port"},
        {"hylafax", "d", "ann smith", "The user is a login name: letters, digits, '.', '_', '-', '@' (or empty).",
         "ann", "hylafax.user"},
        {"efax", "b", dir.file("notes.txt"), "The device is not a character device (a modem is one).", "/dev/null",
         "efax.device"},
        {"efax", "b", dir.file("ttyNONE"), "The device does not exist.", "null", "efax.device"},
        {"efax", "g", "555-0100", "The station number is digits, blanks and +, such as +1 212 555 0100.",
         "+1 212 555 0100", "station.number"},
        {"efax", "h", "ACME $ales", "The station name holds '$'.", "ACME Sales", "station.name"},
        {"efax", "c", "3", "The modem class is 1, 2 or 2.0 (or empty).", "1", "efax.class"},
        {"efax", "d", "LOCK= X=$(id)", "X=$(id) is not an efax setting FAX passes on (FAX --help lists them)",
         "LOCK= CLASSINIT=-o1", "efax.options"},
        {"efax", "l", "+", "The access code is digits: 011 in North America, 00 in most of the world.", "00",
         "access-code"},
    };
    for (const Case& c : cases) {
        OptionsRun screen(dir);
        screen.settings.line = c.line;
        screen.terminal.type(c.keys).type(std::string(60, '\b')).type(c.typed + "\r");
        screen.terminal.type(std::string(60, '\b')).type(c.accepted + "\r").type("q");
        EXPECT_EQ(screen.run(), OptionsChoice::Save);
        EXPECT_TRUE(screen.said(c.message)) << c.typed;
        EXPECT_EQ(screen.terminal.bells, 1) << c.typed;
        const Setting* setting = findSetting(c.conf, knownLines());
        ASSERT_NE(setting, nullptr) << c.conf;
        EXPECT_EQ(settingValue(screen.settings, *setting), c.accepted) << c.conf;
    }
}

TEST(OptionsScreen, ListsTheFaxesRWouldStoreAndTheUsersJobsWithACancelKey) {
    test::TempDir dir;
    // A line of the test's own: what the pages list, and a record of cancels.
    struct TestLine : FaxLine {
        std::vector<LineJob>& list;
        std::vector<std::string>& cancelled;
        TestLine(std::vector<LineJob>& j, std::vector<std::string>& c) : list(j), cancelled(c) {}
        bool dials() const override { return true; }
        bool usable() override { return true; }
        SendResult send(const Outgoing&) override { return {}; }
        std::optional<std::vector<WaitingFax>> waiting(std::string&) override {
            return std::vector<WaitingFax>{{"fax000000009.tif", "2026-12-22 19:31", "2", "5550102", "ACME", {}, {}},
                                           {"fax000000010.tif", "2026-12-22 19:40", "1", "", "", {}, {}}};
        }
        std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes&) override { return nullptr; }
        std::string journalName() const override { return "test line"; }
        bool keepsJobs() const override { return true; }
        std::optional<std::vector<LineJob>> jobs(std::string&) override { return list; }
        std::string cancel(const std::string& id) override {
            cancelled.push_back(id);
            list.erase(list.begin() + (id == "12" ? 0 : 1));
            return "Job " + id + " removed.";
        }
    };
    std::vector<LineJob> jobs = {{"12", "95551234567", "next try 19:45", "0:1", "1:12", "No carrier detected"},
                                 {"14", "5550002", "queued", "0:3", "0:12", ""}};
    std::vector<std::string> cancelled;
    const LineMaker makeLine = [&](const FaxSettings&) -> std::unique_ptr<FaxLine> {
        return std::make_unique<TestLine>(jobs, cancelled);
    };
    OptionsRun screen(dir);
    screen.terminal.type("r").press(KeyPress::character(key::kEsc));
    screen.terminal.type("s").type("2").type("c").type("y").press(KeyPress::character(key::kEsc)).type("q");
    screen.settings.line = "hylafax";
    screen.makeLine = &makeLine;
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    const std::vector<Screen>& seen = screen.seen;
    ASSERT_GE(seen.size(), 6u);
    const Screen& received = seen[1];
    EXPECT_EQ(trimmed(textAt(received, 2, 4, 60)), "VESTRAL Fax Utility Received Faxes");
    EXPECT_EQ(trimmed(textAt(received, 4, 4, 76)), "No. Received         Pages Sender                File");
    EXPECT_EQ(trimmed(textAt(received, 6, 4, 76)), "1.  2026-12-22 19:31 2     ACME, 5550102         fax000000009.tif");
    EXPECT_EQ(trimmed(textAt(received, 8, 4, 76)), "2.  2026-12-22 19:40 1                           fax000000010.tif");
    EXPECT_EQ(trimmed(textAt(received, 23, 4, 75)), "R stores them in this order, one for each name given.");
    const Screen& listed = seen[3];
    EXPECT_EQ(trimmed(textAt(listed, 2, 4, 60)), "VESTRAL Fax Utility Jobs on the Server");
    EXPECT_EQ(trimmed(textAt(listed, 4, 4, 76)), "No. Job   Number                   State               Pages  Dials");
    EXPECT_EQ(trimmed(textAt(listed, 6, 4, 76)), "1.  12    95551234567              next try 19:45      0:1    1:12");
    // The server's reason under the job it belongs to.
    EXPECT_EQ(trimmed(textAt(listed, 7, 4, 76)), "    No carrier detected");
    EXPECT_EQ(trimmed(textAt(listed, 8, 4, 76)), "2.  14    5550002                  queued              0:3    0:12");
    EXPECT_EQ(trimmed(textAt(listed, 9, 4, 76)), "");
    EXPECT_EQ(trimmed(textAt(listed, 22, 4, 76)), "1-7 Choose  C Cancel  Esc Return");
    EXPECT_EQ(cancelled, (std::vector<std::string>{"14"}));
    const Screen& after = seen[seen.size() - 2];
    EXPECT_EQ(trimmed(textAt(after, 23, 4, 75)), "Job 14 removed.");
    EXPECT_EQ(trimmed(textAt(after, 8, 4, 76)), "");
}

TEST(OptionsScreen, EscLeavesTheSettingsAsTheyWere) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.terminal.type("aa").type("b\b\b\b\b\bnull\r").press(KeyPress::character(key::kEsc));
    EXPECT_EQ(screen.run("fax.conf", "fax.conf line 3: no \"=\" (left out)"), OptionsChoice::Discard);
    EXPECT_EQ(screen.settings.line, "spool");
    EXPECT_EQ(efaxSetting(screen.settings, EfaxSetting::Device), "ttyS0");
}

TEST(OptionsScreen, ShowsTheOutbox) {
    test::TempDir dir;
    test::writeFile(dir.file("memo"), "x");
    OptionsRun screen(dir);
    const FaxSettings& settings = screen.settings;
    ASSERT_TRUE(queueInOutbox(settings.outbox, {dir.file("memo")}, "5551234", "555-1234").ok);
    ASSERT_TRUE(queueInOutbox(settings.outbox, {dir.file("memo")}, "5559999", "555-9999").ok);
    screen.terminal.type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    // Under K, one row up since the rows below hold L, M and N.
    const std::string line = trimmed(textAt(screen.terminal.shown, 17, 24, 55));
    EXPECT_EQ(line,
              "2 faxes wait in the outbox (since " + listOutbox(settings.outbox).front().submitted.substr(0, 16) + ")");
}

TEST(OptionsScreen, TheOutboxPageSaysWhyAFaxALineFailedWaits) {
    test::TempDir dir;
    test::writeFile(dir.file("memo.txt"), "memo\n");
    OptionsRun screen(dir);
    const std::string& outbox = screen.settings.outbox;
    const FailedTry failed{"efax: NO DIALTONE", 1};
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234", &failed).ok);
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5559999", "555-9999").ok);
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    screen.terminal.type("o").press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    const Screen page = screen.page("VESTRAL Fax Utility Outbox");
    EXPECT_EQ(trimmed(textAt(page, 6, 4, 76)),
              "1.  " + jobs[0].submitted.substr(0, 16) + " 5551234                  1     memo.txt");
    EXPECT_EQ(trimmed(textAt(page, 7, 4, 76)), "    not sent " + jobs[0].tried.substr(0, 16) + ": efax: NO DIALTONE");
    EXPECT_EQ(trimmed(textAt(page, 9, 4, 76)), "");
}

// The phone book's name beside the number, the columns kept apart: a long
// name is shortened, the number never.
TEST(OptionsScreen, TheOutboxPageShortensTheNameNeverTheNumber) {
    test::TempDir dir;
    writeHeadOffice(dir);
    test::writeFile(dir.file("FAXNAMES.DAT"), field("ACME FAX", 25) + field("212", 3) + field("(555) 123-4567", 20) +
                                                  field("NORTHERN REGIONAL SUPPLY", 25) + field("415", 3) +
                                                  field("555 0199", 20));
    test::writeFile(dir.file("memo.txt"), "memo\n");
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    // An access code of its own: the names are read again for it, here.
    settings.accessCode = "0119";
    const struct {
        const char* number;
        const char* cell;  // columns 25-48
    } cases[] = {
        {"95551234567", "ACME FAX, 95551234567"},
        {"914155550199", "NORTHERN R, 914155550199"},
        {"5550000", "5550000"},
    };
    for (const auto& c : cases) ASSERT_TRUE(queueInOutbox(settings.outbox, {"memo.txt"}, c.number, c.number).ok);
    FakeTerminal terminal;
    // 2 and D ask about the second fax on the message row, the key to answer with in full.
    terminal.type("o").type("2").type("d").press(KeyPress::character(key::kEsc));
    terminal.press(KeyPress::character(key::kEsc)).type("q");
    Screen page;
    std::vector<std::string> messages;
    terminal.onWait = [&](const Screen& s) {
        if (trimmed(textAt(s, 2, 4, 40)) == "VESTRAL Fax Utility Outbox") page = s;
        messages.push_back(trimmed(textAt(s, 23, 4, 75)));
    };
    Console console(terminal);
    runOptionsScreen(console, settings, "fax.conf", "");
    std::filesystem::current_path(old);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int row = 6 + 2 * static_cast<int>(i);
        EXPECT_EQ(trimmed(textAt(page, row, 25, 25)), cases[i].cell) << i;
        EXPECT_EQ(textAt(page, row, 49, 1), " ") << i;
        EXPECT_EQ(trimmed(textAt(page, row, 50, 6)), "1") << i;
    }
    const std::string queued = listOutbox(settings.outbox).at(1).submitted.substr(0, 16);
    // 18 of the row's 75 columns are left for the name and the number.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Delete the fax to NORT, 914155550199 queued " + queued + "? Y deletes it."),
              messages.end());
}

// The page open, the entry renamed in the phone book beside: the page's
// next message names the fax's number by the new name, the page left open.
TEST(OptionsScreen, TheOutboxPageFollowsANameChangedInTheBookBeside) {
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    writeHeadOffice(dir);
    test::writeFile(dir.file("FAXNAMES.DAT"), field("NORTH", 25) + field("212", 3) + field("555 0102", 20));
    test::writeFile(dir.file("memo.txt"), "memo\n");
    OptionsRun screen(dir);
    ASSERT_TRUE(queueInOutbox(screen.settings.outbox, {"memo.txt"}, "95550102", "95550102").ok);
    const std::string submitted = listOutbox(screen.settings.outbox).at(0).submitted.substr(0, 16);
    screen.terminal.type("o").type("d").press(KeyPress::character(key::kEsc));
    screen.terminal.press(KeyPress::character(key::kEsc)).type("q");
    std::vector<std::string> cells;  // the outbox row's name and number at each wait
    bool renamed = false;
    screen.terminal.onWait = [&](const Screen& s) {
        screen.messages.push_back(trimmed(textAt(s, 23, 4, 75)));
        if (trimmed(textAt(s, 2, 4, 40)) != "VESTRAL Fax Utility Outbox") return;
        cells.push_back(trimmed(textAt(s, 6, 25, 25)));
        if (renamed) return;
        // Saved as the phone book saves an edit, in another copy.
        RecordFiles files;
        PhoneBook book;
        LocationTable locations;
        files.open(FileWatch::Mode::polling);
        files.load(book, locations);
        FaxEntry edited = book.entry(1);
        edited.companyName = field("SOUTH", 25);
        renamed = files.saveEntry(book, 1, book.entry(1), edited).stored;
        files.close();
    };
    Console console(screen.terminal);
    EXPECT_EQ(runOptionsScreen(console, screen.settings, "fax.conf", ""), OptionsChoice::Save);
    ASSERT_TRUE(renamed);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), "NORTH, 95550102");
    EXPECT_TRUE(screen.said("Delete the fax to SOUTH, 95550102 queued " + submitted + "? Y deletes it."));
    EXPECT_EQ(listOutbox(screen.settings.outbox).size(), 1u);
}

// Names are kept as UTF-8 and drawn in the code page's glyphs, one a cell;
// a column of a row is measured in cells, not bytes.
TEST(OptionsScreen, TextIsDrawnInTheCodePagesGlyphsOneACell) {
    EXPECT_EQ(screenText("M\u00fcller \u00bd"), "M\x81ller \xab");
    EXPECT_EQ(screenText("\u20ac 5 \x1b[m \xff"), "? 5 ?[m ?");
    EXPECT_EQ(cellsOf("S\u00f6hne"), 5u);
    EXPECT_EQ(padded("S\u00f6hne", 7), "S\u00f6hne  ");
    EXPECT_EQ(padded("Z\u00fcrich", 2), "Z\u00fc");
    EXPECT_EQ(fitted("S\u00f6hne", 7), "S\x94hne  ");
}

// An entry named with letters beyond ASCII shows them on the outbox page's
// row and in its messages, as the phone book shows them.
TEST(OptionsScreen, ANameBeyondAsciiShowsAsTheBookShowsIt) {
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    writeHeadOffice(dir);
    // The book's bytes are the code page's: 0x9A is U with diaeresis, 0x99 O.
    test::writeFile(dir.file("FAXNAMES.DAT"),
                    field("M\x9aLLER & S\x99HNE", 25) + field("212", 3) + field("555 0102", 20));
    test::writeFile(dir.file("memo.txt"), "memo\n");
    OptionsRun screen(dir);
    ASSERT_TRUE(queueInOutbox(screen.settings.outbox, {dir.file("memo.txt")}, "95550102", "95550102").ok);
    const std::string submitted = listOutbox(screen.settings.outbox).at(0).submitted.substr(0, 16);
    screen.terminal.type("o").type("d").press(KeyPress::character(key::kEsc));
    screen.terminal.press(KeyPress::character(key::kEsc)).type("q");
    std::string cell;
    screen.terminal.onWait = [&](const Screen& s) {
        screen.messages.push_back(trimmed(textAt(s, 23, 4, 75)));
        if (cell.empty() && trimmed(textAt(s, 2, 4, 40)) == "VESTRAL Fax Utility Outbox")
            cell = trimmed(textAt(s, 6, 25, 25));
    };
    Console console(screen.terminal);
    EXPECT_EQ(runOptionsScreen(console, screen.settings, "fax.conf", ""), OptionsChoice::Save);
    EXPECT_EQ(cell, "M\u00dcLLER & S\u00d6HNE, 95550102");
    // 18 cells are left for the name and the number: the name cut by cells.
    EXPECT_TRUE(screen.said("Delete the fax to M\u00dcLLER &, 95550102 queued " + submitted + "? Y deletes it."));
}

TEST(OptionsScreen, TheOutboxPageListsDeletesAndChoosesFaxesToSend) {
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    test::writeFile(dir.file("memo.txt"), "memo\n");
    OptionsRun screen(dir);
    const std::string& outbox = screen.settings.outbox;
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5551234", "555-1234").ok);
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5559999", "555-9999").ok);
    ASSERT_TRUE(queueInOutbox(outbox, {dir.file("memo.txt")}, "5550000", "555-0000").ok);
    const std::vector<OutboxJob> jobs = listOutbox(outbox);
    ASSERT_EQ(jobs.size(), 3u);

    // Without a line nothing can be sent; 2 then D and Y deletes the second.
    screen.terminal.type("o").type("s").type("2").type("d").type("y");
    screen.terminal.press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_TRUE(screen.toSend.empty());
    const Screen page = screen.page("VESTRAL Fax Utility Outbox");
    EXPECT_EQ(trimmed(textAt(page, 4, 4, 76)), "No. Queued           Number                   Pages Documents");
    EXPECT_EQ(trimmed(textAt(page, 6, 4, 76)),
              "1.  " + jobs[0].submitted.substr(0, 16) + " 5551234                  1     memo.txt");
    EXPECT_EQ(textAt(page, 6, 2, 1), ">");
    EXPECT_EQ(trimmed(textAt(page, 22, 4, 76)), "1-7 Choose  S Send   A Send All   C Copy   D Delete   Esc Return");
    EXPECT_TRUE(screen.said("Choose a fax line first (A on the options); the faxes stay in the outbox."));
    EXPECT_TRUE(screen.said("Delete the fax to 5559999 queued " + jobs[1].submitted.substr(0, 16) + "? Y deletes it."));
    const std::vector<OutboxJob> left = listOutbox(outbox);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].number, "5551234");
    EXPECT_EQ(left[1].number, "5550000");
    // The journal says the deleted fax will not go.
    std::vector<JournalEntry> journal;
    std::string error;
    ASSERT_TRUE(readJournal(journalPath(), journal, error)) << error;
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().number, "5559999");
    EXPECT_EQ(journal.back().result, kResultCancelled);
    EXPECT_EQ(journal.back().reason, "deleted from the outbox");
    EXPECT_EQ(journal.back().job, jobs[1].name);

    // With a line, A chooses them all and the screen returns to send them.
    OptionsRun again(dir);
    again.settings.line = "efax";
    again.terminal.type("O").type("A");
    EXPECT_EQ(again.run(), OptionsChoice::Save);
    EXPECT_EQ(again.toSend, (std::vector<std::string>{left[0].name, left[1].name}));
}

// M and N step through their values.
TEST(OptionsScreen, ResolutionAndCoverPageAreChoices) {
    test::TempDir dir;
    OptionsRun screen(dir);
    screen.terminal.type("m").type("n").type("n").type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_EQ(screen.settings.resolution, "normal");
    EXPECT_EQ(screen.settings.cover, "ask");
    ASSERT_FALSE(screen.seen.empty());
    const Screen& seen = screen.seen.back();
    const FakeTerminal& terminal = screen.terminal;
    EXPECT_EQ(trimmed(textAt(seen, 19, 4, 76)), "M: Resolution:      normal  (204 x 98 dpi, half fine's time)");
    EXPECT_EQ(trimmed(textAt(seen, 20, 4, 76)), "N: Cover Page:      ask     (C at each send puts one in front)");
    EXPECT_EQ(terminal.bells, 0);
}

// C copies the chosen queued fax for a further number, its own job.
TEST(OptionsScreen, AQueuedFaxIsCopiedToAFurtherNumber) {
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    test::writeFile(dir.file("memo.txt"), "memo\n");
    OptionsRun screen(dir);
    ASSERT_TRUE(queueInOutbox(screen.settings.outbox, {dir.file("memo.txt")}, "5551234", "555-1234").ok);
    screen.terminal.type("o").type("c").type("555;0199\r").type("x").type("555-0199\r");
    screen.terminal.press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    const std::vector<OutboxJob> jobs = listOutbox(screen.settings.outbox);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].number, "5550199");
    EXPECT_EQ(jobs[1].documents, jobs[0].documents);
    EXPECT_TRUE(screen.said("Copied: the fax to 5550199 waits in the outbox too."));
    EXPECT_EQ(screen.terminal.bells, 1);  // the number with ';' refused
    // The copy is a job of its own, queued in the journal.
    std::vector<JournalEntry> journal;
    std::string error;
    ASSERT_TRUE(readJournal(journalPath(), journal, error)) << error;
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].number, "5550199");
    EXPECT_EQ(journal[0].result, kResultQueued);
    EXPECT_EQ(journal[0].reason, "copied from " + jobs[0].name);
    EXPECT_EQ(journal[0].job, jobs[1].name);
    EXPECT_EQ(journal[0].files, (std::vector<std::string>{"memo.txt"}));
}

// A job with a link among its documents is not copied: the copy would
// fax what the link points at.
TEST(OptionsScreen, AJobWithALinkIsNotCopied) {
    test::TempDir dir;
    test::writeFile(dir.file("memo.txt"), "memo\n");
    test::writeFile(dir.file("secret.txt"), "secret\n");
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    const QueuedResult queued = queueInOutbox(settings.outbox, {dir.file("memo.txt")}, "5551234", "555-1234");
    ASSERT_TRUE(queued.ok);
    std::filesystem::remove(queued.job / "memo.txt");
    std::filesystem::create_symlink(dir.file("secret.txt"), queued.job / "memo.txt");
    FakeTerminal terminal;
    terminal.type("o").type("c").type("555-0199\r").press(KeyPress::character(key::kEsc)).type("q");
    std::vector<std::string> messages;
    terminal.onWait = [&](const Screen& s) { messages.push_back(trimmed(textAt(s, 23, 4, 75))); };
    Console console(terminal);
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", ""), OptionsChoice::Save);
    EXPECT_EQ(listOutbox(settings.outbox).size(), 1u);
    EXPECT_NE(
        std::find(messages.begin(), messages.end(), "Not copied: its document \"memo.txt\" is a link, not a copy."),
        messages.end());
}

class JournalPageTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    std::vector<JournalEntry> entries;
    // The name of the one kept set, shared by the entries and removed by a test that needs the
    // documents gone.
    std::string kept;

    // A failed assertion here, or in writeJournal() called from here, keeps gtest from running the
    // test body, so no test works on a half-written journal.
    void SetUp() override {
        test::writeFile(dir.file("memo.txt"), "memo\n");
        std::string why;
        kept = keepDocuments(keptDirectory(), {dir.file("memo.txt")}, {}, std::time(nullptr), why);
        ASSERT_FALSE(kept.empty()) << why;
        // Ten faxes, the newest last: two pages of eight rows.
        for (int i = 0; i < 10; ++i) {
            JournalEntry e;
            // The counter becomes the last digit of the hour, from 10:00 to 19:00, and of the
            // number, so a row on the page tells which entry it came from.
            e.time = "2026-12-24 1" + std::to_string(i) + ":00:00";
            // Entry 3 is the only received fax and has no kept set. Newest first, it stands at 10
            // - 3 = 7 on the first page, the place the tests rely on.
            e.direction = i == 3 ? "receive" : "send";
            e.number = "555010" + std::to_string(i);
            // Entry 9, the newest, is the one with a name, a failure, a reason and fewer pages
            // sent than announced; it fills row 1.
            e.name = i == 9 ? "Branch North" : "";
            e.pages = i == 9 ? 1 : 3;
            e.announced = 3;
            e.line = "efax ttyS0";
            e.result = i == 9 ? "failed" : "sent";
            e.reason = i == 9 ? "NO CARRIER" : "";
            e.files = {"memo.txt"};
            e.kept = i == 3 ? "" : kept;
            entries.push_back(e);
        }
        writeJournal();
    }
    void writeJournal() const {
        std::string error;
        // Entries are appended oldest first, as faxes happen, so the page has to turn the order
        // round itself.
        for (const JournalEntry& e : entries) ASSERT_TRUE(appendJournal(journalPath(), e, error)) << error;
    }
};

// Newest first, paged; Enter shows the whole entry; S chooses it to be
// sent again to its own number.
TEST_F(JournalPageTest, NewestFirstPagedWithTheWholeEntryUnderEnter) {
    OptionsRun screen(dir);
    screen.terminal.type("t");
    screen.terminal.extended(key::kPageDown);
    screen.terminal.extended(key::kPageUp);
    screen.terminal.type("\r");
    screen.terminal.type("s");
    screen.settings.line = "efax";
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    const std::vector<Screen>& seen = screen.seen;
    const std::vector<Resend>& resends = screen.resends;
    ASSERT_GE(seen.size(), 5u);
    const Screen& first = seen[1];
    EXPECT_EQ(trimmed(textAt(first, 2, 4, 76)), "VESTRAL Fax Utility Journal   Documents kept 30 days, at most 50 MB");
    EXPECT_EQ(trimmed(textAt(first, 4, 4, 76)), kJournalHeading);
    EXPECT_EQ(trimmed(textAt(first, 6, 4, 76)),
              "1.  2026-12-24 19:00 out  Branch North, 5550109         1/3    failed");
    EXPECT_EQ(textAt(first, 6, 2, 1), ">");
    EXPECT_EQ(trimmed(textAt(first, 8, 4, 76)), "2.  2026-12-24 18:00 out  5550108                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(first, 16, 4, 76)), "6.  2026-12-24 14:00 out  5550104                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(first, 18, 4, 76)), "7.  2026-12-24 13:00 in   5550103                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(first, 20, 4, 76)), "8.  2026-12-24 12:00 out  5550102                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(first, 22, 4, 76)),
              "1-8 Choose  Enter Entry  S Again  T To Number  PgDn Older  Esc Return");
    EXPECT_EQ(trimmed(textAt(first, 24, 4, 20)), "Page 1 of 2");
    const Screen& second = seen[2];
    EXPECT_EQ(trimmed(textAt(second, 6, 4, 76)), "1.  2026-12-24 11:00 out  5550101                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(second, 8, 4, 76)), "2.  2026-12-24 10:00 out  5550100                       3/3    sent");
    EXPECT_EQ(trimmed(textAt(second, 10, 4, 76)), "");
    EXPECT_EQ(trimmed(textAt(second, 24, 4, 20)), "Page 2 of 2");
    const Screen& entry = seen[4];
    const std::vector<std::string> expected = {"Time:       2026-12-24 19:00:00",
                                               "Direction:  outgoing",
                                               "Number:     5550109",
                                               "Name:       Branch North",
                                               "Station:    not told by the line",
                                               "Pages:      1 of 3",
                                               "Seconds:    0",
                                               "Line:       efax ttyS0",
                                               "Result:     failed",
                                               "Reason:     NO CARRIER",
                                               "Files:      memo.txt",
                                               "Job:        -",
                                               "Documents:  kept (S sends them again)",
                                               "Report:     none; V makes one"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(trimmed(textAt(entry, 4 + static_cast<int>(i), 4, 76)), expected[i]);
    }
    EXPECT_EQ(trimmed(textAt(entry, 22, 4, 76)), "S Send Again  T To Number  V View Report  Esc Back to the List");
    ASSERT_EQ(resends.size(), 1u);
    EXPECT_EQ(resends[0].kept, kept);
    EXPECT_EQ(resends[0].dialString, "5550109");
    EXPECT_EQ(resends[0].when, "2026-12-24 19:00");
}

// T sends it to a number typed; a received fax or one whose documents
// are gone cannot be sent again.
TEST_F(JournalPageTest, ToATypedNumberAndOnlyWhatIsKept) {
    OptionsRun screen(dir);
    screen.terminal.type("t").type("7").type("s").type("1").type("t").type("(555) 777-0000\r");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    EXPECT_TRUE(screen.said("Only a fax that was sent can be sent again."));
    ASSERT_EQ(screen.resends.size(), 1u);
    EXPECT_EQ(screen.resends[0].dialString, "(555) 777-0000");

    std::filesystem::remove_all(keptDirectory() / kept);
    OptionsRun gone(dir);
    gone.terminal.type("t").type("s").press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(gone.run(), OptionsChoice::Save);
    EXPECT_TRUE(gone.resends.empty());
    EXPECT_TRUE(gone.said("The documents of that fax are not kept (kept 30 days, at most 50 MB)."));
}

// V shows the chosen fax's transmission report through FAX VIEW, making
// it first for a line that has none; a received fax has none.
TEST_F(JournalPageTest, VShowsTheReport) {
    OptionsRun screen(dir);
    screen.terminal.type("t").type("\r").type("v");
    screen.terminal.press(KeyPress::character(key::kEsc)).type("7").type("v");
    screen.terminal.press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    ASSERT_EQ(screen.terminal.commands.size(), 1u);
    const std::string& shell = screen.terminal.commands[0].argv.back();
    const std::string pdf = (reportsDirectory() / "line-10.pdf").string();
    EXPECT_NE(shell.find(" VIEW '" + pdf + "'"), std::string::npos) << shell;
    EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
    EXPECT_TRUE(screen.said("Only a fax sent on a line has a transmission report."));
}

TEST(JournalPage, AnEmptyJournalSaysSo) {
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    OptionsRun screen(dir);
    screen.terminal.type("t").type("s").press(KeyPress::character(key::kEsc)).type("q");
    EXPECT_EQ(screen.run(), OptionsChoice::Save);
    const Screen seen = screen.page("VESTRAL Fax Utility Journal");
    EXPECT_EQ(trimmed(textAt(seen, 6, 8, 60)), "The journal is empty: no fax sent or received yet.");
    EXPECT_EQ(screen.terminal.bells, 1);
}

}  // namespace
}  // namespace vestral::fax
