/*
 * Runs imports, exports and the command-line options inside temporary directories, and compares
 * exit status, printed text and the bytes of the phone book with what is expected. The runs find
 * their files by relative name, so a test depends on its TempDir being the working directory; a
 * second TempDir in the same test takes over that role. The book is 200 records of 48 bytes
 * without separators, 9600 bytes in all, and entry n starts at byte (n - 1) * 48. Most tests write
 * a book and a contact file, run once or twice, then read the book back, so the order of the runs
 * within a test matters.
 */
#include "exchange/exchange_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "exchange/exchange_options.hpp"
#include "storage/fixed_text.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::exchange;
using vestral::test::blankRecords;
using vestral::test::TempDir;

namespace {

// The widths 25, 3 and 20 add up to 48. A result of any other length would shift the entries
// behind it when it replaces 48 bytes of a book.
std::string record(std::string_view name, std::string_view area, std::string_view phone) {
    return fitField(name, 25) + fitField(area, 3) + fitField(phone, 20);
}

// Entries count from 1: entry 3 is bytes 96 to 143. An n of 0 would wrap to a huge offset and make
// substr throw.
std::string recordOf(const std::string& file, int n) { return file.substr(static_cast<std::size_t>(n - 1) * 48, 48); }

// A book with entries 1, 2 and 4 filled, and entry 3 holding only an area
// code (blank name and blank phone: a blank entry).
std::string partlyFilledBook() {
    // The offsets are multiples of 48, so 144 is where entry 4 begins. With this book the first
    // two free places are entries 3 and 5, which the expected reports below rely on.
    std::string book = blankRecords(200);
    book.replace(0, 48, record("Kept One", "111", "1111111"));
    book.replace(48, 48, record("Kept Two", "", "2222222"));
    book.replace(96, 48, record("", "333", ""));
    book.replace(144, 48, record("", "", "4444444"));
    return book;
}

// Three cards for three outcomes. The first number has country code 1 and splits into area 212 and
// phone 5551234. The second card has only a cell phone and is skipped. The third has a name of 30
// characters, cut to the 25 of the name field, and an overseas number that goes whole into the
// phone field.
const char* const kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nORG:ACME Corp\r\nTEL;TYPE=WORK,FAX:+1 (212) 555-1234\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Fax\r\nTEL;TYPE=CELL:555 0000\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Widgets International Holdings\r\nTEL;TYPE=FAX:+44 20 7946 0958\r\n"
    "END:VCARD\r\n";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome import(const std::string& path, bool dryRun) {
    std::ostringstream out, err;
    const int status = runImport(path, dryRun, out, err);
    return {status, out.str(), err.str()};
}

// Puts a program name in front, since argument 0 is not an option. The result of
// runExchangeOptions may be empty, meaning that no exchange was asked for; that becomes -1, which
// none of the expected exit statuses uses.
Outcome options(std::vector<const char*> args) {
    args.insert(args.begin(), "vestral");
    std::ostringstream out, err;
    const auto status = runExchangeOptions(static_cast<int>(args.size()), args.data(), out, err);
    return {status ? *status : -1, out.str(), err.str()};
}

// Card 1 takes entry 3, whose lone area code 333 is overwritten because the entry counts as blank.
// Card 2 uses up no entry, and card 3 passes over the filled entry 4 to land in entry 5.
TEST(ImportRunTest, FillsBlankEntriesInOrderAndNeverAFilledOne) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", partlyFilledBook());
    dir.write("book.vcf", kContacts);
    const Outcome run = import("book.vcf", false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "card 1: stored as entry 3: ACME Corp (fax 212 5551234)\n"
              "card 2: skipped, no fax number: No Fax\n"
              "card 3: stored as entry 5: Widgets International Hol (fax +44 20 7946 0958)\n"
              "3 contacts read from book.vcf: 2 stored, 1 skipped (1 without a fax number).\n");
    const std::string book = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(book.size(), 9600u);
    // The expected book starts from the same bytes and changes two records, so the comparison also
    // proves that the other 198 are untouched.
    std::string want = partlyFilledBook();
    want.replace(96, 48, record("ACME Corp", "212", "5551234"));
    // Byte 192 is 4 * 48, the start of entry 5. The area field stays blank because a number
    // outside country code 1 is not split.
    want.replace(192, 48, record("Widgets International Hol", "", "+44 20 7946 0958"));
    EXPECT_EQ(book, want);
}

