// abook's csv and palmcsv output (no header row), mutt's aliases and
// pine's address book, as abook --convert writes them; a fax number there
// is a mail-to-fax gateway's address, or palmcsv's fax column.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "exchange/exchange_run.hpp"

using namespace vestral::exchange;

namespace {

using Found = std::vector<std::pair<std::string, std::string>>;  // name, fax number

// Keeps just the name and fax number of each contact, in file order. A reported error fails the
// test and prints the text, but whatever contacts came with it are still returned, so the caller's
// comparison runs as well.
Found read(std::string_view text) {
    Found found;
    const ContactFile file = readContacts(text);
    EXPECT_EQ(file.error, "") << text;
    for (const auto& c : file.contacts) found.emplace_back(c.name, c.faxNumber);
    return found;
}

// The palmcsv rows put the last part of the name first, so Corp and ACME give "ACME Corp". Their
// seventh column is the fax number; the fifth, 212 5550199, must not be taken for it. Where the
// seventh is empty, the address in the ninth supplies the digits before its @.
TEST(OtherBooksTest, EachIsToldByItsContentAndReadForItsNamesAndFaxNumbers) {
    const struct {
        const char* what;
        const char* text;
        Found want;
    } cases[] = {
        {"abook csv",
         "\"ACME Corp\",\"info@acme.example,sales@acme.example\",\"\",\"\",\"acme\"\n"
         "\"Gateway Corp\",\"+1-609-555-0177@fax.example\",\"\",\"some notes\",\"\"\n",
         {{"ACME Corp", ""}, {"Gateway Corp", "+1-609-555-0177"}}},
        {"abook palmcsv",
         "\"Corp\",\"ACME\",\"\",\"\",\"212 5550199\",\"\",\"212 "
         "5550100\",\"\",\"info@acme.example\",\"\",\"\",\"\",\"\","
         "\"\",\"acme\",\"\",\"\",\"\",\"\",\"0\",\"abook\"\n"
         "\"Ltd\",\"No "
         "Fax\",\"\",\"\",\"\",\"\",\"\",\"\",\"2125550111@fax.example\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
         "\"\",\"\",\"\",\"0\",\"abook\"\n",
         {{"ACME Corp", "212 5550100"}, {"No Fax Ltd", "2125550111"}}},
        {"mutt aliases",
         "# from abook\nalias acme ACME Corp <info@acme.example>\n"
         "alias gw \"Gateway Corp\" <2125550100@fax.example>, <other@example.com>\nalias bare <x@example.com>\n",
         {{"ACME Corp", ""}, {"Gateway Corp", "2125550100"}, {"bare", ""}}},
        {"pine address book",
         "acme\tACME Corp\t(info@acme.example,4165550123@fax.example)\t\tnotes\n"
         "\tM\xC3\xBCller, Hans\thans@example.de\t\t\n"
         "long\tLong Lines\t(a@example.com,\n   +442079460958@fax.example)\t\t\n",
         {{"ACME Corp", "4165550123"}, {"Hans M\xC3\xBCller", ""}, {"Long Lines", "+442079460958"}}},
    };
    // Whole lists are compared, so a missing, extra or reordered contact fails too.
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.what;
}

// A has just an address, so the digits before the @ become its number. B has both, and its fax
// line wins: 609 5550177, not 2125550100.
TEST(OtherBooksTest, AnAbookFileTakesAGatewaysAddressWhenItHasNoFaxLine) {
    EXPECT_EQ(read("[format]\nprogram=abook\n\n[0]\nname=A\nemail=5550100123@fax.example\n\n[1]\nname=B\n"
                   "email=2125550100@fax.example\nfax=609 5550177\n"),
              (Found{{"A", "5550100123"}, {"B", "609 5550177"}}));
}

}  // namespace
