// The phone book and a folder of vCards kept in step both ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "exchange/exchange_run.hpp"
#include "exchange/vcard_folder.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::exchange;
using vestral::test::blankRecords;
using vestral::test::faxRecord;
using vestral::test::TempDir;
namespace fs = std::filesystem;

namespace {

struct SyncRun {
    int status;
    std::string out, err;
};

// The folder is named relative to the working directory, where the book and FAXNAMES.SYN are also
// found.
SyncRun sync(const std::string& folder = "cards") {
    std::ostringstream out, err;
    const int status = runSync(folder, out, err);
    return {status, out.str(), err.str()};
}

std::string recordOf(const TempDir& dir, int n) {
    return dir.read("FAXNAMES.DAT").substr(static_cast<std::size_t>(n - 1) * 48, 48);
}

// Stands for an edit of the book between two syncs. The record must be 48 bytes long, or the
// entries behind it would move.
void setRecord(const TempDir& dir, int n, const std::string& record) {
    std::string book = dir.read("FAXNAMES.DAT");
    book.replace(static_cast<std::size_t>(n - 1) * 48, 48, record);
    dir.write("FAXNAMES.DAT", book);
}

// A directory is listed in no fixed order, so the names are sorted to make two listings
// comparable.
std::vector<std::string> cardFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "cards")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The EMAIL line is something the book has no field for, so a test can see whether a card was
// rewritten. An empty fax leaves a TEL line without a number.
std::string card(std::string_view uid, std::string_view name, std::string_view fax) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + std::string(uid) + "\r\nFN:" + std::string(name) +
           "\r\nEMAIL:office@example.com\r\nTEL;TYPE=WORK,FAX:" + std::string(fax) + "\r\nEND:VCARD\r\n";
}

// A book with entries 1 and 2, synced once with an empty folder.
class SyncTest : public ::testing::Test {
protected:
    // Leaves both sides in step: one card for each entry and a FAXNAMES.SYN that records it. The
    // tests then change one side or both and sync again. A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        std::string book = blankRecords(200);
        book.replace(0, 48, faxRecord("ACME Corp", "212", "5550100"));
        book.replace(48, 48, faxRecord("Beta Ltd", "", "+44 20 7946 0958"));
        dir.write("FAXNAMES.DAT", book);
        fs::create_directory(dir.path() / "cards");
        const SyncRun first = sync();
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(cardFiles(dir).size(), 2u) << first.out;
        // The files are named by UIDs that are not known beforehand, so the text tells them apart.
        // What does not mention ACME is taken for Beta, which is right only because exactly two
        // files were found.
        for (const auto& name : cardFiles(dir)) {
            const std::string text = dir.read("cards/" + name);
            (text.find("ACME") != std::string::npos ? acmeFile : betaFile) = name;
        }
    }
    TempDir dir;
    std::string acmeFile, betaFile;
};

// Without changes a second sync must report zeros and leave the entry, the card and their bytes as
// they were.
TEST_F(SyncTest, EachEntryGetsACardNamedByItsUidAndASecondSyncChangesNothing) {
    const std::string acme = dir.read("cards/" + acmeFile);
    // Takes off the four characters of ".vcf"; what is left must be the UID inside the card.
    const std::string uid = acmeFile.substr(0, acmeFile.size() - 4);
    EXPECT_NE(acme.find("UID:" + uid + "\r\n"), std::string::npos) << acme;
    EXPECT_NE(acme.find("TEL;TYPE=FAX:212 5550100\r\n"), std::string::npos) << acme;
    EXPECT_TRUE(dir.exists("FAXNAMES.SYN"));
    const std::string book = dir.read("FAXNAMES.DAT");
    const SyncRun again = sync();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Synced with cards: 0 cards written, 0 removed; 0 entries stored, 0 changed, 0 emptied.\n");
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), book);
    EXPECT_EQ(dir.read("cards/" + acmeFile), acme);
}