// The dry run has to come first: both runs must start from the same book for their reports to
// match, and the real one changes it.
TEST(ImportRunTest, DryRunPrintsTheSameAndWritesNothing) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", partlyFilledBook());
    dir.write("book.vcf", kContacts);
    const Outcome dry = import("book.vcf", true);
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), partlyFilledBook());
    const Outcome real = import("book.vcf", false);
    EXPECT_EQ(dry.out, real.out + "Dry run: nothing was written.\n");
}

// Without a book a dry run counts from an empty one, so its first contact goes to entry 1, yet no
// file appears. The real run comes second because it creates the file whose absence is checked
// before.
TEST(ImportRunTest, WithoutABookOneIsCreatedExceptOnADryRun) {
    TempDir dir;
    dir.write("book.vcf", kContacts);
    const Outcome dry = import("book.vcf", true);
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.out.find("card 1: stored as entry 1: "), std::string::npos) << dry.out;
    EXPECT_FALSE(dir.exists("FAXNAMES.DAT"));
    const Outcome real = import("book.vcf", false);
    EXPECT_EQ(real.status, 0);
    // The line about creating the file comes ahead of the first contact, and the real run prints
    // it because it makes the book.
    EXPECT_TRUE(real.out.starts_with("Creating file FAXNAMES.DAT\ncard 1: stored as entry 1: ")) << real.out;
    const std::string book = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(book.size(), 9600u);
    EXPECT_EQ(recordOf(book, 1), record("ACME Corp", "212", "5551234"));
    EXPECT_EQ(recordOf(book, 2), record("Widgets International Hol", "", "+44 20 7946 0958"));
    // Two records take 96 bytes; the rest of a new book is spaces, which is what a blank entry
    // looks like.
    EXPECT_EQ(book.substr(96), std::string(9600 - 96, ' '));
    EXPECT_FALSE(dir.exists("LOCATION.DAT")) << "the import touches the phone book only";
}

// Running out of room is reported row by row and is not a failure: the status stays 0. Row numbers
// count the header, so the first contact is row 2.
TEST(ImportRunTest, AFullBookListsWhatDoesNotFit) {
    TempDir dir;
    std::string book;
    // A phone of "1" is enough to make an entry count as filled.
    for (int n = 1; n <= 200; ++n) book += record("Entry " + std::to_string(n), "", "1");
    book.replace(199 * 48, 48, std::string(48, ' '));  // only entry 200 is blank
    dir.write("FAXNAMES.DAT", book);
    dir.write("list.csv", "Company,Fax\r\nFirst,5551111\r\nSecond,5552222\r\nThird,5553333\r\n");
    const Outcome run = import("list.csv", false);
    EXPECT_EQ(run.status, 0) << "the file was read";
    EXPECT_EQ(run.out,
              "row 2: stored as entry 200: First (fax 5551111)\n"
              "row 3: skipped, the phone book is full: Second\n"
              "row 4: skipped, the phone book is full: Third\n"
              "3 contacts read from list.csv: 1 stored, 2 skipped (2 for want of a blank entry).\n");
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 200), record("First", "", "5551111"));
}

