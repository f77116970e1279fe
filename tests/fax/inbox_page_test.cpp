/*
 * Drives the inbox page through the options screen with typed keys, then checks three things: the
 * rows drawn, the entries left in the inbox, and what reached the hooks. Each test queues its
 * whole key script before runOptionsScreen starts, and onWait gets the screen as it stands before
 * each key, so index n of a recording shows the effect of the first n keys. The fixture fills an
 * inbox in a temporary folder and installs hooks that record viewed files and faxes to send on.
 * The last test uses neither, as it needs an inbox with nothing in it.
 */
#include "fax/screen/inbox_page.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "fax/screen/options_screen.hpp"
#include "fax_test_support.hpp"
#include "support/fake_terminal.hpp"

namespace vestral::fax {
namespace {

using vestral::test::FakeTerminal;
using vestral::test::textAt;
using vestral::test::trimmed;

// Faxes are numbered 1 to 9 in the order added, while the page lists them newest first. So row
// choice 2 is fax 8, stored as fax-8.tif and found at index 7 of entries().
class InboxPageTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FaxSettings settings;
    std::vector<InboxForward> forwards;
    std::vector<std::string> viewed;

    void SetUp() override {
        settings.inbox = dir.file("inbox");
        settings.outbox = dir.file("outbox");
        Inbox inbox(settings.inbox);
        // Nine faxes, the newest last: two pages of seven.
        for (int i = 1; i <= 9; ++i) {
            InboxEntry e;
            // The hour runs from 10:00 for fax 1 to 18:00 for fax 9, so order by time and order by
            // number agree.
            e.received = "2027-01-05 1" + std::to_string(i - 1) + ":00";
            e.source = "efax answer";
            e.remote = "fax" + std::to_string(i);
            e.pages = i;
            // Three kinds of sender for the rows: fax 9 has a name and a number, fax 8 a station
            // that is text and is shown in quotes, the others a bare number such as 555 0103.
            e.station = i == 9 ? "555 123 4567" : i == 8 ? "Head Office" : "555 010" + std::to_string(i);
            e.name = i == 9 ? "ACME FAX" : "";
            const std::string pages = dir.file("p" + std::to_string(i));
            // Three bytes are enough, since these tests never decode a page: viewing goes to a
            // hook, tiff2pdf is replaced by a script, and the page count shown comes from the
            // entry.
            test::writeFile(pages, "II*");
            InboxEntry stored;
            std::string error;
            ASSERT_EQ(inbox.add(e, pages, stored, error), Inbox::Added::Added) << error;
        }
        InboxEntry now;
        std::string error;
        std::vector<InboxEntry> entries;
        ASSERT_TRUE(inbox.read(entries, error));
        // Fax 9 gets its mailed fields but keeps its state, so its row must still say new with the
        // mailing on the line below. The condition returns true, so the change is made whatever
        // the entry holds.
        ASSERT_EQ(inbox.change(
                      "9", [](const InboxEntry&) { return true; },
                      [](InboxEntry& e) {
                          e.mailed = "2027-01-05 18:01";
                          e.mailedTo = "acme-desk@example.org";
                      },
                      now, error),
                  Inbox::Changed::Changed);
        // The hooks hold this fixture's address and that of its forwards, so TearDown must clear
        // them before the fixture is destroyed.
        setInboxHooks({[this](const std::string& path) { viewed.push_back(path); }, &forwards});
    }
    void TearDown() override { setInboxHooks({}); }

