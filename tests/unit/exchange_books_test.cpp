// The address books beside vCard and CSV (LDIF, abook, efax), the header
// names in other languages, names in Latin letters, text in other
// charsets, and real programs' exports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exchange/address_files.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/exchange_run.hpp"
#include "exchange/header_names.hpp"
#include "exchange/latin_names.hpp"
#include "exchange/locations.hpp"
#include "exchange/vcard.hpp"
#include "storage/fixed_text.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::exchange;

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VESTRAL_FIXTURES) + "/books/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A stream that could not open its file is neither good nor at its end, so a wrong fixture
    // name is reported here and not as a puzzling mismatch later.
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return bytes.str();
}

struct Expected {
    std::string where, name, faxNumber, problem;
};

void expectContacts(const ContactFile& file, const std::vector<Expected>& want, const std::string& what) {
    // A failed ASSERT leaves this helper but not the test that called it. The two of them guard
    // the indexing in the loop below.
    ASSERT_EQ(file.error, "") << what;
    ASSERT_EQ(file.contacts.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(file.contacts[i].where, want[i].where) << what << " " << i;
        EXPECT_EQ(file.contacts[i].name, want[i].name) << what << " " << i;
        EXPECT_EQ(file.contacts[i].faxNumber, want[i].faxNumber) << what << " " << i;
        EXPECT_EQ(file.contacts[i].problem.empty(), want[i].problem.empty()) << what << " " << i;
    }
}

// The cases fix how lines become contacts. A line that starts with a blank continues the one
// before, so "ACME Wid" and " gets" give "ACME Widgets", and a folded comment is skipped whole.
// The organisation is preferred to the person's name, the fax parameter after $ is cut off, and a
// home fax is passed over. The deletion record yields no contact and takes no number, which is why
// the record after it is "entry 2".
TEST(LdifTest, ReadsEntriesAsDirectoriesAndThunderbirdWriteThem) {
    const struct {
        const char* what;
        std::string text;
        std::vector<Expected> want;
    } cases[] = {
        {"abook's export: base64 names",
         fixture("abook-export.ldif"),
         {{"entry 1", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
           "+7 495 123-45-67", ""},
          {"entry 2", "M\xC3\xBCller & S\xC3\xB6hne", "+49 89 123456", ""},
          {"entry 3", "No Fax Here", "", ""}}},
        {"Thunderbird's: o before cn, folded lines, comments, CR LF",
         "dn: cn=Ann Example,mail=ann@example.com\r\nobjectclass: top\r\nobjectclass: person\r\n"
         "givenName: Ann\r\nsn: Example\r\ncn: Ann Example\r\no: ACME Wid\r\n gets\r\n"
         "# a comment\r\n  that goes on\r\nfacsimiletelephonenumber: +1 212 555 1234\r\n\r\n"
         "dn: cn=Bob\r\ngivenName: Bob\r\nsn: Builder\r\nfacsimileTelephoneNumber: 030 1234567\r\n",
         {{"entry 1", "ACME Widgets", "+1 212 555 1234", ""}, {"entry 2", "Bob Builder", "030 1234567", ""}}},
        {"an LDAP directory: version line, fax parameters, a home fax, a deletion",
         "version: 1\n\ndn: cn=X\ndisplayName: Office\nhomeFacsimileTelephoneNumber: 111\n"
         "facsimileTelephoneNumber: +44 20 7946 0958$fineResolution\n\n"
         "dn: cn=Gone\nchangetype: delete\n\ndn: cn=Y\ncn:: w4lsw6hu\nfacsimileTelephoneNumber: 222\n",
         {{"entry 1", "Office", "+44 20 7946 0958", ""}, {"entry 2", "\xC3\x89l\xC3\xA8n", "222", ""}}},
    };
    for (const auto& c : cases) {
        // Detection is checked apart from reading, since readContacts() is given the text alone
        // and has to find the format from it.
        EXPECT_TRUE(looksLikeLdif(c.text)) << c.what;
        expectContacts(readContacts(c.text), c.want, c.what);
    }
    // A plain CSV header must not be claimed by this detector.
    EXPECT_FALSE(looksLikeLdif("Name,Fax\n"));
}