// Each case must fail before anything is printed to the normal output. A folder is a valid source
// for an import, so the complaint about it is the lack of vCard files, not that it is a folder.
TEST(ImportRunTest, AFileThatCannotBeReadWritesNothing) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", partlyFilledBook());
    dir.write("notes.txt", "just some notes,\nnothing like a header\n");
    // The quote opened on row 3 runs to the end of the file without a partner. Again the header is
    // row 1.
    dir.write("cut.csv", "Name,Fax\nA,1\n\"B,2\n");
    // The length is given because a plain C string would end at the first zero byte: nine
    // characters of header and line end, plus three zero bytes, make 12.
    dir.write("binary.csv", std::string("Name,Fax\n\0\0\0", 12));
    ::mkdir("folder", 0755);
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"missing.vcf", "vestral: cannot read missing.vcf: No such file or directory\n"},
        {"folder", "vestral: cannot read folder: the folder holds no vCard file (*.vcf)\n"},
        {"notes.txt",
         "vestral: cannot read notes.txt: not a vCard, and the first row of the CSV names no name column (such as "
         "\"Company\" or \"Name\")\n"},
        {"cut.csv", "vestral: cannot read cut.csv: row 3: a quoted field is not closed\n"},
        {"binary.csv", "vestral: cannot read binary.csv: not a text file\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = import(c.path, false);
        EXPECT_NE(run.status, 0) << c.path;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "") << c.path;
    }
    // One look after the last case is enough, since a write by any of them would still show here.
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), partlyFilledBook());
}

// A file without a single fax number is most likely the wrong file: the
// same words and status, whatever its format.
TEST(ImportRunTest, NoFaxNumberAnywhereIsNothingToStoreInEveryFormat) {
    // The book has blank entries, so a lack of room cannot be the cause of the failure. Unlike a
    // full book, which gives status 0, this gives status 1, though the contacts and the totals are
    // still listed first.
    TempDir dir;
    dir.write("FAXNAMES.DAT", partlyFilledBook());
    const struct {
        const char* file;
        const char* text;
        // What a contact is called depends on the format: a row of a CSV file, a card of a vCard
        // file, an entry of an LDIF file.
        const char* line;
    } cases[] = {
        {"nofax.csv", "Name,Phone\r\nA,5551234\r\n", "row 2: skipped, no fax number: A\n"},
        {"nofax.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nTEL;TYPE=CELL:5551234\r\nEND:VCARD\r\n",
         "card 1: skipped, no fax number: A\n"},
        {"nofax.ldif", "dn: cn=A\ncn: A\ntelephoneNumber: 5551234\n", "entry 1: skipped, no fax number: A\n"},
    };
    for (const auto& c : cases) {
        dir.write(c.file, c.text);
        const Outcome run = import(c.file, false);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, std::string(c.line) + "1 contact read from " + c.file +
                               ": 0 stored, 1 skipped (1 without a fax number).\n");
        EXPECT_EQ(run.err, std::string("vestral: nothing to store: no contact in ") + c.file + " has a fax number\n");
    }
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), partlyFilledBook());
}

// The failure message gives the number of contacts stored before it, here 0, and the book must
// still hold its old bytes. The dry run on the same read-only file succeeds.
TEST(ImportRunTest, AReadOnlyBookFailsWithItsErrorAndStaysAsItWas) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", partlyFilledBook());
    ::chmod("FAXNAMES.DAT", 0444);
    dir.write("book.vcf", kContacts);
    const Outcome run = import("book.vcf", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vestral: FAXNAMES.DAT: Path/File access error (error 75)\n"
              "vestral: 0 contacts were stored before the failure\n");
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), partlyFilledBook());
    EXPECT_EQ(import("book.vcf", true).status, 0) << "a dry run only reads";
}

// The import must find the lower-case file and fill its entry 3. If it looked for the upper-case
// name alone, it would create a second, empty book beside the real one.
TEST(ImportRunTest, ALowerCaseBookFromADosDiskIsUsed) {
    TempDir dir;
    dir.write("faxnames.dat", partlyFilledBook());
    dir.write("book.vcf", kContacts);
    EXPECT_EQ(import("book.vcf", false).status, 0);
    EXPECT_FALSE(dir.exists("FAXNAMES.DAT"));
    EXPECT_EQ(recordOf(dir.read("faxnames.dat"), 3), record("ACME Corp", "212", "5551234"));
}

