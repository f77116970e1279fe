#include "fax/commands/request.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

using Words = std::vector<std::string>;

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
        EXPECT_EQ(r.action, Action::Send) << c.words[1];
        EXPECT_EQ(r.names, c.names);
        EXPECT_EQ(r.dialString, c.dial);
        EXPECT_TRUE(r.problem.empty());
    }
}

TEST(ParseRequest, ReceiveViewAndOptionsInAnyCase) {
    Request r = parseRequest({"RECEIVE", "/faxes/IN1", "IN2"});
    EXPECT_EQ(r.action, Action::Receive);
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

TEST(ParseRequest, MissingPartsAndOtherLinesGiveUsageWithTheReason) {
    struct Case {
        Words words;
        std::string problem;
    };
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
    };
    for (const Case& c : cases) {
        const Request r = parseRequest(c.words);
        EXPECT_EQ(r.action, Action::Usage);
        EXPECT_EQ(r.problem, c.problem);
    }
}

TEST(UsageText, NamesEveryAcceptedForm) {
    const std::string text = usageText();
    for (const char* form : {"FAX SEND <file> [<file>...] TO <number>", "FAX RECEIVE <file> [<file>...]",
                             "FAX VIEW <file>", "FAX options"}) {
        EXPECT_NE(text.find(form), std::string::npos) << form;
    }
}

TEST(HelpText, FitsEightyColumnsAndNamesFormsLinesKeysAndEnvironment) {
    const std::string help = helpText();
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    for (const char* word :
         {"FAX SEND", "FAX RECEIVE", "FAX VIEW", "FAX options", "spool", "hylafax", "efax", "fax.conf", "hylafax.host",
          "efax.device", "efax.options", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR", "PAGER"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(versionText(), "FAX (VESTRAL fax utility) 1.0\n");
}

}  // namespace
}  // namespace vestral::fax