TEST(AbookTest, ReadsAbooksOwnFile) {
    const std::string text = fixture("abook-addressbook");
    // ASSERT, because reading the text as another format would only add misleading failures.
    ASSERT_TRUE(looksLikeAbook(text));
    expectContacts(readContacts(text),
                   {{"contact 1", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
                     "+7 495 123-45-67", ""},
                    {"contact 2",
                     "M\xC3\xBC"
                     "ller & S\xC3\xB6hne",
                     "+49 89 123456", ""},
                    {"contact 3", "No Fax Here", "", ""}},
                   "abook");
    // A numbered section with a name is not enough to count as an abook file; other ini-like files
    // have those too.
    EXPECT_FALSE(looksLikeAbook("[0]\nname=x\n")) << "without abook's [format] section";
}

TEST(FaxDirectoryTest, ReadsTheLinesEfaxsFaxScriptLooksUp) {
    const std::string text = fixture("faxdir");
    ASSERT_TRUE(looksLikeFaxDirectory(text));
    expectContacts(readContacts(text),
                   {{"line 2", "kpmg", "691-3031", ""},
                    {"line 3", "acme", "+1 212 555 1234", ""},
                    {"line 5", "acme", "999 9999", "the script dials line 3"}},
                   "faxdir");
    EXPECT_FALSE(looksLikeFaxDirectory("Name,Fax\nfax,1\n"));
}

// Two choices run through the table. The work fax (222) is taken over the home fax (111), although
// the home column comes first where both are present. The name is the company where that field is
// filled, else first and last name: the French row has an empty company and gives "Ann Ex", while
// the Spanish one gives "Hnos SA". The Google rows also need the type column matched to the value
// column of the same number.
TEST(CsvLanguageTest, OutlookAndGoogleHeadersInOtherLanguages) {
    const struct {
        const char* what;
        // Several literals in these tables are split right after a hex escape, because the escape
        // takes in as many hex digits as follow. Without the split, the c of "copie" would become
        // part of the escape before it.
        std::string text, name, fax;
    } cases[] = {
        {"Outlook, German",
         "Vorname,Nachname,Firma,Fax privat,Fax gesch\xC3\xA4"
         "ftlich\nAnn,Ex,ACME,111,222\n",
         "ACME", "222"},
        {"Outlook, German, upper case and no accent", "VORNAME;NACHNAME;FAX GESCHAFTLICH\nAnn;Ex;222\n", "Ann Ex",
         "222"},
        {"Outlook, French",
         "Pr\xC3\xA9nom,Nom,Soci\xC3\xA9t\xC3\xA9,T\xC3\xA9l\xC3\xA9"
         "copie (domicile),"
         "T\xC3\xA9l\xC3\xA9"
         "copie (bureau)\nAnn,Ex,,111,222\n",
         "Ann Ex", "222"},
        {"Outlook, Spanish",
         "Nombre,Apellidos,Compa\xC3\xB1\xC3\xAD"
         "a,Fax particular,Fax de trabajo\n"
         "Ana,Ruiz,Hnos SA,111,222\n",
         "Hnos SA", "222"},
        {"Outlook, Italian", "Nome,Cognome,Societ\xC3\xA0,Fax abitazione,Fax (uff.)\nA,B,Ditta,111,222\n", "Ditta",
         "222"},
        {"Outlook, Dutch", "Voornaam,Achternaam,Bedrijf,Fax thuis,Fax op werk\nA,B,,111,222\n", "A B", "222"},
        {"Outlook, Portuguese", "Nome,Sobrenome,Empresa,Fax residencial,Fax comercial\nA,B,Firma,111,222\n", "Firma",
         "222"},
        {"Outlook, Russian",
         "\xD0\x98\xD0\xBC\xD1\x8F,\xD0\xA4\xD0\xB0\xD0\xBC\xD0\xB8\xD0\xBB\xD0\xB8\xD1\x8F,"
         "\xD0\xA0\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x87\xD0\xB8\xD0\xB9 \xD1\x84\xD0\xB0\xD0\xBA\xD1\x81\nA,B,222\n",
         "A B", "222"},
        {"Outlook, Japanese",
         "\xE5\x90\x8D,\xE5\xA7\x93,\xE4\xBC\x9A\xE7\xA4\xBE,\xE5\x8B\xA4\xE5\x8B\x99\xE5\x85\x88 "
         "FAX\nA,B,Kaisha,222\n",
         "Kaisha", "222"},
        {"Google, home fax first and work fax second",
         "Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
         "Jane,Home Fax,111,Work Fax,222\n",
         "Jane", "222"},
        {"Google, German",
         "Name,Telefon 1 - Typ,Telefon 1 - Wert\nJane,Fax (gesch\xC3\xA4"
         "ftlich),222\n",
         "Jane", "222"},
        {"English columns in any order, home before business", "Company,Home Fax,Business Fax\nACME,111,222\n", "ACME",
         "222"},
    };
    for (const auto& c : cases) {
        const ContactFile file = readCsvContacts(c.text);
        ASSERT_EQ(file.error, "") << c.what;
        // Guards contacts[0] below, and shows that the header row was not counted as a contact.
        ASSERT_EQ(file.contacts.size(), 1u) << c.what;
        EXPECT_EQ(file.contacts[0].name, c.name) << c.what;
        EXPECT_EQ(file.contacts[0].faxNumber, c.fax) << c.what;
    }
}