// The Record column is what brings entries 10 and 200 back to their own places; without it they
// would land in entries 2 and 3. The export doubles quotes inside a quoted field, turns the book's
// byte 81 into UTF-8 and puts an apostrophe before a leading plus sign. The import has to undo all
// three for the books to be equal.
TEST(ExportRunTest, CsvExportImportedIntoAnEmptyBookGivesTheSameRecords) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(0, 48, record("ACME Corp", "212", "5551234"));
    book.replace(48 * 9, 48, record("Smith, \"Jones\" & M\x81ller", "", "+44 20 7946 0958"));
    book.replace(48 * 199, 48, record("Last One", "416", "555-0199"));
    dir.write("FAXNAMES.DAT", book);
    std::ostringstream out, err;
    // Fatal on failure, because the import below is fed with this output.
    ASSERT_EQ(runExport("csv", out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Record,Company Name,Area Code,Fax Phone #\r\n"
              "1,ACME Corp,212,5551234\r\n"
              "10,\"Smith, \"\"Jones\"\" & M\xC3\xBCller\",,'+44 20 7946 0958\r\n"
              "200,Last One,416,555-0199\r\n");

    // From here on the runs work in this second directory, which holds no book, so the import has
    // to create one. The first directory stays until the test ends.
    TempDir empty;
    empty.write("export.csv", out.str());
    const Outcome run = import("export.csv", false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(empty.read("FAXNAMES.DAT"), book) << "the same records at the same numbers";
}

// What a backup holds that a contact list does not: entries at their own
// numbers, names without a number, two entries alike, blanks that lead,
// an area code alone, the code page's glyphs.
std::string awkwardBook() {
    // Eight entries are filled: 5, 7, 8, 9, 10, 11, 12 and 50. Entries 5 and 50 are equal, and
    // entry 11 fills its three fields to the last byte, so one lost or added character would show.
    std::string book = blankRecords(200);
    book.replace(48 * 4, 48, record("Five", "212", "5551234"));
    book.replace(48 * 49, 48, record("Five", "212", "5551234"));
    book.replace(48 * 6, 48, record("Name Only", "", ""));
    book.replace(48 * 7, 48, record("  Indented", " 21", "  555 1234"));
    book.replace(48 * 8, 48, record("", "333", ""));
    book.replace(48 * 9, 48, record("\x01\x7F\xDB\xB0 \x81\x94 \xE1", "", "+44 20 7946 0958"));
    book.replace(48 * 10, 48, record("Exactly Twenty-Five Chars", "999", "12345678901234567890"));
    book.replace(48 * 11, 48, record("Quote \" and, comma", "", "5550000"));
    return book;
}

// A file with record numbers is read as a backup, by other rules than a contact list. Entry 50 is
// stored although entry 5 holds the same contact, and entries without a fax number, such as 7 and
// 9, are stored as well.
TEST(BackupTest, AnExportRestoresTheBookByteForByte) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", awkwardBook());
    std::ostringstream out, err;
    ASSERT_EQ(runExport("csv", out, err), 0) << err.str();

    TempDir empty;
    empty.write("backup.csv", out.str());
    const Outcome run = import("backup.csv", false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(empty.read("FAXNAMES.DAT"), awkwardBook());
    // Row 1 is the header and rows 2 to 8 hold entries 5 and 7 to 12, so entry 50 comes from row
    // 9.
    EXPECT_NE(run.out.find("row 9: stored as entry 50: Five (fax 212 5551234)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("8 contacts read from backup.csv: 8 stored, 0 skipped.\n"), std::string::npos) << run.out;

    // Once more: everything is there already, nothing is written.
    const Outcome again = import("backup.csv", false);
    EXPECT_NE(again.out.find("8 contacts read from backup.csv: 0 stored, 8 skipped (8 already in the book).\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(empty.read("FAXNAMES.DAT"), awkwardBook());
}

// A backup row goes to its own number or nowhere: row 4 is refused because entry 7 is taken,
// although nearly two hundred others are blank. The message then shows the contact that holds the
// entry, Seven, not the one from the file. Row 3 finds entry 6 blank and is stored, and 201 lies
// outside the book.
TEST(BackupTest, IntoABookThatIsNotEmptyTheBlankNumbersAreFilledAndTheRestReported) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(48 * 4, 48, record("Five", "212", "5551234"));
    book.replace(48 * 6, 48, record("Seven", "212", "5557777"));
    dir.write("FAXNAMES.DAT", book);
    dir.write("backup.csv",
              "Record,Company Name,Area Code,Fax Phone #\r\n"
              "5,Five,212,5551234\r\n"
              "6,Six,212,5556666\r\n"
              "7,Someone Else,212,5550000\r\n"
              "201,Too Far,212,5550000\r\n");
    const Outcome run = import("backup.csv", false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "row 2: skipped, already in the book as entry 5: Five (fax 212 5551234)\n"
              "row 3: stored as entry 6: Six (fax 212 5556666)\n"
              "row 4: skipped, entry 7 is not blank: Seven (fax 212 5557777)\n"
              "row 5: skipped, the record number is not one of 1 to 200: Too Far\n"
              "4 contacts read from backup.csv: 1 stored, 3 skipped (1 that could not be used, 1 already in the "
              "book, 1 whose entry is not blank).\n");
    std::string want = book;
    want.replace(48 * 5, 48, record("Six", "212", "5556666"));
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), want);
}

// The contact is recognised by its name, ACME Corp, while the number differs. Without --update the
// old number stays and the difference is reported; with it the entry is overwritten in place.
TEST(UpdateTest, AChangedFaxNumberIsReportedAndOverwrittenOnlyWithUpdate) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(48 * 2, 48, record("ACME Corp", "212", "5550000"));
    dir.write("FAXNAMES.DAT", book);
    dir.write("new.vcf", kContacts);
    const Outcome plain = import("new.vcf", false);
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("card 1: skipped, entry 3 has ACME Corp with another fax number\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("1 in the book with another fax number, which --update overwrites)."), std::string::npos)
        << plain.out;
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 3), record("ACME Corp", "212", "5550000"));
    // Card 3 goes to entry 1, the first blank one. Had ACME Corp been stored again it would have
    // taken entry 1 and pushed card 3 into entry 2, so a blank entry 2 shows that it was not.
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 2), std::string(48, ' ')) << "not stored a second time";

    const Outcome update = options({"--import", "new.vcf", "--update"});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_NE(update.out.find("card 1: updated entry 3: ACME Corp (fax 212 5551234)\n"), std::string::npos)
        << update.out;
    // Nothing is stored here, because the run before has already put the third card into the book.
    EXPECT_NE(update.out.find(": 0 stored, 1 updated, "), std::string::npos) << update.out;
    EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 3), record("ACME Corp", "212", "5551234"));
}

