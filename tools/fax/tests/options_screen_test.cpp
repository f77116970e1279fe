/*
 * Drives the options screen through a fake terminal: keys are queued first, runOptionsScreen then
 * consumes them until q or Esc ends it, and the test inspects the returned choice, the settings
 * and the screen text. Each test points the outbox into its own scratch directory, because the
 * screen reports what waits there and an empty setting would mean the user's default outbox. Rows
 * and columns count from 1.
 */
#include "fax/options_screen.hpp"

#include <gtest/gtest.h>

#include "fax_test_support.hpp"
#include "support/fake_terminal.hpp"

namespace vestral::fax {
namespace {

using vestral::test::FakeTerminal;
using vestral::test::rowText;
using vestral::test::textAt;

// Removes the blanks that fill a row, so expected texts need not be padded to the field width.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(OptionsScreen, FramedLabelsAndValues) {
    test::ScratchPath dir;
    FakeTerminal terminal;
    terminal.type("q");
    Screen seen;
    // Copies the screen at each wait for a key, so the checks below see what the user saw before
    // q.
    terminal.onWait = [&](const Screen& s) { seen = s; };
    Console console(terminal);
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    EXPECT_EQ(runOptionsScreen(console, settings, "/home/ann/.config/vestral/fax.conf", ""), OptionsChoice::Save);

    // The frame is 80 columns: two corners and 78 bars. The bar takes several bytes in UTF-8, so
    // it is appended as a string and cannot be repeated as a char.
    EXPECT_EQ(
        rowText(seen, 1), "╔" + std::string() + [] {
            std::string line;
            for (int i = 0; i < 78; ++i) line += "═";
            return line;
        }() + "╗");
    EXPECT_EQ(trimmed(textAt(seen, 2, 1, 79)), "║  VESTRAL Fax Utility Options   /home/ann/.config/vestral/fax.conf");
    EXPECT_EQ(textAt(seen, 2, 80, 1), "║");
    EXPECT_EQ(trimmed(textAt(seen, 4, 4, 76)), "A: Fax Line:        spool    (no fax line: sends wait in H)");
    EXPECT_EQ(trimmed(textAt(seen, 7, 4, 76)), "B: HylaFAX Host:    localhost");
    EXPECT_EQ(trimmed(textAt(seen, 9, 4, 76)), "C: HylaFAX Port:    4559");
    EXPECT_EQ(trimmed(textAt(seen, 11, 4, 76)), "D: HylaFAX User:");
    EXPECT_EQ(trimmed(textAt(seen, 13, 4, 76)), "E: sendfax Options:");
    EXPECT_EQ(trimmed(textAt(seen, 15, 4, 76)), "F: efax Device:     ttyS0");
    EXPECT_EQ(trimmed(textAt(seen, 17, 4, 76)), "G: efax Options:");
    EXPECT_EQ(trimmed(textAt(seen, 19, 4, 76)), "H: Outbox:          " + settings.outbox);
    // Nothing creates this directory, so a missing outbox has to read as an empty one.
    EXPECT_EQ(trimmed(textAt(seen, 20, 24, 55)), "The outbox is empty.");
    EXPECT_EQ(trimmed(textAt(seen, 22, 4, 76)), "A-H Change        Q Save and Return       Esc Return without Saving");
    EXPECT_EQ(trimmed(textAt(seen, 24, 55, 25)), "VESTRAL Fax Utility v1.0");
    // Key names bright, labels normal.
    EXPECT_EQ(vestral::test::rowAttributes(seen, 4).substr(3, 4), "BB..");
}

TEST(OptionsScreen, ChangesTheLineAndEditsValuesInPlace) {
    test::ScratchPath dir;
    FakeTerminal terminal;
    terminal.type("a");  // spool -> hylafax
    // Nine backspaces erase exactly "localhost".
    terminal.type("b").type(std::string(9, '\b')).type("fax.example.com\r");
    // Four backspaces clear 4559 and leave "." as the refused entry. The field stays open with
    // that text, so the next line needs one backspace before 14559.
    terminal.type("C").type("\b\b\b\b.\r");  // not a port: asked again
    terminal.type("\b14559\r");
    terminal.type("Z");  // no such key: a bell
    terminal.type("q");
    std::vector<std::string> messages;
    // Messages are collected at every wait because the complaint about the port may be gone from
    // the row by the end.
    terminal.onWait = [&](const Screen& s) { messages.push_back(trimmed(textAt(s, 23, 4, 75))); };
    Console console(terminal);
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", ""), OptionsChoice::Save);
    EXPECT_EQ(settings.backend, Backend::Hylafax);
    EXPECT_EQ(settings.hylafaxHost, "fax.example.com");
    EXPECT_EQ(settings.hylafaxPort, "14559");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "The port is a number, such as 4559."), messages.end());
    // One bell for the refused port and one for Z.
    EXPECT_EQ(terminal.bells, 2);
    EXPECT_EQ(trimmed(textAt(terminal.shown, 4, 24, 55)), "hylafax  (a HylaFAX server, B to E)");
    EXPECT_EQ(trimmed(textAt(terminal.shown, 7, 24, 55)), "fax.example.com");
}

TEST(OptionsScreen, EscLeavesTheSettingsAsTheyWere) {
    test::ScratchPath dir;
    FakeTerminal terminal;
    // Changes both the line and the device, five backspaces clearing ttyS0, before Esc; the checks
    // below would fail if either edit reached the caller's settings.
    terminal.type("aa").type("f\b\b\b\b\bttyUSB1\r").press(KeyPress::character(key::kEsc));
    Console console(terminal);
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", "fax.conf line 3: no \"=\" (left out)"),
              OptionsChoice::Discard);
    EXPECT_EQ(settings.backend, Backend::Spool);
    EXPECT_EQ(settings.efaxDevice, "ttyS0");
}

TEST(OptionsScreen, ShowsTheOutbox) {
    test::ScratchPath dir;
    test::writeFile(dir.file("memo"), "x");
    FaxSettings settings;
    settings.outbox = (dir.path() / "outbox").string();
    // Queued first, so this is the fax the screen must call the oldest, and it is named by
    // 5551234, not by the spelling with a hyphen.
    ASSERT_TRUE(queueInOutbox(settings.outbox, {dir.file("memo")}, "5551234", "555-1234").ok);
    ASSERT_TRUE(queueInOutbox(settings.outbox, {dir.file("memo")}, "5559999", "555-9999").ok);
    FakeTerminal terminal;
    terminal.type("q");
    Console console(terminal);
    runOptionsScreen(console, settings, "fax.conf", "");
    const std::string line = trimmed(textAt(terminal.shown, 20, 24, 55));
    // rfind from position 0 tests only the beginning, leaving the text after the parenthesis open.
    EXPECT_EQ(line.rfind("2 faxes wait in the outbox; the oldest to 5551234 (", 0), 0u) << line;
}

}  // namespace
}  // namespace vestral::fax