// Work is 3, a fax without a kind 2, another fax 1 and home 0. Rank 0 is still a fax, to be used
// when there is no better one, while nullopt means the column is no fax at all; a test for zero
// would mix up the two.
TEST(CsvLanguageTest, FaxLabelsAreRankedWorkFirstHomeLast) {
    const struct {
        const char* label;
        std::optional<int> rank;
    } cases[] = {
        {"Business Fax", 3}, {"Fax geschäftlich", 3}, {"Télécopie (bureau)", 3}, {"Fax de trabajo", 3},
        {"Fax", 2},          {"Fax No.", 2},          {"Other Fax", 1},          {"Weiteres Fax", 1},
        {"Home Fax", 0},     {"Fax privat", 0},       {"Phone", std::nullopt},   {"Company", std::nullopt},
    };
    // Labels are folded before they are ranked, so a new label in the table has to be recognisable
    // in its folded form.
    for (const auto& c : cases) EXPECT_EQ(faxRank(foldedForMatching(c.label)), c.rank) << c.label;
}

// The input is UTF-8 and the expected text is in code page 437 bytes. Letters that the code page
// has are kept, so ü becomes \x81 and é becomes \x82; those it lacks are replaced, so Ł becomes L
// and ź becomes z. In the mixed name just the Cyrillic word is transliterated.
TEST(LatinNamesTest, NamesTheCodePageLacksBecomeLatinLetters) {
    const struct {
        const char* what;
        std::string utf8, book;
    } cases[] = {
        {"Russian", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", "Ivan Petrov"},
        {"Greek", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "Athena"},
        {"Chinese", "\xE5\x8C\x97\xE4\xBA\xAC", "bei jing"},
        {"Japanese kana", "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", "katakana"},
        {"Korean", "\xED\x95\x9C\xEA\xB5\xAD", "hangug"},
        {"a mixed name keeps the code page's own letters",
         "M\xC3\xBCller \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "M\x81ller Moskva"},
        {"Latin text is left as it stands",
         "Caf\xC3\xA9 \xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "Caf\x82 L\xA2"
         "dz"},
    };
    for (const auto& c : cases) {
        Contact contact;
        contact.name = c.utf8;
        // The result is a whole name field, so the expected text is filled up to 25 bytes before
        // comparing.
        EXPECT_EQ(bookName(nameForBook(contact)), fitField(c.book, 25)) << c.what;
    }
}

TEST(LatinNamesTest, AnotherNameThatTheCodePageShowsIsPreferred) {
    Contact contact;
    contact.name = "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE";  // a company in kanji
    // The first of the other names is in kanji as well, so position alone does not decide: the
    // second is chosen because the code page can show it.
    contact.otherNames = {"\xE5\xB1\xB1\xE7\x94\xB0", "Yamada Trading"};
    EXPECT_EQ(nameForBook(contact), "Yamada Trading");
    // Emptied so that the phonetic name is the one alternative left beside the kanji.
    contact.otherNames = {};
    contact.phoneticName = "\xE3\x82\xA4\xE3\x83\xAF\xE3\x83\xB3";  // イワン in katakana
    EXPECT_EQ(nameForBook(contact), "iwan") << "the phonetic name, not the kanji read as Chinese";
}

// The byte order has to be found from where the zero bytes fall. N is 4E 00 in little-endian text
// and 00 4E in big-endian text, so zeros gather at odd offsets in the first and at even offsets in
// the second.
TEST(CharsetTest, Utf16WithoutAByteOrderMarkIsToldByItsZeroBytes) {
    const struct {
        const char* what;
        std::string text;
        std::size_t contacts;
        std::string firstName;
    } books[] = {
        {"Latin names", "Name,Fax\r\nM\xC3\xBCller,5551234\r\n", 1, "M\xC3\xBCller"},
        // Cyrillic letters have no zero byte: only the header, blanks,
        // commas, digits and line ends do, 45 of the 114 units.
        {"Cyrillic names",
         "Name,Fax\r\nОблачный Торговый Дом Северо-Западного Округа,4951234567\r\n"
         "Гречка и Партнёры Санкт-Петербург,8123456789\r\n",
         2, "Облачный Торговый Дом Северо-Западного Округа"},
    };
    for (const auto& book : books) {
        SCOPED_TRACE(book.what);
        const std::string& text = book.text;
        std::string little, big;
        for (const char32_t cp : codePoints(text)) {
            // Two bytes are written for each code point and no surrogate pairs, so the texts in
            // the table must stay below U+10000.
            little += static_cast<char>(cp & 0xFF), little += static_cast<char>(cp >> 8);
            big += static_cast<char>(cp >> 8), big += static_cast<char>(cp & 0xFF);
        }
        EXPECT_EQ(utf16Order(little), Utf16Order::littleEndian);
        EXPECT_EQ(utf16Order(big), Utf16Order::bigEndian);
        // The function does more than drop a mark: with none present it still converts the text
        // back to the UTF-8 it was made from.
        EXPECT_EQ(withoutByteOrderMark(little), text);
        EXPECT_EQ(withoutByteOrderMark(big), text);
        // The UTF-8 original has no zero bytes and must not be taken for UTF-16.
        EXPECT_EQ(utf16Order(text), std::nullopt);
        // Runs the same bytes through the whole reader, so that detection, conversion and CSV
        // parsing are shown to work together.
        const ContactFile file = readContacts(little);
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.contacts.size(), book.contacts);
        EXPECT_EQ(file.contacts[0].name, book.firstName);
    }
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first one. The zeros fall at the even offsets 4, 6, 10 and 12 and at the odd offsets 5, 7
    // and 13, so neither byte order fits. The literal is split after \x7F because E is a hex
    // digit.
    EXPECT_EQ(utf16Order(std::string("\x7F"
                                     "ELF\0\0\0\0\x01\x02\0\x03\0\0\x04\x05",
                                     16)),
              std::nullopt)
        << "zeros at both places: a binary file";
}

TEST(CharsetTest, IconvConvertsTheCharsetsPhonesWrite) {
    EXPECT_EQ(charsetToUtf8("\xB1\xB1\xBE\xA9", "GB2312"), "\xE5\x8C\x97\xE4\xBA\xAC");
    EXPECT_EQ(charsetToUtf8("\xF0\xD2\xC9\xD7\xC5\xD4", "KOI8-R"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // A byte that cannot be converted becomes U+FFFD (EF BF BD) and the text before it is kept;
    // the conversion as a whole does not fail.
    EXPECT_EQ(charsetToUtf8("a\x82", "SHIFT_JIS"), "a\xEF\xBF\xBD") << "a lone lead byte";
    // An unknown charset gives nullopt, so the caller can tell it from text that converted to
    // something odd.
    EXPECT_EQ(charsetToUtf8("x", "NO-SUCH-CHARSET"), std::nullopt);
}

TEST(RealExportsTest, MacAddressBookAndOutlook2007) {
    const ContactFile mac = readContacts(fixture("ez-vcard-John_Doe_MAC_ADDRESS_BOOK.vcf"));
    ASSERT_EQ(mac.error, "");
    ASSERT_EQ(mac.contacts.size(), 1u);
    EXPECT_EQ(mac.contacts[0].name, "IBM");
    EXPECT_EQ(mac.contacts[0].faxNumber, "905-999-1234") << "the work fax, though the home fax comes first";
    const NewEntry made = entryFromContact(mac.contacts[0]);
    // The number is divided for the book: 905 goes to the area code, and the rest loses its hyphen
    // and is filled with blanks to 20.
    EXPECT_EQ(made.entry.areaCode, "905");
    EXPECT_EQ(made.entry.faxPhone, fitField("9991234", 20));

    const ContactFile outlook = readContacts(fixture("ez-vcard-outlook-2007.vcf"));
    ASSERT_EQ(outlook.error, "");
    ASSERT_EQ(outlook.contacts.size(), 1u);
    EXPECT_EQ(outlook.contacts[0].name, "TheCompany");
    EXPECT_EQ(outlook.contacts[0].faxNumber, "(111) 555-3333");
}

// The extension follows the number after a comma, provided that number, comma and extension fit
// the 20 bytes of the phone field.
TEST(ExtensionTest, KeptAfterAPauseWhereItFitsElseSaid) {
    Contact c;
    c.name = "Ext";
    c.faxNumber = "+1-212-555-1234";
    c.extension = "12";
    NewEntry made = entryFromContact(c);
    // "5551234,12" takes 10 of the 20 bytes. The +1 is gone and 212 has moved to the area code,
    // which is what makes the number this short.
    EXPECT_EQ(made.entry.faxPhone, fitField("5551234,12", 20));
    EXPECT_EQ(made.note, "");
    // This number alone takes 19 bytes, and with ",12" it would need 22. The extension is then
    // left out whole, not cut, and the note says so. The number itself is stored as written.
    c.faxNumber = "+44 20 7946 0958 12";
    made = entryFromContact(c);
    EXPECT_EQ(made.entry.faxPhone, fitField("+44 20 7946 0958 12", 20));
    EXPECT_EQ(made.note, "extension 12 dropped, the field has no room");
}

TEST(EmptyFileTest, AnEmptyFileIsNoContactsAndAnEmptyBookExportsValidEmptyFiles) {
    test::TempDir dir;
    dir.write("FAXNAMES.DAT", test::blankRecords(200));
    // The format name serves as file extension too, so the import below reads back exactly what
    // this round exported.
    for (const std::string format : {"csv", "vcard"}) {
        std::ostringstream out, err;
        ASSERT_EQ(runExport(format, out, err), 0) << err.str();
        dir.write("empty." + format, out.str());
        std::ostringstream report, importErr;
        // No contacts is a success with status 0 and a report of zeros, not an error.
        EXPECT_EQ(runImport("empty." + format, false, report, importErr), 0) << format << importErr.str();
        EXPECT_EQ(report.str(), "0 contacts read from empty." + format + ": 0 stored, 0 skipped.\n");
    }
    // An empty book still gives CSV its header line, whereas a vCard file has nothing outside its
    // cards and stays at zero bytes.
    EXPECT_EQ(dir.read("empty.csv"), "Record,Company Name,Area Code,Fax Phone #\r\n");
    EXPECT_EQ(dir.read("empty.vcard"), "");
}

TEST(LocationsTest, ExportAndImportMoveTheLocations) {
    test::TempDir dir;
    std::string table = test::blankRecords(30);
    // Puts together one 48-byte record (25 + 3 + 10 + 10) with fitField(), independently of the
    // export code under test.
    const auto location = [](std::string_view name, std::string_view area, std::string_view local,
                             std::string_view longDistance) {
        return fitField(name, 25) + fitField(area, 3) + fitField(local, 10) + fitField(longDistance, 10);
    };
    table.replace(0, 48, location("Head Office", "212", "9", "9,1"));
    // Offset 48 * 6 = 288 is the seventh record, so locations 2 to 6 stay blank. The export has to
    // skip them and still write 7, and the import has to put the row back in slot 7, not in the
    // next free one. The quotes, the commas and the leading blank of " 8" are there to make the
    // CSV quoting work.
    table.replace(48 * 6, 48, location("Branch, \"East\"", "416", " 8", "8,1,"));
    dir.write("LOCATION.DAT", table);
    std::ostringstream out, err;
    ASSERT_EQ(runExportLocations(out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Record,Location Name,Area Code,Local Prefix,Long Distance Prefix\r\n"
              "1,Head Office,212,9,\"9,1\"\r\n"
              "7,\"Branch, \"\"East\"\"\",416,\" 8\",\"8,1,\"\r\n");

    // This becomes the current directory, so the import starts without a LOCATION.DAT and has to
    // create one. It is destroyed before `dir`, which restores the directories in the right order.
    test::TempDir other;
    other.write("locations.csv", out.str());
    std::ostringstream report, importErr;
    ASSERT_EQ(runImportLocations("locations.csv", false, false, report, importErr), 0) << importErr.str();
    // Compares all 1,440 bytes, so a blank location that changed would show as well.
    EXPECT_EQ(other.read("LOCATION.DAT"), table);
    // Rows are counted with the header as row 1, so the first location is row 2, whatever its
    // location number.
    EXPECT_EQ(report.str(),
              "Creating file LOCATION.DAT\n"
              "row 2: stored as location 1: Head Office (area code 212)\n"
              "row 3: stored as location 7: Branch, \"East\" (area code 416)\n"
              "2 locations read from locations.csv: 2 stored, 0 skipped.\n");

    // A location of the same name with other numbers: listed, or with
    // --update overwritten.
    other.write("changed.csv",
                "Record,Location Name,Area Code,Local Prefix,Long Distance Prefix\n1,Head Office,212,8,8\n");
    std::ostringstream listed, e2;
    // A skipped row is reported but is not a failure: the status stays 0 and the table keeps its
    // bytes.
    ASSERT_EQ(runImportLocations("changed.csv", false, false, listed, e2), 0);
    EXPECT_EQ(listed.str(),
              "row 2: skipped, location 1 has that name with other numbers: Head Office (area code 212)\n"
              "1 location read from changed.csv: 0 stored, 1 skipped.\n");
    EXPECT_EQ(other.read("LOCATION.DAT"), table);
    std::ostringstream updated, e3;
    // The third argument is what differs from the call before; with it set, the same row replaces
    // the record in slot 1.
    ASSERT_EQ(runImportLocations("changed.csv", false, true, updated, e3), 0);
    EXPECT_EQ(other.read("LOCATION.DAT").substr(0, 48), location("Head Office", "212", "8", "8"));
}

// Rows are read one at a time; a file that turns out unreadable at its
// end still writes none of them.
TEST(LocationsTest, AFileUnreadableAtItsEndWritesNothing) {
    test::TempDir dir;
    const std::string table = test::blankRecords(30);
    dir.write("LOCATION.DAT", table);
    // Row 2 is valid and could be stored, while row 3 opens a quote that is not closed before the
    // file ends. The fault thus shows up only after a good row has been read.
    dir.write("cut.csv",
              "Record,Location Name,Area Code,Local Prefix,Long Distance Prefix\n"
              "1,Head Office,212,9,9\n"
              "2,\"Branch,416,8,8\n");
    std::ostringstream out, err;
    EXPECT_EQ(runImportLocations("cut.csv", false, false, out, err), 1);
    EXPECT_EQ(err.str(), "vestral: cannot read cut.csv: row 3: a quoted field is not closed\n");
    // The good row must not be reported as stored either, since nothing was written.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(dir.read("LOCATION.DAT"), table);
}

}  // namespace

namespace {

// What the import says and stores for files as people have them.
TEST(PeopleFilesTest, ExtensionsReadingsListsAndAMissingBeginLine) {
    // Source numbers and entry numbers run apart once something is skipped: card 3 of the Japanese
    // file has no fax number, so card 4 is stored as entry 3. `records` lists the stored entries
    // alone, in book order, and is therefore shorter than `lines` for that file.
    const struct {
        const char* file;
        std::vector<std::string> lines;  // the report, the summary left out
        std::vector<std::string> records;
    } cases[] = {
        {"evolution-no-begin.vcf",
         {"card 1: stored as entry 1: Evolution Contact (fax 212 5550199,12)",
          "card 2: stored as entry 2: Second Card (fax 212 5550198,7)"},
         {test::faxRecord("Evolution Contact", "212", "5550199,12"),
          test::faxRecord("Second Card", "212", "5550198,7")}},
        // The kana reading, not ICU's Mandarin reading of the kanji; the
        // skipped contact named in Latin letters too.
        {"japanese-reading.vcf",
         {"card 1: stored as entry 1: andou roido (fax 03-1234-5678)",
          "card 2: stored as entry 2: yamadashouji (fax +81-3-9876-5432,21)", "card 3: skipped, no fax number: ling mu",
          // Apple's readings, said family name first as the name is written.
          "card 4: stored as entry 3: satou hanako (fax +81 3 1111 2222)"},
         {test::faxRecord("andou roido", "", "03-1234-5678"), test::faxRecord("yamadashouji", "", "+81-3-9876-5432,21"),
          test::faxRecord("satou hanako", "", "+81 3 1111 2222")}},
        {"directory-with-groups.ldif",
         {"entry 1: stored as entry 1: Example Org (fax 212 5550100)",
          "entry 2: stored as entry 2: Fax Room (fax 212 5550111)",
          "entry 3: stored as entry 3: Ann Example (fax 212 5550102,9)"},
         {test::faxRecord("Example Org", "212", "5550100"), test::faxRecord("Fax Room", "212", "5550111"),
          test::faxRecord("Ann Example", "212", "5550102,9")}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The book starts out blank, so the stored entries fill it from the first record on and
        // can be found by their index.
        dir.write("FAXNAMES.DAT", test::blankRecords(200));
        dir.write(c.file, fixture(c.file));
        std::ostringstream out, err;
        EXPECT_EQ(runImport(c.file, false, out, err), 0) << c.file << err.str();
        std::vector<std::string> lines;
        std::istringstream report(out.str());
        // Keeps the lines about single contacts; the summary is recognised by " read from ".
        for (std::string line; std::getline(report, line);)
            if (line.find(" read from ") == std::string::npos) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.file;
        const std::string book = dir.read("FAXNAMES.DAT");
        // Record i starts at byte i * 48, so the third one covers bytes 96 to 143.
        for (std::size_t i = 0; i < c.records.size(); ++i) EXPECT_EQ(book.substr(i * 48, 48), c.records[i]) << c.file;
        // The record after the last expected one must still be blank, which catches an entry
        // stored in excess.
        EXPECT_EQ(book.substr(c.records.size() * 48, 48), std::string(48, ' ')) << c.file;
    }
}

// The three ways people write an extension, stored as a pause and the
// extension, and written back as an extension that reads back the same.
TEST(PeopleFilesTest, AnExtensionIsSplitOffAndWrittenBackAsOne) {
    // The last two rows are the edges: a number without an area code leaves that field blank, and
    // "030 1234567" has no extension, so it is stored as written, blank included.
    const struct {
        const char* written;
        const char* area;
        const char* phone;
    } cases[] = {
        {"(212) 555-0199 x12", "212", "5550199,12"},
        {"+1 (212) 555-0199 ext. 12", "212", "5550199,12"},
        {"tel:+1-212-555-0199;ext=12", "212", "5550199,12"},
        {"212-555-0199 extension 3", "212", "5550199,3"},
        {"5550199x12", "", "5550199,12"},
        {"030 1234567", "", "030 1234567"},
    };
    for (const auto& c : cases) {
        Contact contact;
        contact.name = "Ext";
        // The contact is filled in here as a reader would have split the tel: form, because
        // entryFromContact() gets number and extension as separate fields. The values are fixed,
        // so another tel: row with a different number would need its own.
        if (std::string_view(c.written).starts_with("tel:")) {
            contact.faxNumber = "+1-212-555-0199";
            contact.extension = "12";
        } else {
            contact.faxNumber = c.written;
        }
        const NewEntry made = entryFromContact(contact);
        EXPECT_EQ(made.entry.areaCode, fitField(c.area, 3)) << c.written;
        EXPECT_EQ(made.entry.faxPhone, fitField(c.phone, 20)) << c.written;
        // Back through the vCard export, 3.0 and 4.0.
        for (const auto version : {VCardVersion::v3, VCardVersion::v4}) {
            const ContactFile back = readVCards(writeVCard(made.entry, "u", version));
            ASSERT_EQ(back.contacts.size(), 1u);
            // Compares the whole entry and not the written text: the export may spell the number
            // differently, as long as reading it gives the same area code, phone and extension.
            EXPECT_EQ(entryFromContact(back.contacts[0]).entry, made.entry) << c.written;
        }
    }
}

}  // namespace