// Goes from no book at all, through the three card formats, to an output stream that fails. The
// expected card has an empty N line, and the name stands in both FN and ORG.
TEST(ExportRunTest, VCardExportAndItsErrors) {
    TempDir dir;
    std::ostringstream none, noneErr;
    EXPECT_EQ(runExport("csv", none, noneErr), 1);
    EXPECT_EQ(noneErr.str(), "vestral: there is no FAXNAMES.DAT in this directory\n");
    EXPECT_FALSE(dir.exists("FAXNAMES.DAT")) << "an export creates nothing";

    std::string book = blankRecords(200);
    book.replace(48, 48, record("ACME Corp", "212", "5551234"));
    dir.write("FAXNAMES.DAT", book);
    std::ostringstream out, err;
    ASSERT_EQ(runExport("vcard", out, err), 0);
    const std::string card = out.str();
    const auto uidAt = card.find("UID:");
    // Has to stop the test when there is no UID, since the offsets computed from a failed search
    // would be meaningless.
    ASSERT_NE(uidAt, std::string::npos) << card;
    // The UID cannot be known beforehand, so it is cut out of the output, from behind the four
    // characters of its label to the line end, and put into the expected text.
    const std::string uid = card.substr(uidAt + 4, card.find("\r\n", uidAt) - uidAt - 4);
    EXPECT_EQ(card, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:;;;;\r\nFN:ACME Corp\r\nORG:ACME Corp\r\n" +
                        "TEL;TYPE=FAX:212 5551234\r\nEND:VCARD\r\n");
    EXPECT_EQ(uid.size(), 36u) << uid;
    // The entry keeps its UID in the next export, and in every format.
    std::ostringstream again, againErr, ldif;
    ASSERT_EQ(runExport("vcard4", again, againErr), 0);
    EXPECT_NE(again.str().find("UID:" + uid + "\r\n"), std::string::npos) << again.str();
    ASSERT_EQ(runExport("ldif", ldif, againErr), 0);
    EXPECT_NE(ldif.str().find("dn: uid=" + uid + "\n"), std::string::npos) << ldif.str();
    EXPECT_EQ(againErr.str(), "");

    std::ostringstream broken, brokenErr;
    // The stream is marked as failed before the export starts, so nothing can be written to it.
    // The run must notice this and return 1.
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(runExport("csv", broken, brokenErr), 1) << "a failed write is not a success";
    EXPECT_EQ(brokenErr.str(), "vestral: the export could not be written to standard output\n");
}

