/*
 * Checks the vCard side of the contact exchange in three directions: reading cards into contacts,
 * writing fax entries out as cards, and changing one existing card in place. Reading tests feed
 * text to readVCards and look at the contacts it returns, with file-level failures in the error of
 * the ContactFile and card-level ones in the problem of a contact. Writing tests compare whole
 * output byte for byte, then pass it back through readVCards and entryFromContact, so writer and
 * reader have to agree. Update tests give updatedCard a card and an entry and compare the full
 * card that comes back. No state is shared between tests, and no file on disk is used.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/exchange_run.hpp"
#include "exchange/vcard.hpp"
#include "storage/fixed_text.hpp"

using namespace vestral::exchange;

namespace {

// One card with the contact it must give. The text in what serves both as the printed parameter
// and as the message of a failed check.
struct VCardCase {
    const char* what;
    std::string file;
    // Expected in UTF-8 whatever charset the card declares: Caf=E9 in ISO-8859-1 has to come back
    // with the bytes C3 A9. A hex escape in C++ takes in every hex digit after it, so a new case
    // with a letter from a to f right behind an escape needs the literal split there.
    std::string name;
    // The number keeps the card's own punctuation; only the tel: prefix and the parameters after
    // the number are taken off. Empty means that the card has no fax number.
    std::string faxNumber;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VCardCase. Without it a parameter would be printed as a dump of its raw bytes.
void PrintTo(const VCardCase& c, std::ostream* os) { *os << c.what; }

// The cases run as the suite Shapes/VCardReadTest. The plain TESTs below that use the same name
// form a suite of their own, so a filter on VCardReadTest.* picks up those and not these.
class VCardReadTest : public testing::TestWithParam<VCardCase> {};

TEST_P(VCardReadTest, FindsTheNameAndTheFaxNumber) {
    const VCardCase& c = GetParam();
    ASSERT_TRUE(looksLikeVCard(c.file)) << c.what;
    const ContactFile file = readVCards(c.file);
    ASSERT_EQ(file.error, "") << c.what;
    // Fatal on purpose: the checks below index contacts[0], which must not happen on an empty
    // list.
    ASSERT_EQ(file.contacts.size(), 1u) << c.what;
    EXPECT_EQ(file.contacts[0].where, "card 1");
    EXPECT_EQ(file.contacts[0].name, c.name) << c.what;
    EXPECT_EQ(file.contacts[0].faxNumber, c.faxNumber) << c.what;
    // This holds for the voice-only case too: a card without a fax number is a complete contact,
    // not a damaged one.
    EXPECT_EQ(file.contacts[0].problem, "") << c.what;
}

// Several cases fix a choice between candidates. ORG wins over FN and gives only its first part,
// so "ACME Corp;Sales" becomes "ACME Corp"; N alone is turned round, "Doe;John" to "John Doe".
// Among fax lines a preferred one wins (222 2222 over the earlier 111 1111), and a work fax wins
// over home and untyped ones. Unfolding depends on the version: 3.0 joins "Interna" and " tional"
// without a blank, while 2.1 reads "Long" and " Name" as "Long Name".
INSTANTIATE_TEST_SUITE_P(
    Shapes, VCardReadTest,
    testing::Values(
        VCardCase{"3.0 with CRLF, the organisation before the person",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nFN:John Smith\r\nORG:ACME Corp;Sales\r\n"
                  "TEL;TYPE=WORK,VOICE:+1 212 555 0000\r\nTEL;TYPE=WORK,FAX:+1 (212) 555-1234\r\nEND:VCARD\r\n",
                  "ACME Corp", "+1 (212) 555-1234"},
        VCardCase{"3.0 with LF and repeated TYPE parameters, lower case",
                  "begin:vcard\nversion:3.0\nfn:Jane Doe\ntel;type=home;type=fax:030 1234567\nend:vcard\n", "Jane Doe",
                  "030 1234567"},
        VCardCase{"an Apple group prefix and a preferred fax",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nitem1.TEL;type=HOME;type=FAX:111 1111\r\n"
                  "item2.TEL;type=FAX;type=pref:222 2222\r\nEND:VCARD\r\n",
                  "Jane Doe", "222 2222"},
        VCardCase{"a folded line (3.0 drops the one blank)",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Interna\r\n tional Widgets\r\nORG:Interna\r\n\ttional Widgets\r\n"
                  "TEL;TYPE=FAX:\r\n +44 20 7946 0958\r\nEND:VCARD\r\n",
                  "International Widgets", "+44 20 7946 0958"},
        VCardCase{"escaped commas and semicolons in 3.0 text",
                  "BEGIN:VCARD\nVERSION:3.0\nFN:x\nORG:Smith\\, Jones \\; Co;Legal\nTEL;TYPE=FAX:5551234\nEND:VCARD\n",
                  "Smith, Jones ; Co", "5551234"},
        VCardCase{"2.1 with bare types and quoted-printable UTF-8 over a soft break",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=\r\n"
                  "=BCrgen;;;\r\nTEL;WORK;FAX:+49 89 123456\r\nEND:VCARD\r\n",
                  "J\xC3\xBCrgen M\xC3\xBCller", "+49 89 123456"},
        VCardCase{"2.1 quoted-printable in Latin-1, bare QUOTED-PRINTABLE",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Caf=E9 M=FCller\r\n"
                  "TEL;FAX:5551234\r\nEND:VCARD\r\n",
                  "Caf\xC3\xA9 M\xC3\xBCller", "5551234"},
        VCardCase{"2.1 folding keeps the blank",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Long\r\n Name\r\nTEL;FAX:5551234\r\nEND:VCARD\r\n", "Long Name",
                  "5551234"},
        VCardCase{
            "4.0 with a tel: URI and a quoted type list",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Widget GmbH\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+1-212-555-1234\r\n"
            "END:VCARD\r\n",
            "Widget GmbH", "+1-212-555-1234"},
        VCardCase{"4.0 with PREF=1 and an extension parameter",
                  "BEGIN:VCARD\nVERSION:4.0\nFN:Widget\nTEL;TYPE=fax:tel:+1-416-555-0000\n"
                  "TEL;TYPE=fax;PREF=1:tel:+1-212-555-1234;ext=5\nEND:VCARD\n",
                  "Widget", "+1-212-555-1234"},
        VCardCase{"an exporter's own fax type",
                  "BEGIN:VCARD\nVERSION:3.0\nFN:Own\nTEL;TYPE=WORK_FAX:5551234\nEND:VCARD\n", "Own", "5551234"},
        VCardCase{"no FN, only N", "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;TYPE=FAX:5551234\nEND:VCARD\n",
                  "John Doe", "5551234"},
        VCardCase{"a photo in base64 is passed over",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n /9j/4AAQSkZJRgABAQ\r\n"
                  " AAAQABAAD\r\n\r\nTEL;WORK;FAX:5551234\r\nEND:VCARD\r\n",
                  "Boss", "5551234"},
        VCardCase{
            "the work fax before a home fax written first (Apple, Google)",
            "BEGIN:VCARD\nVERSION:3.0\nFN:Both\nTEL;type=HOME;type=FAX:111 1111\nTEL;type=WORK;type=FAX:222 2222\n"
            "TEL;type=FAX:333 3333\nEND:VCARD\n",
            "Both", "222 2222"},
        VCardCase{"a vCard 2.1 value in KOI8-R",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE\xCF\xD7;\xE9\xD7\xC1\xCE\r\n"
                  "TEL;FAX:5551234\r\nEND:VCARD\r\n",
                  "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2", "5551234"},
        VCardCase{"a vCard 2.1 value in Shift_JIS, quoted-printable",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nORG;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=93=8C=8B=9E\r\n"
                  "TEL;WORK;FAX:03-1234-5678\r\nEND:VCARD\r\n",
                  "\xE6\x9D\xB1\xE4\xBA\xAC", "03-1234-5678"},
        VCardCase{"a vCard 2.1 value in Windows-1251",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=WINDOWS-1251:\xCF\xE5\xF2\xF0\r\n"
                  "TEL;FAX:5551234\r\nEND:VCARD\r\n",
                  "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80", "5551234"},
        VCardCase{"a phone without the fax type is no fax number",
                  "BEGIN:VCARD\nVERSION:3.0\nFN:Voice Only\nTEL;TYPE=WORK,VOICE:5551234\nEND:VCARD\n", "Voice Only",
                  ""}));

TEST(VCardReadTest, SeveralCardsInOrderAndACardCutShort) {
    const ContactFile file = readVCards(
        "\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:First\r\nTEL;TYPE=FAX:1111111\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Second\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Third\r\nTEL;TYPE=FAX:+1 212 55");
    // The third card stops in the middle of its number with no END line. That counts against this
    // one card and not against the file, so the two cards before it remain usable.
    ASSERT_EQ(file.error, "");
    ASSERT_EQ(file.contacts.size(), 3u);
    EXPECT_EQ(file.contacts[0].name, "First");
    EXPECT_EQ(file.contacts[1].name, "Second");
    EXPECT_EQ(file.contacts[1].faxNumber, "");
    EXPECT_EQ(file.contacts[2].where, "card 3");
    EXPECT_NE(file.contacts[2].problem, "") << "half a number is never stored";
    // The problem has to carry through to the conversion: the entry made from this contact is
    // marked to be skipped, with the reason given in skip.
    EXPECT_NE(entryFromContact(file.contacts[2]).skip, SkipReason::none);
}

TEST(VCardReadTest, ACardInsideACardIsAContactOfItsOwn) {
    // Three ways to put an agent's card inside another one, all with the same expected result. In
    // the third the inner card is a single escaped value, where \\n in the source stands for the
    // two characters \n in the card and has to be unescaped before the inner lines can be read.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"2.1: an AGENT's card on the lines after it",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Assistant\r\n"
         "TEL;FAX:999 9999\r\nEND:VCARD\r\nTEL;WORK;FAX:5551234\r\nEND:VCARD\r\n"},
        {"2.1: AGENT:BEGIN:VCARD on one line",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:BEGIN:VCARD\r\nFN:Assistant\r\n"
         "TEL;FAX:999 9999\r\nEND:VCARD\r\nTEL;WORK;FAX:5551234\r\nEND:VCARD\r\n"},
        {"3.0: the agent's card escaped in the value",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Boss\r\nAGENT:BEGIN:VCARD\\nVERSION:3.0\\nFN:Assistant\\n"
         "TEL\\;TYPE=FAX:999 9999\\nEND:VCARD\r\nTEL;TYPE=WORK,FAX:5551234\r\nEND:VCARD\r\n"},
    };
    for (const auto& c : cases) {
        const ContactFile file = readVCards(c.file);
        ASSERT_EQ(file.error, "") << c.what;
        ASSERT_EQ(file.contacts.size(), 2u) << c.what;
        // The inner card comes first in the list because it is finished before the outer one, yet
        // numbers follow the BEGIN lines: the assistant is card 2 and the boss card 1.
        EXPECT_EQ(file.contacts[0].name, "Assistant") << c.what;
        EXPECT_EQ(file.contacts[0].faxNumber, "999 9999") << c.what;
        EXPECT_EQ(file.contacts[0].where, "card 2 (inside card 1)") << c.what;
        EXPECT_EQ(file.contacts[1].name, "Boss") << c.what;
        // The boss's fax line stands after the inner END, so reading must go back to the outer
        // card there. A reader that mixed the two would give 999 9999 here.
        EXPECT_EQ(file.contacts[1].faxNumber, "5551234") << c.what;
        EXPECT_EQ(file.contacts[1].where, "card 1") << c.what;
    }
}

TEST(VCardReadTest, CardsNestedWithoutEndAreReadToABoundedDepth) {
    std::string deep;
    // Each round opens a card that is never closed, so a reader that went one level down per BEGIN
    // would go 100,000 levels deep.
    for (int i = 0; i < 100000; ++i) deep += "BEGIN:VCARD\nFN:x\n";
    const ContactFile file = readVCards(deep);
    EXPECT_EQ(file.contacts.size(), 8u) << "one contact per open card up to the depth read";
    // None of the eight has an END line, so each one must be reported as damaged.
    for (const auto& c : file.contacts) EXPECT_NE(c.problem, "");
}

TEST(VCardReadTest, OtherNamesAndTheExtensionAreKept) {
    const ContactFile file = readVCards(
        "BEGIN:VCARD\nVERSION:4.0\nFN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\nN;SORT-AS=Ivan:;;;;\n"
        "X-PHONETIC-FIRST-NAME:\xE3\x82\xA4\xE3\x83\xAF\xE3\x83\xB3\n"
        "TEL;TYPE=fax:tel:+1-212-555-1234;ext=12\nEND:VCARD\n");
    ASSERT_EQ(file.contacts.size(), 1u);
    const Contact& c = file.contacts[0];
    // The one TEL value is divided: the part before ;ext= is the number and the 12 goes to the
    // extension field.
    EXPECT_EQ(c.faxNumber, "+1-212-555-1234");
    EXPECT_EQ(c.extension, "12");
    // N holds nothing but separators, so its only contribution is the SORT-AS parameter; an empty
    // name must not be added to the list.
    EXPECT_EQ(c.otherNames, std::vector<std::string>{"Ivan"});
    EXPECT_EQ(c.phoneticName, "\xE3\x82\xA4\xE3\x83\xAF\xE3\x83\xB3");
}

TEST(VCardReadTest, TellsVCardsFromOtherText) {
    // Blank lines and lines of spaces before the first card are skipped. In the next check
    // BEGIN:VCARD stands on the second line after other text, and that is not enough.
    EXPECT_TRUE(looksLikeVCard("\n  \r\nBEGIN:VCARD\r\n"));
    EXPECT_FALSE(looksLikeVCard("Name,Fax\nBEGIN:VCARD,1\n"));
    EXPECT_FALSE(looksLikeVCard(""));
    // A first card without its BEGIN line, as Evolution writes some; LDIF's
    // version line is no vCard's.
    EXPECT_TRUE(looksLikeVCard("VERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n"));
    EXPECT_FALSE(looksLikeVCard("version: 1\ndn: cn=A\n"));
    // The same start as the accepted card above but without END:VCARD: when BEGIN is missing, a
    // VERSION line alone does not settle it.
    EXPECT_FALSE(looksLikeVCard("VERSION:3.0\r\nFN:A\r\n"));
    // A caller that skips looksLikeVCard still gets an error text instead of a silently empty
    // list.
    EXPECT_EQ(readVCards("BEGIN:VCALENDAR\nEND:VCALENDAR\n").error, "no vCard in the file");
}

TEST(VCardWriteTest, EachVersionWithItsUidOrgFnAndAFaxBothAbookAndKhardRead) {
    vestral::FaxEntry acme;
    acme.companyName = "ACME; Smith, Jones       ";
    acme.areaCode = "212";
    // The part after the comma is the extension. With area code 212 it is written as "212 5551234
    // x12" in 3.0 and as tel:+1-212-555-1234;ext=12 in 4.0.
    acme.faxPhone = "5551234,12          ";
    vestral::FaxEntry abroad;
    // Entries hold one byte per character in the book's own character set: 0x81 here has to come
    // out as C3 BC in the card.
    abroad.companyName = "M\x81ller                   ";
    abroad.faxPhone = "+44 20 7946 0958    ";
    vestral::FaxEntry local;
    local.companyName = "Local                    ";
    local.faxPhone = "5550100             ";
    const std::vector<vestral::FaxEntry> entries{acme, abroad, local};
    // Matched to the entries by position, so both lists need the same length and order.
    const std::vector<std::string> uids{"u-1", "u-2", "u-3"};
    struct Case {
        VCardVersion version;
        std::string want;
    };
    // 4.0 uses a tel: URI only for the number with an area code. The one from abroad and the
    // seven-digit local one are written as VALUE=text, with their spelling unchanged. The empty N
    // line appears in 3.0 only.
    const Case cases[] = {
        {VCardVersion::v3,
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\nN:;;;;\r\nFN:ACME\\; Smith\\, Jones\r\nORG:ACME\\; Smith\\, "
         "Jones\r\nTEL;TYPE=FAX:212 5551234 x12\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-2\r\nN:;;;;\r\nFN:M\xC3\xBCller\r\nORG:M\xC3\xBCller\r\n"
         "TEL;TYPE=FAX:+44 20 7946 0958\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-3\r\nN:;;;;\r\nFN:Local\r\nORG:Local\r\n"
         "TEL;TYPE=FAX:5550100\r\nEND:VCARD\r\n"},
        {VCardVersion::v4,
         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u-1\r\nFN:ACME\\; Smith\\, Jones\r\nORG:ACME\\; Smith\\, Jones\r\n"
         "TEL;VALUE=uri;TYPE=fax:tel:+1-212-555-1234;ext=12\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u-2\r\nFN:M\xC3\xBCller\r\nORG:M\xC3\xBCller\r\n"
         "TEL;VALUE=text;TYPE=fax:+44 20 7946 0958\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u-3\r\nFN:Local\r\nORG:Local\r\n"
         "TEL;VALUE=text;TYPE=fax:5550100\r\nEND:VCARD\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = writeVCards(entries, uids, c.version);
        EXPECT_EQ(text, c.want);
        // Read back, the cards give the same entries and their UIDs.
        const ContactFile back = readVCards(text);
        ASSERT_EQ(back.contacts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Compares the whole entry with its padding, so reading must also split 212 off again
            // as the area code and fill the fields to their fixed widths.
            EXPECT_EQ(entryFromContact(back.contacts[i]).entry, entries[i]) << i;
            EXPECT_EQ(back.contacts[i].uid, uids[i]);
        }
    }
}

TEST(VCardWriteTest, LongLinesAreFoldedBetweenCharacters) {
    vestral::FaxEntry e;
    // In UTF-8 this makes 75 bytes, and FN: in front brings the line to 78, just over the limit,
    // so it has to be folded.
    e.companyName = std::string(25, '\xDB');  // 25 three-byte characters
    e.faxPhone = "5551234" + std::string(13, ' ');
    const std::string text = writeVCards({e}, {"u"});
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Every line, the last included, must end in CRLF; the check also keeps end + 2 from
        // wrapping round on npos.
        ASSERT_NE(end, std::string::npos);
        // The limit counts bytes without the CRLF, and a continuation line's leading blank counts
        // towards it.
        EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
        start = end + 2;
    }
    const ContactFile back = readVCards(text);
    ASSERT_EQ(back.contacts.size(), 1u);
    EXPECT_EQ(entryFromContact(back.contacts[0]).entry.companyName, e.companyName);
}

}  // namespace

namespace {

// A card changed for the book keeps every line but the name and the fax.
TEST(VCardUpdateTest, OnlyTheNameAndTheFaxNumberChange) {
    vestral::FaxEntry e;
    // The widths 25 and 20 are those of the padded literals in the write test above.
    e.companyName = vestral::fitField("New Name", 25);
    e.areaCode = "212";
    e.faxPhone = vestral::fitField("5550199,12", 20);
    const struct {
        const char* what;
        std::string card;
        // When false, the name lines must stay as they are even though the entry holds a different
        // name.
        bool setName;
        std::string want;
    } cases[] = {
        {"3.0: the fax line's own types stay, the other phone too",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:Old\r\nORG:Old;Sales\r\nTEL;TYPE=WORK,VOICE:1\r\nTEL;TYPE=WORK,FAX:"
         "2\r\n"
         "EMAIL:a@example.com\r\nEND:VCARD\r\n",
         true,
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:New Name\r\nORG:New Name;Sales\r\nTEL;TYPE=WORK,VOICE:1\r\n"
         "TEL;TYPE=WORK,FAX:212 5550199 x12\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n"},
        {"4.0: a tel: URI stays a URI; a person's FN stays",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Example\r\nORG:Old\r\nTEL;VALUE=uri;TYPE=fax:tel:+1-1\r\nEND:VCARD\r\n",
         true,
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Example\r\nORG:New Name\r\nTEL;VALUE=uri;TYPE=fax:tel:+1-212-555-0199;"
         "ext=12\r\nEND:VCARD\r\n"},
        {"no fax line: one is added, the name left as it is", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nEND:VCARD\r\n",
         false, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\nTEL;TYPE=FAX:212 5550199 x12\r\nEND:VCARD\r\n"},
    };
    // In the first card FN repeats the organisation, so both change; in the second FN is a
    // person's name and only ORG does. The department after the semicolon, ";Sales", stays in
    // either case.
    for (const auto& c : cases) EXPECT_EQ(updatedCard(c.card, e, c.setName), c.want) << c.what;
    // Blanks alone in both the area code and the number mean that the entry has no number.
    vestral::FaxEntry noNumber = e;
    noNumber.areaCode = "   ";
    noNumber.faxPhone = std::string(20, ' ');
    // A line of bytes that are no UTF-8 is folded all the same.
    const std::string odd =
        updatedCard("BEGIN:VCARD\r\nNOTE:" + std::string(200, '\x80') + "\r\nEND:VCARD\r\n", e, false);
    // 0x80 is a UTF-8 continuation byte, so a search backwards for the start of a character finds
    // none in this run. The fold must still move forward, and it may neither drop nor repeat a
    // byte.
    EXPECT_EQ(std::count(odd.begin(), odd.end(), '\x80'), 200);
    for (std::size_t start = 0, end; (end = odd.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 75u);
    // Only the TEL line with the fax type is removed; the CELL line must survive.
    EXPECT_EQ(updatedCard("BEGIN:VCARD\r\nFN:A\r\nTEL;FAX:1\r\nTEL;CELL:2\r\nEND:VCARD\r\n", noNumber, false),
              "BEGIN:VCARD\r\nFN:A\r\nTEL;CELL:2\r\nEND:VCARD\r\n")
        << "an entry without a number: the card's fax line goes";
}

}  // namespace
