/*
 * Checks how the words of a command line become a Request, and what the texts shown to the user
 * contain. Most tests run words through parseRequest and compare the action and the fields that go
 * with it: names, numbers, times and journal options. Words that fit no form come back as
 * Action::Usage with a full sentence in problem. The last tests search the usage and help texts
 * for the forms and settings they must name, taking the rows for the fax lines from lineTable()
 * itself.
 */
#include "fax/commands/request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "fax/lines/fax_line.hpp"
#include "vestral_version.hpp"

namespace vestral::fax {
namespace {

using Words = std::vector<std::string>;

// The words after TO are joined by one blank, so 1, 800, 555 and 1234 give "1 800 555 1234". A
// dial string that arrives as one word keeps its blanks at the end.
TEST(ParseRequest, SendTakesNamesUpToTheLastToAndJoinsTheRest) {
    struct Case {
        Words words;
        Words names;
        std::string dial;
    };
    const Case cases[] = {
        // As the phone book's shell line arrives: the dial string one word.
        {{"SEND", "/faxes/MEMO1", "REPORT2", "TO", "91212555-1234             "},
         {"/faxes/MEMO1", "REPORT2"},
         "91212555-1234             "},
        {{"send", "memo", "to", "5551234"}, {"memo"}, "5551234"},
        {{"Send", "a", "To", "1", "800", "555", "1234"}, {"a"}, "1 800 555 1234"},
        // A document called "to": the last TO counts.
        {{"SEND", "to", "TO", "5551234"}, {"to"}, "5551234"},
    };
    for (const Case& c : cases) {
        const Request r = parseRequest(c.words);
        // The second word labels a failure, so each row here needs at least two words.
        EXPECT_EQ(r.action, Action::Send) << c.words[1];
        EXPECT_EQ(r.names, c.names);
        EXPECT_EQ(r.dialString, c.dial);
        EXPECT_TRUE(r.problem.empty());
    }
}

// Only the command word is matched without regard to case; the names after it are kept as typed,
// with their directories.
TEST(ParseRequest, ReceiveViewAndOptionsInAnyCase) {
    Request r = parseRequest({"RECEIVE", "/faxes/IN1", "IN2"});
    EXPECT_EQ(r.action, Action::Receive);
    // The parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(r.names, (Words{"/faxes/IN1", "IN2"}));
    r = parseRequest({"receive", "x"});
    EXPECT_EQ(r.action, Action::Receive);
    r = parseRequest({"VIEW", "IN1"});
    EXPECT_EQ(r.action, Action::View);
    EXPECT_EQ(r.names, (Words{"IN1"}));
    r = parseRequest({"vIeW", "x"});
    EXPECT_EQ(r.action, Action::View);
    EXPECT_EQ(parseRequest({"options"}).action, Action::Options);
    EXPECT_EQ(parseRequest({"OPTIONS"}).action, Action::Options);
}

// Several recipients, each after its own TO, and a time after AT; a part
// before a TO that cannot be dialled belongs to the documents, unless it
// is a number mistyped.
TEST(ParseRequest, SeveralRecipientsAndATimeToSendAt) {
    struct Case {
        Words words;
        Words names;
        Words dials;
        // The words after AT joined by one blank, so tomorrow and 07:30 give "tomorrow 07:30";
        // empty if the line has no AT.
        std::string at;
    };
    // Where a part stands matters as well as how it looks. In "to notes TO 5550102" the word notes
    // comes before any number and is a document; in "TO 5550102 TO notes TO 5550103" a number has
    // already been met, so it is a recipient. In "a to TO 555" nothing stands between the two TOs,
    // so the first is a document's name.
    const Case cases[] = {
        {{"SEND", "memo", "TO", "5550102", "TO", "5550199"}, {"memo"}, {"5550102", "5550199"}, ""},
        {{"SEND", "a", "b", "TO", "(555) 010-2", "to", "1 800 555", "TO", "9"},
         {"a", "b"},
         {"(555) 010-2", "1 800 555", "9"},
         ""},
        {{"SEND", "memo", "TO", "5550102", "AT", "18:00"}, {"memo"}, {"5550102"}, "18:00"},
        {{"SEND", "memo", "TO", "5550102", "TO", "5550199", "at", "tomorrow", "07:30"},
         {"memo"},
         {"5550102", "5550199"},
         "tomorrow 07:30"},
        // Documents called "to" and "notes": not numbers, so documents.
        {{"SEND", "to", "notes", "TO", "5550102", "TO", "5550199"}, {"to", "notes"}, {"5550102", "5550199"}, ""},
        {{"SEND", "a", "to", "TO", "555", "TO", "666"}, {"a", "to"}, {"555", "666"}, ""},
        // A number that does not dial among numbers, or mostly digits, is
        // a recipient still: the send says what is wrong with it.
        {{"SEND", "memo.txt", "TO", "5550102", "TO", "555;x", "TO", "5550103"},
         {"memo.txt"},
         {"5550102", "555;x", "5550103"},
         ""},
        {{"SEND", "memo", "TO", "555-01x2", "TO", "5550103"}, {"memo"}, {"555-01x2", "5550103"}, ""},
        {{"SEND", "memo", "TO", "5550102", "TO", "notes", "TO", "5550103"},
         {"memo"},
         {"5550102", "notes", "5550103"},
         ""},
        // A document's name with a digit or two stays a document.
        {{"SEND", "to", "report2.txt", "TO", "5550102"}, {"to", "report2.txt"}, {"5550102"}, ""},
    };
    for (const Case& c : cases) {
        const Request r = parseRequest(c.words);
        EXPECT_EQ(r.action, Action::Send) << c.words[1];
        EXPECT_EQ(r.names, c.names) << c.words[1];
        EXPECT_EQ(r.dialStrings, c.dials) << c.words[1];
        // dialString repeats the first recipient beside the full list. front() needs a row with at
        // least one number.
        EXPECT_EQ(r.dialString, c.dials.front());
        EXPECT_EQ(r.sendAt, c.at);
    }
}

TEST(ParseRequest, JournalAndSendDue) {
    // Each parse below replaces the whole Request, so an option set by one line must not show in
    // the next. Without options, since is empty and failedOnly is false.
    Request r = parseRequest({"journal"});
    EXPECT_EQ(r.action, Action::Journal);
    EXPECT_EQ(r.since, "");
    EXPECT_FALSE(r.failedOnly);
    r = parseRequest({"JOURNAL", "--since", "2026-12-01", "--failed"});
    EXPECT_EQ(r.action, Action::Journal);
    EXPECT_EQ(r.since, "2026-12-01");
    EXPECT_TRUE(r.failedOnly);
    r = parseRequest({"journal", "--since=7d"});
    EXPECT_EQ(r.since, "7d");
    // A value may be the next word or follow an equals sign, and one line may mix both forms.
    r = parseRequest({"journal", "--export", "/tmp/audit", "--since", "2026-01-01", "--until=2026-06-30"});
    EXPECT_EQ(r.action, Action::Journal);
    EXPECT_EQ(r.exportTo, "/tmp/audit");
    EXPECT_EQ(r.since, "2026-01-01");
    EXPECT_EQ(r.until, "2026-06-30");
    EXPECT_FALSE(r.verify);
    EXPECT_TRUE(parseRequest({"journal", "--verify"}).verify);
    r = parseRequest({"report", "2026-12-24", "14:52"});
    EXPECT_EQ(r.action, Action::Report);
    // Date and time arrive as two words and are joined by a blank into a single name; a job number
    // alone passes unchanged.
    EXPECT_EQ(r.names, (Words{"2026-12-24 14:52"}));
    EXPECT_EQ(parseRequest({"REPORT", "12"}).names, (Words{"12"}));
    EXPECT_EQ(parseRequest({"send-due"}).action, Action::SendDue);
    EXPECT_EQ(parseRequest({"SEND-DUE"}).action, Action::SendDue);
}

TEST(ParseRequest, MissingPartsAndOtherLinesGiveUsageWithTheReason) {
    struct Case {
        Words words;
        std::string problem;
    };
    // Some rows fix which reason wins. SEND alone lacks both names and TO, and TO is reported. AT
    // ends the part before it, so "TO AT 18:00" has no number. A TO with nothing after it is an
    // error even when a good recipient precedes it.
    const Case cases[] = {
        {{}, "No command given."},
        {{"SEND", "memo"}, "SEND needs TO and the number to dial."},
        {{"SEND", "TO", "5551234"}, "SEND needs the names of the documents before TO."},
        {{"SEND", "memo", "TO"}, "SEND needs the number to dial after TO."},
        {{"SEND"}, "SEND needs TO and the number to dial."},
        {{"RECEIVE"}, "RECEIVE needs the names of the files to store the faxes in."},
        {{"VIEW"}, "VIEW needs the name of the file to show."},
        {{"VIEW", "a", "b"}, "VIEW shows one file at a time."},
        {{"options", "x"}, "options takes nothing after it."},
        {{"PRINT", "x"}, "Unknown command \"PRINT\"."},
        {{"SEND", "memo", "TO", "5550102", "AT"}, "AT needs the time to send at (18:00, tomorrow 07:30)."},
        {{"SEND", "memo", "TO", "AT", "18:00"}, "SEND needs the number to dial after TO."},
        {{"SEND", "memo", "TO", "5550102", "TO"}, "SEND needs the number to dial after TO."},
        {{"journal", "--since"},
         "journal --since needs the time after it (2026-12-01, \"2026-12-24 14:00\", today, 7d)."},
        {{"journal", "--failed", "--until"},
         "journal --until needs the time after it (2026-12-01, \"2026-12-24 14:00\", today, 7d)."},
        {{"journal", "all"},
         "journal takes --since WHEN, --until WHEN, --failed, --verify and --export DIR, not \"all\"."},
        {{"journal", "--export"}, "journal --export needs the directory to write into."},
        {{"journal", "--verify", "--failed"}, "journal --verify checks the whole journal and takes nothing else."},
        {{"report"}, "report needs the job or the time of the journal line (\"2026-12-24 14:52\")."},
        {{"send-due", "now"}, "send-due takes nothing after it."},
    };
    for (const Case& c : cases) {
        const Request r = parseRequest(c.words);
        // The row is not labelled by its words here, because the first one has none to index.
        EXPECT_EQ(r.action, Action::Usage);
        EXPECT_EQ(r.problem, c.problem);
    }
}

TEST(UsageText, NamesEveryAcceptedForm) {
    const std::string text = usageText();
    // Each form is looked for as a piece of the text, so the order of the forms and the words
    // around them are free.
    for (const char* form :
         {"FAX SEND <file> [<file>...] TO <number>", "FAX RECEIVE <file> [<file>...]", "FAX VIEW <file>", "FAX options",
          "[TO <number>...] [AT <time>]", "FAX journal [--since <when>] [--until <when>] [--failed]",
          "FAX journal --verify", "FAX journal --export <dir>", "FAX report <job or time>", "FAX send-due"}) {
        EXPECT_NE(text.find(form), std::string::npos) << form;
    }
}

TEST(HelpText, FitsEightyColumnsAndNamesFormsLinesKeysAndEnvironment) {
    const std::string help = helpText();
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        // The width is counted in bytes, and 80 itself is allowed. Every line, the last included,
        // has to end in a line feed: without one, find gives npos and the difference is far above
        // 80.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    for (const char* word :
         {"FAX SEND",     "FAX RECEIVE", "FAX VIEW",       "FAX options",     "spool",          "hylafax",
          "efax",         "fax.conf",    "hylafax.host",   "efax.device",     "efax.options",   "resolution",
          "cover",        "keep.days",   "keep.megabytes", "journal.years",   "station-check",  "confirm-new",
          "stations.tsv", "journal.tsv", "cover.ps",       "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR",
          "PAGER"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // Compared whole, but built from kVersion, so a new version number needs no change here.
    EXPECT_EQ(versionText(), std::string("FAX (VESTRAL fax utility) ") + kVersion + "\n");
}

// The lines and their settings come from the line table: each line has a
// row of its own with its words, each of its settings one under fax.conf's.
TEST(HelpText, ListsEveryLineOfTheTableAndItsSettings) {
    const std::string help = helpText();
    for (const LineRow& line : lineTable()) {
        std::string row = "\n  " + std::string(line.name);
        // The twelve characters include the line feed that ties the row to the start of a line. A
        // name of four letters thus gets five blanks before its help; one of more than nine would
        // be cut.
        row.resize(12, ' ');
        EXPECT_NE(help.find(row + line.help + "\n"), std::string::npos) << line.name;
        for (const Setting& setting : line.settings()) {
            std::string own = "\n  " + std::string(setting.conf);
            // The help starts after 28 characters, line feed included, or one blank after a longer
            // name. A conf of 11 letters makes 14 characters and gets 14 blanks; one of 25 makes
            // 28 and is widened to 29.
            own.resize(std::max<std::size_t>(own.size() + 1, 28), ' ');
            const std::string_view help0 = setting.help;
            // Only the first line of a setting's help is compared. If it has just one, find gives
            // npos and substr takes it all.
            EXPECT_NE(help.find(own + std::string(help0.substr(0, help0.find('\n'))) + "\n"), std::string::npos)
                << setting.conf;
        }
    }
    // The setting that chooses the line is compared with a fixed text, not with the table, so a
    // change to this row of the help has to be made here too.
    EXPECT_NE(help.find("\n  line                     spool, hylafax or efax (\"backend\" is read too)\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vestral::fax