// A status of -1 means the arguments hold no exchange option and are left for others to handle; 2
// means wrong usage, with one line that says why. Options work in either order, a value may follow
// an equals sign, and the format name may be in capitals. The cases share one directory.
TEST(ExchangeOptionsTest, ChoosesTheRunOrSaysWhatIsWrong) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("list.csv", "Name,Fax\nA,5551234\n");
    const struct {
        std::vector<const char*> args;
        int status;
        const char* err;
    } cases[] = {
        {{}, -1, ""},
        {{"extra", "words"}, -1, ""},
        {{"--dry-run"}, 2, "vestral: --dry-run goes with --import FILE\n"},
        {{"--import"}, 2, "vestral: --import needs a file name\n"},
        {{"--export"}, 2, "vestral: --export needs csv, vcard, vcard4, abook, ldif or vdir DIR\n"},
        {{"--export", "xml"}, 2, "vestral: --export takes csv, vcard, vcard4, abook, ldif or vdir DIR, not \"xml\"\n"},
        {{"--export", "csv", "--dry-run"}, 2, "vestral: --dry-run goes with --import FILE\n"},
        {{"--import", "list.csv", "--export", "csv"}, 2, "vestral: --import and --export cannot be used together\n"},
        {{"--import=list.csv", "--dry-run"}, 0, ""},
        {{"--dry-run", "--import", "list.csv"}, 0, ""},
        {{"--export=CSV"}, 0, ""},
        {{"--export", "vcard"}, 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome run = options(c.args);
        std::string args;
        // Joins the arguments so that a failed case can be told from the others.
        for (const char* a : c.args) args += std::string(a) + " ";
        EXPECT_EQ(run.status, c.status) << args;
        EXPECT_EQ(run.err, c.err) << args;
    }
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), blankRecords(200)) << "only dry runs and exports above";
}

}  // namespace