    // Opens the inbox folder anew instead of asking the screen, so a test sees what was really
    // stored. The order is oldest first: fax n is at n - 1.
    std::vector<InboxEntry> entries() const {
        std::vector<InboxEntry> all;
        std::string error;
        Inbox(settings.inbox).read(all, error);
        return all;
    }
};

TEST_F(InboxPageTest, NewestFirstPagedWithWhatBecameOfEach) {
    FakeTerminal terminal;
    terminal.type("x");
    terminal.extended(key::kPageDown);
    // The first Esc leaves the inbox page, the second the options screen.
    terminal.press(KeyPress::character(key::kEsc)).press(KeyPress::character(key::kEsc));
    std::vector<Screen> seen;
    terminal.onWait = [&](const Screen& s) { seen.push_back(s); };
    Console console(terminal);
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", ""), OptionsChoice::Discard);
    ASSERT_GE(seen.size(), 3u);
    // The keys below the key row: the inbox first.
    EXPECT_EQ(trimmed(textAt(seen[0], 24, 4, 7)), "X Inbox");
    // seen[0] is the options screen, seen[1] the inbox after X, seen[2] the inbox after PgDn.
    const Screen& first = seen[1];
    EXPECT_EQ(trimmed(textAt(first, 2, 4, 30)), "VESTRAL Fax Utility Inbox");
    EXPECT_EQ(trimmed(textAt(first, 4, 4, 76)), kInboxHeading);
    // Each fax takes two rows, so choice n stands on row 6 + 2 * (n - 1): the seventh, fax 3, is
    // on row 18. The second row tells of mailing.
    EXPECT_EQ(trimmed(textAt(first, 6, 4, 76)), "1.  2027-01-05 18:00 ACME FAX, 555 123 4567          9      new");
    EXPECT_EQ(textAt(first, 6, 2, 1), ">");
    EXPECT_EQ(trimmed(textAt(first, 7, 8, 71)), "mailed 2027-01-05 18:01 to acme-desk@example.org");
    EXPECT_EQ(trimmed(textAt(first, 8, 4, 76)), "2.  2027-01-05 17:00 \"Head Office\"                   8      new");
    EXPECT_EQ(trimmed(textAt(first, 18, 4, 76)), "7.  2027-01-05 12:00 555 0103                        3      new");
    EXPECT_EQ(trimmed(textAt(first, 22, 4, 76)),
              "1-7 Choose  V View  D Done  F Fax On  M Mail  PgDn Older  Esc Return");
    EXPECT_EQ(trimmed(textAt(first, 24, 4, 20)), "Page 1 of 2");
    const Screen& second = seen[2];
    EXPECT_EQ(trimmed(textAt(second, 6, 4, 76)), "1.  2027-01-05 11:00 555 0102                        2      new");
    EXPECT_EQ(trimmed(textAt(second, 8, 4, 76)), "2.  2027-01-05 10:00 555 0101                        1      new");
    // Nine faxes less the seven on page one leave two, so the third place must be blank and not
    // still show a row of the page before.
    EXPECT_EQ(trimmed(textAt(second, 10, 4, 76)), "");
    EXPECT_EQ(trimmed(textAt(second, 24, 4, 20)), "Page 2 of 2");
}

// V shows the fax and marks it seen, D marks the chosen one done with who
// and when; a mark made meanwhile by someone else is said, not overwritten.
TEST_F(InboxPageTest, ViewDoneAndAMarkMadeMeanwhile) {
    FakeTerminal terminal;
    // V comes before any choice and so acts on the newest, fax 9; 2 then moves the choice to fax 8
    // for D.
    terminal.type("x").type("v").type("2").type("d");
    terminal.press(KeyPress::character(key::kEsc)).press(KeyPress::character(key::kEsc));
    std::vector<std::string> messages;
    terminal.onWait = [&](const Screen& s) { messages.push_back(trimmed(textAt(s, 23, 4, 75))); };
    Console console(terminal);
    runOptionsScreen(console, settings, "fax.conf", "");
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0], (std::filesystem::path(settings.inbox) / "faxes" / "fax-9.tif").string());
    std::vector<InboxEntry> all = entries();
    EXPECT_EQ(all[8].state, kInboxSeen);
    EXPECT_EQ(all[7].state, kInboxDone);
    EXPECT_EQ(all[7].by, userName());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Fax 8 is done."), messages.end());

    // Someone else marks fax 7 done while this page shows it new.
    FakeTerminal late;
    late.type("x").type("3").type("d");
    late.press(KeyPress::character(key::kEsc)).press(KeyPress::character(key::kEsc));
    messages.clear();
    int waits = 0;
    late.onWait = [&](const Screen& s) {
        // The third wait: the page has fax 7 chosen, D comes next.
        if (++waits == 3) {
            InboxEntry after;
            std::string error;
            Inbox(settings.inbox)
                .change(
                    "7", [](const InboxEntry&) { return true; },
                    [](InboxEntry& e) {
                        e.state = kInboxDone;
                        e.by = "bea";
                        e.at = "2027-01-05 18:30";
                    },
                    after, error);
        }
        messages.push_back(trimmed(textAt(s, 23, 4, 75)));
    };
    Console again(late);
    runOptionsScreen(again, settings, "fax.conf", "");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Changed meanwhile: fax 7 is done (bea, 2027-01-05 18:30); nothing done."),
              messages.end());
    // The message alone would not prove the mark was kept; the stored name does.
    EXPECT_EQ(entries()[6].by, "bea");
}

