/*
 * Checks reading and writing of CSV in memory, from raw text up to entries of the fax book.
 * parseCsv splits text into rows or reports an error, readCsvContacts picks the name and fax
 * columns by the header and notes the row of each contact, and entryFromContact turns a contact
 * into a numbered entry. writeCsv goes the other way, and the last test closes the loop by sending
 * its output back through the reader. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/csv.hpp"
#include "exchange/exchange_run.hpp"
#include "storage/fixed_text.hpp"

using namespace vestral::exchange;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The first line settles the separator for the whole text: "Name;Fax" has no comma, so semicolons
// split the rows and the later "1,5" stays one field. A line end after the last row adds no empty
// row, and a quote opens a quoted field only at the field's start, which is why O"Brien keeps its
// quote.
TEST(CsvParseTest, Rfc4180Shapes) {
    const struct {
        const char* what;
        std::string text;
        Rows rows;
    } cases[] = {
        {"CRLF lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF lines, no end on the last", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"lone CR lines", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"embedded comma", "\"Smith, Jones\",1\r\n", {{"Smith, Jones", "1"}}},
        {"embedded CRLF and LF", "\"line1\r\nline2\",\"x\ny\"\r\nz,w\r\n", {{"line1\r\nline2", "x\ny"}, {"z", "w"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\r\n", {{"say \"hi\"", ""}}},
        {"empty fields", ",,\r\n", {{"", "", ""}}},
        {"blanks are part of a field", " a , b \r\n", {{" a ", " b "}}},
        {"a quote inside an unquoted field", "O\"Brien,1\r\n", {{"O\"Brien", "1"}}},
        {"semicolons when the first line has no comma",
         "Name;Fax\r\n\"A;B\";1,5\r\n",
         {{"Name", "Fax"}, {"A;B", "1,5"}}},
        {"tabs when the first line has no comma", "Name\tFax\nA\t1\n", {{"Name", "Fax"}, {"A", "1"}}},
    };
    for (const auto& c : cases) {
        const CsvTable table = parseCsv(c.text);
        EXPECT_EQ(table.error, "") << c.what;
        EXPECT_EQ(table.rows, c.rows) << c.what;
    }
}

// The open quote swallows everything up to the end of the text, row 4 included. The error names
// row 3, where the field began, so that a user finds the quote and not the end of the file.
TEST(CsvParseTest, AQuoteNeverClosedIsAnError) {
    const CsvTable table = parseCsv("Name,Fax\r\nA,1\r\n\"B, unfinished,2\r\nC,3\r\n");
    EXPECT_EQ(table.error, "row 3: a quoted field is not closed");
}

struct HeaderCase {
    const char* what;
    std::string text;
    // name, fax number of the first contact
    std::string name, faxNumber;
    // True when the file has an area code column of its own, in which case areaCode comes from
    // that column; otherwise areaCode stays empty and faxNumber holds the whole number as written.
    bool separateAreaCode;
    std::string areaCode;
    // The header is usually row 1, so the first contact is on row 2. Only a case with rows before
    // its header needs another value.
    std::string where = "row 2";
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case's description
// where it would otherwise dump the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class CsvHeaderTest : public testing::TestWithParam<HeaderCase> {};

// The two ASSERTs must come first: contacts[0] is out of range when the reader failed or found
// nothing.
TEST_P(CsvHeaderTest, FindsTheColumns) {
    const HeaderCase& c = GetParam();
    const ContactFile file = readCsvContacts(c.text);
    ASSERT_EQ(file.error, "") << c.what;
    ASSERT_FALSE(file.contacts.empty()) << c.what;
    const Contact& first = file.contacts[0];
    EXPECT_EQ(first.where, c.where) << c.what;
    EXPECT_EQ(first.name, c.name) << c.what;
    EXPECT_EQ(first.faxNumber, c.faxNumber) << c.what;
    EXPECT_EQ(first.separateAreaCode, c.separateAreaCode) << c.what;
    EXPECT_EQ(first.areaCode, c.areaCode) << c.what;
}

// Columns are ranked, and an empty value falls through to the next rank: a blank Business Fax
// gives way to Home Fax 5559999, and a blank Company to first plus last name, without the middle
// one. A numbered phone column counts as a fax by the type or label beside it, and of several
// values joined by " ::: " the first is taken. With a blank line and a ",," row on top, the header
// is row 3 and the contact row 4.
INSTANTIATE_TEST_SUITE_P(
    Headers, CsvHeaderTest,
    testing::Values(
        HeaderCase{"the export's own header", "Company Name,Area Code,Fax Phone #\r\nACME,212,5551234\r\n", "ACME",
                   "5551234", true, "212"},
        HeaderCase{"case and blanks do not matter", " COMPANY  NAME ,area code,FAX PHONE #\nACME,212,5551234\n", "ACME",
                   "5551234", true, "212"},
        HeaderCase{"a spreadsheet's Company and Fax", "Company,Phone,Fax\nWidgets Ltd,1,+44 20 7946 0958\n",
                   "Widgets Ltd", "+44 20 7946 0958", false, ""},
        HeaderCase{"Name and Business Fax", "Name,Business Fax\nJane Doe,(212) 555-1234\n", "Jane Doe",
                   "(212) 555-1234", false, ""},
        HeaderCase{"the organisation wins over the person",
                   "First Name,Last Name,Company,Business Fax,Home Fax\nJohn,Smith,ACME,,5559999\n", "ACME", "5559999",
                   false, ""},
        HeaderCase{"first and last name when there is no company",
                   "First Name,Middle Name,Last Name,Company,Business Fax\nJohn,Q,Smith,,2125551234\n", "John Smith",
                   "2125551234", false, ""},
        HeaderCase{"a mail program's Display Name and Fax Number",
                   "First Name,Last Name,Display Name,Fax Number\nJ,D,Jane Doe,5551234\n", "Jane Doe", "5551234", false,
                   ""},
        HeaderCase{"a contacts export's typed phone columns",
                   "Name,Organization 1 - Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
                   "Jane Doe,,Mobile,555 0000,Work Fax,+1 212 555 1234 ::: +1 212 555 9999\n",
                   "Jane Doe", "+1 212 555 1234", false, ""},
        HeaderCase{"a newer contacts export's labelled phone columns",
                   "First Name,Last Name,Organization Name,Phone 1 - Label,Phone 1 - Value\n"
                   "Jane,Doe,Widgets Inc,Work Fax,+1 212 555 1234\n",
                   "Widgets Inc", "+1 212 555 1234", false, ""},
        HeaderCase{"any other column naming a fax", "Company,Telephone,Fax No.\nACME,1,5551234\n", "ACME", "5551234",
                   false, ""},
        HeaderCase{"a name with a line end in it", "Company,Fax\n\"ACME\r\nWidgets\",5551234\n", "ACME Widgets",
                   "5551234", false, ""},
        HeaderCase{"blank lines before the header", "\r\n,,\r\nName,Fax\r\nA,5551234\r\n", "A", "5551234", false, "",
                   "row 4"}));

// Without a header the first data row is taken for one. "ACME,212,5551234" names no known column,
// so the file is refused instead of losing its first contact unnoticed.
TEST(CsvHeaderTest, AHeaderWithoutANameColumnIsNotRead) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"Fax,Phone\n5551234,1\n",
         "not a vCard, and the first row of the CSV names no name column (such as \"Company\" or \"Name\")"},
        {"ACME,212,5551234\n",
         "not a vCard, and the first row of the CSV names no name column (such as \"Company\" or \"Name\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(readCsvContacts(c.text).error, c.error) << c.text;
}

// Having nothing to read is no error, unlike a header without a name column. Rows made of
// separators alone count as blank too.
TEST(CsvHeaderTest, AnEmptyFileHoldsNoContacts) {
    for (const std::string text : {"", "\r\n", ",,\n\n"}) {
        const ContactFile file = readCsvContacts(text);
        EXPECT_EQ(file.error, "") << text;
        EXPECT_TRUE(file.contacts.empty()) << text;
    }
}

// Row numbers count parsed rows, not text lines: the line end inside "A\nB" does not advance them,
// while the blank row 3 does, although it yields no contact. C has no fax number but is still
// returned, with faxNumber empty.
TEST(CsvHeaderTest, RowsAreCountedAsASpreadsheetShowsThem) {
    const ContactFile file = readCsvContacts("Name,Fax\n\"A\nB\",1\n,\nC,\nD,4");
    ASSERT_EQ(file.contacts.size(), 3u) << "the blank row is no contact";
    EXPECT_EQ(file.contacts[0].where, "row 2");
    EXPECT_EQ(file.contacts[1].where, "row 4");
    EXPECT_EQ(file.contacts[1].faxNumber, "");
    EXPECT_EQ(file.contacts[2].where, "row 5");
}

// Builds an entry with each field brought to its fixed width, so that it compares equal to one
// that came back through the reader.
vestral::FaxEntry entry(std::string_view name, std::string_view area, std::string_view phone) {
    vestral::FaxEntry e;
    e.companyName = vestral::fitField(name, vestral::FaxEntry::kNameWidth);
    e.areaCode = vestral::fitField(area, vestral::FaxEntry::kAreaWidth);
    e.faxPhone = vestral::fitField(phone, vestral::FaxEntry::kPhoneWidth);
    return e;
}

TEST(CsvWriteTest, HeaderAndTrimmedQuotedRows) {
    // The last one as a record past the end of a short file reads: zero bytes.
    vestral::FaxEntry shortFile = entry("Zero", "", "1");
    // Turns the padding of all three fields into zero bytes. The writer has to trim these as it
    // trims blanks, so "Zero" comes out bare and the area code as an empty field.
    std::replace(shortFile.companyName.begin(), shortFile.companyName.end(), ' ', '\0');
    std::replace(shortFile.areaCode.begin(), shortFile.areaCode.end(), ' ', '\0');
    std::replace(shortFile.faxPhone.begin(), shortFile.faxPhone.end(), ' ', '\0');
    // Record 7 shows three rules at once: a comma or quote puts the field in quotes with inner
    // quotes doubled, the byte 0x81 becomes the two UTF-8 bytes C3 BC, and a leading plus gets an
    // apostrophe. That apostrophe alone does not cause quoting.
    EXPECT_EQ(writeCsv({{1, entry("ACME Corp", "212", "5551234")},
                        {7, entry("Smith, \"Jones\" & M\x81ller", "", "+44 20 7946 0958")},
                        {8, entry("=HYPERLINK(\"x\")", "", "@1")},
                        {200, shortFile}}),
              "Record,Company Name,Area Code,Fax Phone #\r\n"
              "1,ACME Corp,212,5551234\r\n"
              "7,\"Smith, \"\"Jones\"\" & M\xC3\xBCller\",,'+44 20 7946 0958\r\n"
              // A spreadsheet shows these as text, never as a formula.
              "8,\"'=HYPERLINK(\"\"x\"\")\",,'@1\r\n"
              "200,Zero,,1\r\n");
}

TEST(CsvWriteTest, AnExportReadBackGivesTheSameEntries) {
    const std::vector<vestral::FaxEntry> entries = {
        entry("ACME Corp", "212", "5551234"),
        entry("Smith, \"Jones\" & M\x81ller", "", "+44 20 7946 0958"),
        // Typed whole without an area code: it stays whole.
        entry("Whole Number", "", "2125551234"),
        entry("  Leading blanks", "0 1", "555-1234 ext. 9"),
        entry("\x01\x7F\xDB\xFF Glyphs", "416", "5550199"),
        entry("Exactly Twenty-Five Chars", "999", "12345678901234567890"),
        // What a spreadsheet would take as a formula, and the marks that
        // keep it text, come back as they were.
        entry("=SUM(A1:A9)", "", "+1 212 555 0100"),
        entry("+1 Foods", "-1", "-5550100"),
        entry("@home", "", "5550100"),
        entry("'quoted", "", "'=1"),
        entry("''=x", "", "5550100"),
    };
    std::vector<NumberedEntry> numbered;
    // Numbers run 5, 20, 35 and so on, never equal to a row's position, so the check on
    // made.record passes only if the number is read from the Record column.
    for (std::size_t i = 0; i < entries.size(); ++i) numbered.emplace_back(static_cast<int>(i * 15 + 5), entries[i]);
    const ContactFile back = readCsvContacts(writeCsv(numbered));
    ASSERT_EQ(back.error, "");
    ASSERT_EQ(back.contacts.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A skipped contact would also lose its entry, so the reason is checked first and
        // made.problem explains a failure.
        const NewEntry made = entryFromContact(back.contacts[i]);
        EXPECT_EQ(made.skip, SkipReason::none) << made.problem;
        EXPECT_EQ(made.entry, entries[i]) << i;
        EXPECT_EQ(made.record, numbered[i].first) << i;
    }
}

}  // namespace