namespace {

// Each case holds one contact with the same fax number, so the checks can be shared. Blank lines
// before a card do not change its number, and a CSV contact is on row 2 behind the header. A lone
// byte FC followed by a letter is not valid UTF-8, which leaves Windows-1252.
TEST(ReadContactsTest, TheContentTellsTheFormat) {
    const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nTEL;TYPE=FAX:5551234\r\nEND:VCARD\r\n";
    const std::string csv = "Name,Fax\r\nM\xC3\xBCller,5551234\r\n";
    std::string utf16;  // as a spreadsheet saves "Unicode text": UTF-16 with its mark
    // Each byte followed by a zero byte is its UTF-16 form, low byte first. This works because the
    // characters used have the same value in both: FC becomes FC 00, the u with two dots.
    for (const char c : std::string("Name,Fax\r\nM\xFCller,5551234\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        const char* what;
        std::string bytes;
        std::string where, name;
    } cases[] = {
        {"a vCard", vcard, "card 1", "A"},
        {"a vCard after a byte-order mark and blank lines", "\xEF\xBB\xBF\r\n\r\n" + vcard, "card 1", "A"},
        {"a CSV file", csv, "row 2", "M\xC3\xBCller"},
        {"a CSV file with a byte-order mark", "\xEF\xBB\xBF" + csv, "row 2", "M\xC3\xBCller"},
        {"a CSV file in UTF-16", "\xFF\xFE" + utf16, "row 2", "M\xC3\xBCller"},
        {"a CSV file in Windows-1252", "Name,Fax\r\nM\xFCller,5551234\r\n", "row 2", "M\xC3\xBCller"},
    };
    for (const auto& c : cases) {
        const ContactFile file = readContacts(c.bytes);
        ASSERT_EQ(file.error, "") << c.what;
        // Fatal, because the lines below index the first contact.
        ASSERT_EQ(file.contacts.size(), 1u) << c.what;
        EXPECT_EQ(file.contacts[0].where, c.where) << c.what;
        EXPECT_EQ(file.contacts[0].name, c.name) << c.what;
        EXPECT_EQ(file.contacts[0].faxNumber, "5551234") << c.what;
    }
}

}  // namespace

// A file imported twice, or a contact standing twice in one file, is stored
// once: the second time it is listed with the entry that holds it.
TEST(ImportRunTest, AContactAlreadyInTheBookIsNotStoredAgain) {
    // The written round imports one file twice. The dry round reads one file that holds the cards
    // twice, so the repeat must be found among entries that are only planned, not yet in the file.
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "written");
        TempDir dir;
        dir.write("FAXNAMES.DAT", partlyFilledBook());
        dir.write("book.vcf", kContacts);
        dir.write("twice.vcf", std::string(kContacts) + kContacts);
        if (!dryRun) {
            ASSERT_EQ(import("book.vcf", false).status, 0);
        }
        // Taken after the first import, so the comparison at the end covers just the second run.
        const std::string before = dir.read("FAXNAMES.DAT");
        const Outcome again = import(dryRun ? "twice.vcf" : "book.vcf", dryRun);
        EXPECT_EQ(again.status, 0) << again.err;
        if (dryRun) {
            EXPECT_NE(again.out.find("card 4: skipped, already in the book as entry 3: ACME Corp (fax 212 5551234)\n"),
                      std::string::npos)
                << again.out;
            // Of six cards, 1 and 3 are stored, 2 and 5 have no fax number, and 4 and 6 repeat the
            // first and third.
            EXPECT_NE(again.out.find("6 contacts read from twice.vcf: 2 stored, 4 skipped (2 without a fax number, "
                                     "2 already in the book).\n"),
                      std::string::npos)
                << again.out;
        } else {
            EXPECT_EQ(again.out,
                      "card 1: skipped, already in the book as entry 3: ACME Corp (fax 212 5551234)\n"
                      "card 2: skipped, no fax number: No Fax\n"
                      "card 3: skipped, already in the book as entry 5: Widgets International Hol (fax +44 20 "
                      "7946 0958)\n"
                      "3 contacts read from book.vcf: 0 stored, 3 skipped (1 without a fax number, 2 already "
                      "in the book).\n");
        }
        EXPECT_EQ(dir.read("FAXNAMES.DAT"), before) << "nothing written the second time";
    }
}

namespace {

// The address book of an office whose current location dials 9 for a line.
const char* const kOfficeBook =
    "Company,Fax\r\n"
    "Uptown Office,(212) 555-0100\r\n"
    "Trenton Works,(609) 555-0177\r\n"
    "Toll Free Line,1-800-555-0199\r\n"
    "Corner Shop,555-0123\r\n"
    "London Agent,+44 20 7946 0958\r\n"
    "Midtown Annex,00-1-212-555-7777\r\n";

// Writes a table of 30 locations: Office with area code 212, Home with 609, and 28 blank ones. The
// number of the current location goes into the third quoted field of the configuration file.
void writeLocations(const TempDir& dir, int current) {
    dir.write("LOCATION.DAT", vestral::test::locationRecord("Office", "212", "9", "91") +
                                  vestral::test::locationRecord("Home", "609", "", "1") + blankRecords(28));
    dir.write("VESTRAL.CFG", "\"\",\"\",\"" + std::to_string(current) + "\"\r\n");
}

}  // namespace