TEST_F(InboxPageTest, FaxOnToANumberTypedOnceTheScreenCloses) {
    FakeTerminal terminal;
    // No Esc is queued: Enter after the number ends both pages, and the result is Save, where
    // leaving by Esc gave Discard.
    terminal.type("x").type("2").type("f").type("(555) 777-0000\r");
    Console console(terminal);
    EXPECT_EQ(runOptionsScreen(console, settings, "fax.conf", ""), OptionsChoice::Save);
    ASSERT_EQ(forwards.size(), 1u);
    // The number is handed on as typed, brackets and hyphen included.
    EXPECT_EQ(forwards[0].dialString, "(555) 777-0000");
    EXPECT_EQ(forwards[0].file, (std::filesystem::path(settings.inbox) / "faxes" / "fax-8.tif").string());
    EXPECT_EQ(forwards[0].about, "fax 8 from \"Head Office\"");
}

// M mails the chosen fax now, to the addresses typed (the field fits the
// row), and the page shows it mailed.
TEST_F(InboxPageTest, MailANowToAnAddressTyped) {
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    // Stands in for the mailer: its arguments go to one file and the message from standard input
    // to another, so nothing is sent.
    test::writeFile(bin + "/sendmail",
                    "#!/bin/sh\necho \"$@\" > " + dir.file("args") + "\ncat > " + dir.file("mail") + "\n");
    ::chmod((bin + "/sendmail").c_str(), 0755);
    // The second argument is taken as the output path, and a bare PDF header is written there.
    test::writeFile(bin + "/tiff2pdf", "#!/bin/sh\necho '%PDF-1.4' > \"$2\"\n");
    ::chmod((bin + "/tiff2pdf").c_str(), 0755);
    // The scripts' folder goes first so that they are found before installed programs; the rest of
    // PATH stays, as the scripts need cat.
    test::ScopedEnv path{"PATH", bin + ":" + std::getenv("PATH")};
    // A different address from those typed, so the checks below show that the typed ones are used.
    settings.mailTo = "office@example.org";
    FakeTerminal terminal;
    terminal.type("x").type("2").type("m").type("boss@example.org, clerk@example.org\r");
    terminal.press(KeyPress::character(key::kEsc)).press(KeyPress::character(key::kEsc));
    std::vector<std::string> messages;
    std::vector<Screen> seen;
    terminal.onWait = [&](const Screen& s) {
        messages.push_back(trimmed(textAt(s, 23, 4, 75)));
        seen.push_back(s);
    };
    Console console(terminal);
    runOptionsScreen(console, settings, "fax.conf", "");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Mailed fax 8 to boss@example.org, clerk@example.org."),
              messages.end());
    // With -t sendmail takes the recipients from the message's headers, so the To line checked
    // next decides who gets the fax.
    EXPECT_EQ(test::readFile(dir.file("args")), "-t -oi\n");
    const std::string mail = test::readFile(dir.file("mail"));
    EXPECT_NE(mail.find("To: boss@example.org, clerk@example.org"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: Fax from \"Head Office\": 8 pages"), std::string::npos) << mail;
    EXPECT_EQ(entries()[7].mailedTo, "boss@example.org, clerk@example.org");
    ASSERT_GE(seen.size(), 2u);
    // The last wait is back on the options screen, so the one before it is the inbox page after
    // mailing. Row 9 is the second row of choice 2.
    EXPECT_EQ(trimmed(textAt(seen[seen.size() - 2], 9, 8, 71)),
              "mailed " + entries()[7].mailed + " to boss@example.org, clerk@example.org");
}

TEST(InboxPage, AnEmptyInboxSaysSo) {
    test::TempDir dir;
    FaxSettings settings;
    settings.inbox = dir.file("inbox");
    FakeTerminal terminal;
    terminal.type("x").type("d").press(KeyPress::character(key::kEsc)).press(KeyPress::character(key::kEsc));
    std::vector<Screen> seen;
    terminal.onWait = [&](const Screen& s) { seen.push_back(s); };
    Console console(terminal);
    runOptionsScreen(console, settings, "fax.conf", "");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(trimmed(textAt(seen[1], 6, 8, 70)), "The inbox is empty: FAX receive-due brings received faxes in.");
    // D with no fax to act on rings the bell, and X and the two Esc keys must not.
    EXPECT_EQ(terminal.bells, 1);
}

}  // namespace
}  // namespace vestral::fax