// One entry is changed, one emptied and one added. The changed entry keeps its card file although
// its name is new, because the two are tied by UID and not by name.
TEST_F(SyncTest, WhatChangesInTheBookReachesTheFolder) {
    setRecord(dir, 1, faxRecord("ACME Corporation", "212", "5550111"));
    setRecord(dir, 2, std::string(48, ' '));
    setRecord(dir, 3, faxRecord("Gamma Inc", "609", "5550177"));
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string acme = dir.read("cards/" + acmeFile);
    EXPECT_NE(acme.find("ORG:ACME Corporation\r\n"), std::string::npos) << acme;
    EXPECT_NE(acme.find("FN:ACME Corporation\r\n"), std::string::npos) << acme;
    EXPECT_NE(acme.find("TEL;TYPE=FAX:212 5550111\r\n"), std::string::npos) << acme;
    EXPECT_FALSE(dir.exists("cards/" + betaFile)) << "the emptied entry's card is removed";
    ASSERT_EQ(cardFiles(dir).size(), 2u);
    EXPECT_NE(run.out.find("entry 2: emptied; card " + betaFile + " removed\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("entry 3: new card "), std::string::npos) << run.out;
    // The two written cards are the changed one of entry 1 and the new one of entry 3.
    EXPECT_NE(run.out.find("2 cards written, 1 removed"), std::string::npos) << run.out;
}

TEST_F(SyncTest, WhatChangesInTheFolderReachesTheBookAndTheCardKeepsItsOtherLines) {
    // Changed (by a server that keeps more than the fax), removed, created.
    std::string acme = dir.read("cards/" + acmeFile);
    // Both numbers are 11 characters long, area code, space and seven digits, so the rest of the
    // card stays in place.
    acme.replace(acme.find("212 5550100"), 11, "212 5550199");
    acme.insert(acme.find("END:VCARD"), "EMAIL:acme@example.com\r\n");
    dir.write("cards/" + acmeFile, acme);
    fs::remove(dir.path() / "cards" / betaFile);
    dir.write("cards/server-7.vcf", card("server-7", "Delta GmbH", "+1 (416) 555-0123 ext. 4"));
    // A card without a fax number gets no entry, which is why entry 3 must still be blank
    // afterwards.
    dir.write("cards/nofax.vcf", card("nofax", "Mobile Only", ""));
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(recordOf(dir, 1), faxRecord("ACME Corp", "212", "5550199"));
    // Entry 2, emptied first, is the first blank one for the new card.
    EXPECT_EQ(recordOf(dir, 2), faxRecord("Delta GmbH", "416", "5550123,4"));
    EXPECT_EQ(recordOf(dir, 3), std::string(48, ' '));
    EXPECT_NE(run.out.find("server-7.vcf: new; stored as entry 2: Delta GmbH (fax 416 5550123,4)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("entry 2: emptied, its card was removed from the folder\n"), std::string::npos) << run.out;
    // The entry changed only from the folder: its card is left as the server wrote it.
    EXPECT_EQ(dir.read("cards/" + acmeFile), acme);
    EXPECT_EQ(dir.read("cards/server-7.vcf"), card("server-7", "Delta GmbH", "+1 (416) 555-0123 ext. 4"));
    // What came from the folder must now count as in step. If it did not, this run would write
    // cards back or store the new one again.
    const SyncRun again = sync();
    EXPECT_NE(again.out.find("0 cards written, 0 removed; 0 entries stored, 0 changed, 0 emptied"), std::string::npos)
        << again.out;
}

// Entry 1 differs on both sides, so the book wins and the folder's version is saved under the
// added ending .conflict. Entry 2 is emptied here while its card changed there: the entry stays
// empty, the card goes, and its text is saved the same way.
TEST_F(SyncTest, ChangedOnBothSidesTheBookKeepsItsOwnAndTheCardIsKeptBeside) {
    setRecord(dir, 1, faxRecord("ACME Book", "212", "5550111"));
    std::string folderSide = dir.read("cards/" + acmeFile);
    folderSide.replace(folderSide.find("212 5550100"), 11, "212 5550122");
    dir.write("cards/" + acmeFile, folderSide);
    // And an entry emptied here whose card changed there.
    setRecord(dir, 2, std::string(48, ' '));
    std::string beta = dir.read("cards/" + betaFile);
    // A line that the book does not store still counts as a change to the card.
    beta.insert(beta.find("END:VCARD"), "NOTE:new\r\n");
    dir.write("cards/" + betaFile, beta);
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(recordOf(dir, 1), faxRecord("ACME Book", "212", "5550111"));
    EXPECT_EQ(dir.read("cards/" + acmeFile + ".conflict"), folderSide);
    EXPECT_NE(dir.read("cards/" + acmeFile).find("TEL;TYPE=FAX:212 5550111\r\n"), std::string::npos);
    EXPECT_EQ(dir.read("cards/" + betaFile + ".conflict"), beta);
    EXPECT_FALSE(dir.exists("cards/" + betaFile));
    EXPECT_NE(run.out.find("entry 1: changed in the book and in " + acmeFile +
                           "; the book's is kept: ACME Book (fax 212 "
                           "5550111), the card's is in " +
                           acmeFile + ".conflict\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("; 2 conflicts (the book's kept)."), std::string::npos) << run.out;
}

// A card that finds no room is reported, but the sync as a whole still succeeds with status 0.
TEST_F(SyncTest, AFullBookSaysWhichCardsFoundNoEntry) {
    std::string book;
    // The phones run from 5551101 to 5551300, so no two entries are alike.
    for (int n = 1; n <= 200; ++n)
        book += faxRecord("Entry " + std::to_string(n), "212", "5551" + std::to_string(100 + n));
    dir.write("FAXNAMES.DAT", book);
    // Brings the full book and the folder into step first, so that the late card is the one
    // difference left for the second run.
    ASSERT_EQ(sync().status, 0);
    dir.write("cards/late.vcf", card("late", "Late Comer", "+1 212 555 0999"));
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("late.vcf: no entry for it, the phone book is full: Late Comer (fax 212 5550999)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 card without an entry (the book is full)"), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), book);
}

// Two syncs of one book at once take turns: each card is stored once.
TEST_F(SyncTest, TwoSyncsAtOnceStoreEachCardOnce) {
    for (int i = 0; i < 20; ++i)
        dir.write(
            "cards/new-" + std::to_string(i) + ".vcf",
            card("new-" + std::to_string(i), "New " + std::to_string(i), "+1 212 555 01" + std::to_string(10 + i)));
    // A fork copies output that is still buffered, and both processes could then print it.
    // Emptying the buffers first prevents that.
    std::fflush(nullptr);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // The child must end right here. Returning would let it carry on with the test and remove
        // the temporary directory that its parent still uses.
        if (child == 0) ::_exit(sync().status);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string book = dir.read("FAXNAMES.DAT");
    for (int i = 0; i < 20; ++i) {
        const std::string record = faxRecord("New " + std::to_string(i), "212", "55501" + std::to_string(10 + i));
        int found = 0;
        // Steps through the book record by record and counts exact matches: 0 would mean a lost
        // card, 2 a card stored by both processes.
        for (std::size_t at = 0; at < book.size(); at += 48) found += book.substr(at, 48) == record ? 1 : 0;
        EXPECT_EQ(found, 1) << "New " << i;
    }
    // Two cards from the set-up and the twenty new ones.
    EXPECT_EQ(cardFiles(dir).size(), 22u) << "no card written twice";
}

TEST_F(SyncTest, ACardThatCannotBeReadLeavesItsEntryAlone) {
    // The first two lines take 26 bytes, so 40 bytes end inside the third and the closing
    // END:VCARD is gone.
    const std::string cut = dir.read("cards/" + acmeFile).substr(0, 40);
    dir.write("cards/" + acmeFile, cut);
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(recordOf(dir, 1), faxRecord("ACME Corp", "212", "5550100")) << run.out;
    EXPECT_NE(run.out.find(acmeFile + ": left alone, it is not a vCard the book can read\n"), std::string::npos)
        << run.out;
    // The damaged card is not overwritten from the book either; both sides wait until it can be
    // read.
    EXPECT_EQ(dir.read("cards/" + acmeFile), cut);
}

// A single missing card empties its entry, but when all are missing the sync refuses with status
// 1. Otherwise an empty folder would wipe every entry that was in step with it.
TEST_F(SyncTest, AFolderEmptiedWholeChangesNothing) {
    const std::string book = dir.read("FAXNAMES.DAT");
    for (const auto& name : cardFiles(dir)) fs::remove(dir.path() / "cards" / name);
    const SyncRun run = sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vestral: cards holds no card, though 2 entries were in step with it: nothing is changed (to start "
              "afresh, remove FAXNAMES.SYN)\n");
    EXPECT_EQ(dir.read("FAXNAMES.DAT"), book);
}

// FAXNAMES.SYN speaks of the first folder. The cards missing from the new one must not be taken as
// removed, which would empty both entries; they are written there instead, under the same file
// names.
TEST_F(SyncTest, AnotherFolderStartsFromTheUidsAndRemovesNothing) {
    fs::create_directory(dir.path() / "other");
    const SyncRun run = sync("other");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(recordOf(dir, 1), faxRecord("ACME Corp", "212", "5550100")) << run.out;
    EXPECT_EQ(recordOf(dir, 2), faxRecord("Beta Ltd", "", "+44 20 7946 0958")) << run.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "other")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> want{acmeFile, betaFile};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << "the same UIDs";
}

// At the first call both the folder and the book are missing, and the folder is what gets
// reported. The second call has the folder and so reaches the check for the book.
TEST(SyncFolderTest, AMissingFolderOrBookIsSaid) {
    TempDir dir;
    SyncRun run = sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vestral: cards: no such folder (vdirsyncer discover makes it, or --export vdir)\n");
    fs::create_directory(dir.path() / "cards");
    run = sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vestral: there is no FAXNAMES.DAT in this directory\n");
}

}  // namespace

namespace {

// The entry without a fax number gets no card, so three filled entries give two files. The pause
// and extra digits in 5550100,12 have to survive the way out and back.
TEST(VdirTest, AnExportedFolderImportsIntoAnEmptyBookAsTheSameEntries) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(0, 48, faxRecord("ACME Corp", "212", "5550100,12"));
    book.replace(96, 48, faxRecord("M\x81ller & S\x94hne", "", "+49 30 1234567"));
    book.replace(144, 48, faxRecord("Name Only", "", ""));
    dir.write("FAXNAMES.DAT", book);
    std::ostringstream out, err;
    ASSERT_EQ(runExportFolder("cards", out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "2 cards written to cards.\n");
    const auto uids = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path() / "cards"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> first = uids();
    ASSERT_EQ(first.size(), 2u);
    std::ostringstream again, againErr;
    ASSERT_EQ(runExportFolder("cards", again, againErr), 0);
    EXPECT_EQ(uids(), first) << "an entry keeps its UID";

    fs::create_directory(dir.path() / "fresh");
    // The folder moves to a directory without a book, and the working directory follows, so the
    // import must create its own book from the cards alone.
    fs::rename(dir.path() / "cards", dir.path() / "fresh" / "cards");
    fs::current_path(dir.path() / "fresh");
    std::ostringstream report, reportErr;
    ASSERT_EQ(runImport("cards", false, report, reportErr), 0) << reportErr.str();
    const std::string restored = dir.read("fresh/FAXNAMES.DAT");
    fs::current_path(dir.path());
    // The imported order can depend on file names, which come from UIDs and cannot be foreseen. A
    // set compares entries 1 and 2 in either order.
    const std::set<std::string> records{restored.substr(0, 48), restored.substr(48, 48)};
    EXPECT_EQ(records, (std::set<std::string>{faxRecord("ACME Corp", "212", "5550100,12"),
                                              faxRecord("M\x81ller & S\x94hne", "", "+49 30 1234567")}));
    // Each contact is named by its file.
    EXPECT_NE(report.str().find(first[0] + ": stored as entry "), std::string::npos) << report.str();
}

// Letter case is ignored, and MULLER also finds the name with the two dots. Numbers are matched by
// their digits: "30 1234" becomes 301234, which stands inside 49301234567 although the book has a
// hyphen there. An entry without a fax number is not listed even when its name fits, so "number"
// finds nothing.
TEST(QueryTest, NamesAndNumbersInMuttsQueryFormat) {
    TempDir dir;
    std::string book = blankRecords(200);
    book.replace(0, 48, faxRecord("ACME Corp", "212", "5550100"));
    book.replace(48, 48, faxRecord("M\x81ller GmbH", "", "+49 30 123-4567"));
    book.replace(96, 48, faxRecord("Acme Shipping", "609", "5550177,12"));
    book.replace(144, 48, faxRecord("No Number", "", ""));
    dir.write("FAXNAMES.DAT", book);
    struct Case {
        const char* text;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"acme", 0, "VESTRAL: 2 entries for \"acme\"\n2125550100\tACME Corp\t\n6095550177,12\tAcme Shipping\t\n"},
        {"MULLER", 0, "VESTRAL: 1 entry for \"MULLER\"\n+49301234567\tM\xC3\xBCller GmbH\t\n"},
        {"555-0100", 0, "VESTRAL: 1 entry for \"555-0100\"\n2125550100\tACME Corp\t\n"},
        {"30 1234", 0, "VESTRAL: 1 entry for \"30 1234\"\n+49301234567\tM\xC3\xBCller GmbH\t\n"},
        {"number", 1, "VESTRAL: 0 entries for \"number\"\n"},
        {"nobody", 1, "VESTRAL: 0 entries for \"nobody\"\n"},
    };
    // The first output line gives the count, then come number, tab, name and tab for each entry.
    // Finding nothing gives status 1 and that first line, but no error text.
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runQuery(c.text, out, err), c.status) << c.text;
        EXPECT_EQ(out.str(), c.out) << c.text;
        EXPECT_EQ(err.str(), "");
    }
}

}  // namespace