// Numbers are stored without a dialling prefix: the office's 9 and 91 appear in no entry.
// 1-800-555-0199 loses its 1 and splits into 800 and 5550199, and 00-1-212-555-7777 loses 00 and
// 1. The bare 555-0123 gets 212 from the current location, and its report line says where that
// came from.
TEST(ImportRunTest, EachKindOfNumberIsStoredAsItWillBeDialled) {
    TempDir dir;
    writeLocations(dir, 1);
    dir.write("book.csv", kOfficeBook);
    const std::string locationsBefore = dir.read("LOCATION.DAT");
    const Outcome run = import("book.csv", false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Creating file FAXNAMES.DAT\n"
              "row 2: stored as entry 1: Uptown Office (fax 212 5550100)\n"
              "row 3: stored as entry 2: Trenton Works (fax 609 5550177)\n"
              "row 4: stored as entry 3: Toll Free Line (fax 800 5550199)\n"
              "row 5: stored as entry 4: Corner Shop (fax 212 5550123, the area code of location 1, Office)\n"
              "row 6: stored as entry 5: London Agent (fax +44 20 7946 0958)\n"
              "row 7: stored as entry 6: Midtown Annex (fax 212 5557777)\n"
              "6 contacts read from book.csv: 6 stored, 0 skipped.\n");
    const std::string book = dir.read("FAXNAMES.DAT");
    EXPECT_EQ(recordOf(book, 3), record("Toll Free Line", "800", "5550199"));
    EXPECT_EQ(recordOf(book, 4), record("Corner Shop", "212", "5550123"));
    EXPECT_EQ(recordOf(book, 5), record("London Agent", "", "+44 20 7946 0958"));
    EXPECT_EQ(recordOf(book, 6), record("Midtown Annex", "212", "5557777"));
    EXPECT_EQ(dir.read("LOCATION.DAT"), locationsBefore);
}

// With an area code to add, 555-0123 is stored as plain digits; without one it keeps its hyphen.
// Location 31 is past the table of 30 and falls back to the first, while location 3 exists but is
// blank.
TEST(ImportRunTest, ASevenDigitNumberTakesTheCurrentLocationsAreaCodeOrStaysAsWritten) {
    const struct {
        const char* what;
        int current;  // 0: no location file
        const char* line;
        const char* area;
        const char* phone;
    } cases[] = {
        {"location 2", 2,
         "row 2: stored as entry 1: Corner Shop (fax 609 5550123, the area code of location 2, Home)\n", "609",
         "5550123"},
        {"a location outside the table counts as 1", 31,
         "row 2: stored as entry 1: Corner Shop (fax 212 5550123, the area code of location 1, Office)\n", "212",
         "5550123"},
        {"a location without an area code", 3, "row 2: stored as entry 1: Corner Shop (fax 555-0123)\n", "",
         "555-0123"},
        {"no location file", 0, "row 2: stored as entry 1: Corner Shop (fax 555-0123)\n", "", "555-0123"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.current != 0) writeLocations(dir, c.current);
        dir.write("FAXNAMES.DAT", blankRecords(200));
        dir.write("shop.csv", "Company,Fax\r\nCorner Shop,555-0123\r\n");
        const Outcome run = import("shop.csv", false);
        EXPECT_EQ(run.status, 0) << c.what;
        // Only the beginning is compared, as the totals follow. The book is written beforehand, so
        // no line about creating it comes first.
        EXPECT_TRUE(run.out.starts_with(c.line)) << c.what << "\n" << run.out;
        EXPECT_EQ(recordOf(dir.read("FAXNAMES.DAT"), 1), record("Corner Shop", c.area, c.phone)) << c.what;
        // The import must not make a location file where there was none.
        EXPECT_EQ(dir.exists("LOCATION.DAT"), c.current != 0) << c.what;
    }
}
