/*
 * Checks how received faxes get into the inbox and what may then change there, working on real
 * files in scratch directories. The Inbox tests go through add, which takes a page file and stores
 * an entry, then read the entries back or mark them with setState and change, which compare the
 * caller's copy with what is stored. Entries, page files and a lock file share one directory, so
 * separate programs meet there and nowhere else. The last two tests cover the step before: finding
 * the faxes an answering efax left in its spool, and joining their page files into one.
 */
#include "fax/records/inbox.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <set>

#include "fax/base/children.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/lines/answered_faxes.hpp"
#include "fax/settings/fax_settings.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds an entry as a caller would before add, with no id, state or file yet. The source is the
// same for each call, so two entries made with the same remote count as the same fax; a test that
// wants another fax changes remote or source.
InboxEntry fax(const std::string& remote, const std::string& station = "555 123 4567") {
    InboxEntry e;
    e.received = "2027-01-05 10:15";
    e.source = "efax answer";
    e.remote = remote;
    e.pages = 2;
    e.station = station;
    return e;
}

TEST(Inbox, EachFaxOfALineIsStoredOnceWithItsPages) {
    TempDir dir;
    Inbox inbox(dir.path() / "inbox");
    std::string error;
    InboxEntry stored;
    const std::string pages = dir.file("pages.tif");
    writeFile(pages, "II*\0pages");
    // Storing fills in stored: the first fax in an empty inbox gets id 1, and its pages are then
    // found through faxPath.
    ASSERT_EQ(inbox.add(fax("0105101500"), pages, stored, error), Inbox::Added::Added) << error;
    EXPECT_EQ(stored.id, "1");
    EXPECT_EQ(readFile(inbox.faxPath(stored).string()), "II*\0pages");
    EXPECT_NE(::access(pages.c_str(), F_OK), 0) << "moved, not copied";

    // The same source and remote a second time: nothing new is stored, yet the page file is taken
    // away all the same, so a caller need not clean up after AlreadyIn.
    writeFile(pages, "again");
    EXPECT_EQ(inbox.add(fax("0105101500"), pages, stored, error), Inbox::Added::AlreadyIn);
    EXPECT_NE(::access(pages.c_str(), F_OK), 0);
    writeFile(pages, "other");
    // The same name on another line is another fax.
    InboxEntry other = fax("0105101500");
    // What identifies a fax is source and remote together. The id 2 below also shows that the
    // refused duplicate before it used up no number.
    other.source = "hylafax localhost:4559";
    ASSERT_EQ(inbox.add(other, pages, stored, error), Inbox::Added::Added) << error;
    EXPECT_EQ(stored.id, "2");

    std::vector<InboxEntry> entries;
    ASSERT_TRUE(inbox.read(entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    // A stored fax starts out as new, and its file is named after its id: id 1 gives fax-1.tif.
    EXPECT_EQ(entries[0].state, kInboxNew);
    EXPECT_EQ(entries[0].file, "fax-1.tif");
    EXPECT_EQ(entries[1].source, "hylafax localhost:4559");
}

// The station text comes from the calling machine, and inbox.tsv keeps columns apart by tabs and
// entries by newlines. Such a character written as it came would shift the columns or begin a
// second entry.
TEST(Inbox, DataFromTheLineCannotBreakTheFile) {
    TempDir dir;
    Inbox inbox(dir.path());
    std::string error;
    InboxEntry stored;
    writeFile(dir.file("p.tif"), "x");
    ASSERT_EQ(inbox.add(fax("f1", "Head\tOffice\nid\tforged"), dir.file("p.tif"), stored, error), Inbox::Added::Added);
    std::vector<InboxEntry> entries;
    ASSERT_TRUE(inbox.read(entries, error));
    ASSERT_EQ(entries.size(), 1u);
    // Both tabs and the newline have become blanks, so the text that tried to look like a new line
    // is still part of the one station field.
    EXPECT_EQ(entries[0].station, "Head Office id forged");
    // For people the station is put in quotes, which marks it as the caller's own words.
    EXPECT_EQ(callerOf(entries[0]), "\"Head Office id forged\"");
}

// Lines in inbox.tsv that do not read as a fax are passed over, reported by number and left in
// place when the program changes the file.
TEST(Inbox, LinesThatAreNoFaxAreLeftOutAndKept) {
    TempDir dir;
    Inbox inbox(dir.path());
    std::string error;
    InboxEntry stored;
    writeFile(dir.file("p.tif"), "x");
    ASSERT_EQ(inbox.add(fax("f1"), dir.file("p.tif"), stored, error), Inbox::Added::Added) << error;
    // Four ways of being no fax: text without columns, an id that is no number, an entry with an
    // empty time, and a line that stops after its fourth column.
    const std::string stray[] = {"a note typed in by hand", "x\t2027-01-05 10:15\tefax\tf9\t1\t\t\tfax-9.tif",
                                 "7\t\tefax\tf7\t1\t\t\tfax-7.tif", "8\t2027-01-05 10:15\tefax\tf8"};
    std::string text = readFile(dir.file("inbox.tsv"));
    for (const std::string& line : stray) text += line + "\n";
    writeFile(dir.file("inbox.tsv"), text);

    std::vector<InboxEntry> entries;
    std::vector<std::size_t> lines;
    ASSERT_TRUE(inbox.read(entries, error, &lines)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].remote, "f1");
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 4, 5, 6}));
    // The note is worded from the list it is given: one number, several joined with commas and a
    // last "and", or an empty text for an empty list, so a caller can print it without asking
    // first.
    EXPECT_EQ(strayLinesNote(inbox, {3}),
              "Line 3 of " + dir.file("inbox.tsv") + " is no fax; it is kept as it stands.");
    EXPECT_EQ(strayLinesNote(inbox, lines),
              "Lines 3, 4, 5 and 6 of " + dir.file("inbox.tsv") + " are no faxes; they are kept as they stand.");
    EXPECT_EQ(strayLinesNote(inbox, {}), "");

    // A new fax takes the next number after the faxes, and the lines stay.
    writeFile(dir.file("q.tif"), "y");
    ASSERT_EQ(inbox.add(fax("f2"), dir.file("q.tif"), stored, error), Inbox::Added::Added) << error;
    // The strays begin with 7 and 8, but the next id follows the highest fax that reads, which is
    // 1. A line that is no fax has no say in the numbering.
    EXPECT_EQ(stored.id, "2");
    InboxEntry now;
    ASSERT_EQ(inbox.setState(stored, kInboxSeen, now, error), Inbox::Changed::Changed) << error;
    // An add and a mark have both gone through the file by now. Each stray is looked for with its
    // newline, so one run together with a following line would be noticed.
    const std::string after = readFile(dir.file("inbox.tsv"));
    for (const std::string& line : stray) EXPECT_NE(after.find(line + "\n"), std::string::npos) << line;
    ASSERT_TRUE(inbox.read(entries, error)) << error;
    EXPECT_EQ(entries.size(), 2u);
}

// A mark is made on the strength of what somebody saw on a screen. The caller therefore hands in
// the whole entry as seen, and setState compares it with the stored one before writing.
TEST(Inbox, AChangeIsMadeOnlyToTheEntryAsItWasSeen) {
    TempDir dir;
    Inbox inbox(dir.path());
    std::string error;
    InboxEntry seen;
    writeFile(dir.file("p.tif"), "x");
    // The entry that add returns serves as the first person's view: state new, marked by nobody.
    ASSERT_EQ(inbox.add(fax("f1"), dir.file("p.tif"), seen, error), Inbox::Added::Added);

    InboxEntry now;
    // The mark records who made it and when. The result comes back in now, which is the view to
    // use for a further change.
    ASSERT_EQ(inbox.setState(seen, kInboxDone, now, error), Inbox::Changed::Changed) << error;
    EXPECT_EQ(now.state, kInboxDone);
    EXPECT_EQ(now.by, userName());
    EXPECT_FALSE(now.at.empty());
    // A second person who saw it new learns who marked it meanwhile.
    InboxEntry after;
    // seen still says new while the file says done, so nothing is written. The third argument
    // receives the stored entry instead, from which the caller can tell who was quicker.
    EXPECT_EQ(inbox.setState(seen, kInboxSeen, after, error), Inbox::Changed::Meanwhile);
    EXPECT_EQ(after.state, kInboxDone);
    EXPECT_EQ(after.by, now.by);
    // A mail noted beside does not stand in the way of a mark.
    InboxEntry mailed;
    // change is the general form: an id, a test on the stored entry and an edit to it. The test
    // here accepts whatever it finds, so no earlier view is needed.
    ASSERT_EQ(inbox.change(
                  now.id, [](const InboxEntry&) { return true; }, [](InboxEntry& e) { e.mailed = "2027-01-05 10:20"; },
                  mailed, error),
              Inbox::Changed::Changed);
    // now was taken before the mail was noted and has no mailed time, yet the mark goes through:
    // that field is no part of the comparison. The time is still there afterwards, so the stored
    // entry was edited and not replaced by the caller's older copy.
    EXPECT_EQ(inbox.setState(now, kInboxNew, after, error), Inbox::Changed::Changed);
    EXPECT_EQ(after.mailed, "2027-01-05 10:20");
    InboxEntry gone = seen;
    // An id that is not in the file gives Gone, which a caller can tell from Meanwhile and from
    // Failed.
    gone.id = "99";
    EXPECT_EQ(inbox.setState(gone, kInboxDone, after, error), Inbox::Changed::Gone);
}

TEST(Inbox, ALockHeldTooLongIsSaidNotWaitedForEver) {
    TempDir dir;
    // The second argument bounds the wait for the lock. At 50 milliseconds the test ends quickly,
    // though the lock is held throughout the attempt.
    Inbox inbox(dir.path(), std::chrono::milliseconds(50));
    std::string error;
    InboxEntry stored;
    writeFile(dir.file("p.tif"), "x");
    ASSERT_EQ(inbox.add(fax("f1"), dir.file("p.tif"), stored, error), Inbox::Added::Added);
    // Opened without O_CREAT, so this also needs the add above to have made inbox.lock. A flock
    // belongs to the open file and not to the process, so a second open within this same process
    // is enough to shut the inbox out.
    const int fd = ::open(dir.file("inbox.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    InboxEntry now;
    EXPECT_EQ(inbox.setState(stored, kInboxDone, now, error), Inbox::Changed::Failed);
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    ::close(fd);
    // Closing the descriptor gave up the lock. The same stored entry is accepted now, which shows
    // that the failed attempt changed nothing; otherwise the answer would be Meanwhile.
    EXPECT_EQ(inbox.setState(stored, kInboxDone, now, error), Inbox::Changed::Changed) << error;
}

// Six processes add the same five faxes at the same time. Of the 30 adds five may store something,
// and the others must find the fax already in.
TEST(Inbox, ProgramsAddingAtOnceStoreEachFaxOnce) {
    TempDir dir;
    constexpr int kPrograms = 6;
    constexpr int kFaxes = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit so that it does not return into the test runner and go on with
        // the remaining tests. It makes its own Inbox and shares nothing with the others but the
        // directory.
        if (pid == 0) {
            Inbox inbox(dir.path());
            bool ok = true;
            for (int f = 0; f < kFaxes; ++f) {
                // add takes the page file away, so each process needs files of its own. Their
                // content depends on the fax number alone, which lets the check at the end hold
                // whichever process came first.
                const std::string pages = dir.file("p" + std::to_string(p) + "-" + std::to_string(f));
                writeFile(pages, "fax " + std::to_string(f));
                std::string error;
                InboxEntry stored;
                // AlreadyIn is as good as Added here, as either may come. After one failure the &&
                // skips the further adds, and the exit code carries the failure to the parent.
                ok = ok && inbox.add(fax("fax" + std::to_string(f)), pages, stored, error) != Inbox::Added::Failed;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<InboxEntry> entries;
    std::string error;
    ASSERT_TRUE(Inbox(dir.path()).read(entries, error)) << error;
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kFaxes));
    // With five entries in the file, five different remotes mean that no fax came in twice, and
    // five different ids that no two processes took the same number.
    std::set<std::string> remotes, ids;
    for (const InboxEntry& e : entries) {
        remotes.insert(e.remote);
        ids.insert(e.id);
        // For "fax3" substr(3) leaves "3", so the stored pages must read "fax 3": the entry and
        // the file it names belong together.
        EXPECT_EQ(readFile(Inbox(dir.path()).faxPath(e).string()), "fax " + e.remote.substr(3));
    }
    EXPECT_EQ(remotes.size(), static_cast<std::size_t>(kFaxes));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kFaxes));
}

// A page in the spool may belong to a call still going on. The logs tell which calls have ended
// and who called; age decides for pages that the logs do not name.
TEST(EfaxAnswered, OnlyFaxesWhoseCallEndedComeWithTheirStation) {
    TempDir dir;
    const std::string spool = dir.file("spool");
    const std::string logs = dir.file("logs");
    std::filesystem::create_directories(spool);
    std::filesystem::create_directories(logs);
    // The name before the dot is the fax and the number after it the page, so the first two files
    // are one fax of two pages.
    for (const char* page :
         {"0105101500.001", "0105101500.002", "0105102000.001", "0105103000.001", "0105104000.001", "0105105000.001"}) {
        writeFile(spool + "/" + page, "II*\0");
    }
    // The answering efax's own log, in the spool until the script moves it.
    writeFile(spool + "/ttyS0.4711",
              "efax: 10:14 opened /dev/ttyS0\nefax: 10:15 remote ID -> +1 555 123 4567\n"
              "efax: 10:15 received -> 0105101500.001\nefax: 10:16 received -> 0105101500.002\n"
              "efax: 10:16 done, returning 0 (success)\n"
              "efax: 10:29 opened /dev/ttyS0\nefax: 10:30 received -> 0105103000.001\n");
    // The script's collected logs.
    writeFile(logs + "/ttyS0.efax.log",
              "efax: 10:19 opened /dev/ttyS0\nefax: 10:19 remote ID -> Head Office\n"
              "efax: 10:20 received -> 0105102000.001\nefax: 10:20 done, returning 0 (success)\n");
    // An efax ended before it could say so, an hour ago.
    writeFile(spool + "/ttyS0.4712", "efax: 10:59 opened /dev/ttyS0\nefax: 11:00 received -> 0105106000.001\n");
    // 0105104000 no log names: old enough; 0105105000 too fresh.
    const std::time_t old = std::time(nullptr) - 3600;
    // An hour back is well past the ten minutes passed to efaxAnswered below.
    const utimbuf times{old, old};
    for (const char* file : {"/0105104000.001", "/0105106000.001", "/ttyS0.4712"}) {
        ::utime((spool + file).c_str(), &times);
    }

    // The first call in ttyS0.4711 ends with a done line, so 0105101500 comes with the station
    // from its remote ID line. The second has no such line yet, and 0105103000 stays out.
    // 0105102000 is found through the collected log, and 0105104000 comes by its age, with no
    // station known.
    const std::vector<AnsweredFax> faxes = efaxAnswered(spool, logs, std::chrono::minutes(10));
    std::vector<std::string> got;
    // An unknown station leaves the blank at the end, as in "0105104000 1 ".
    for (const AnsweredFax& f : faxes) got.push_back(f.remote + " " + std::to_string(f.pages) + " " + f.station);
    EXPECT_EQ(got,
              (std::vector<std::string>{"0105101500 2 +1 555 123 4567", "0105102000 1 Head Office", "0105104000 1 "}));
}

// A call cut off while its last page came leaves that page unreadable:
// the pages before it are brought in, said to be without it, rather than
// the fax failing on every run.
TEST(EfaxAnswered, ABrokenLastPageIsLeftOutNotFailedForEver) {
    TempDir dir;
    writeFile(dir.file("memo.txt"), "Quarterly memo\n");
    TempDir work;
    // Makes a real fax page out of a text file, since the pages must be readable as TIFF for
    // joining and counting.
    const PreparedSet set = prepareDocuments({dir.file("memo.txt")}, work.path().string());
    ASSERT_TRUE(set.ok) << set.problem;
    const std::string page = readFile(set.documents.at(0).pages.at(0));
    writeFile(dir.file("in.001"), page);
    writeFile(dir.file("in.002"), page);
    // A third of the file stands for a page whose call broke off: the file begins properly, but
    // its data runs out.
    writeFile(dir.file("in.003"), page.substr(0, page.size() / 3));
    // From here on fax is this variable and hides the helper function of the same name.
    AnsweredFax fax;
    fax.remote = "in";
    fax.pages = 3;
    fax.files = {dir.file("in.001"), dir.file("in.002"), dir.file("in.003")};
    // Counts the pages by running tiffinfo, which prints a "TIFF Directory" heading for each page
    // of the file.
    const auto pagesIn = [](const std::string& file) {
        const std::string info = runCaptured({"tiffinfo", file}).output;
        std::size_t count = 0;
        for (std::size_t at = info.find("TIFF Directory"); at != std::string::npos;
             at = info.find("TIFF Directory", at + 1))
            ++count;
        return count;
    };
    std::string error;
    std::string leftOut;
    // A missing last page still counts as success; what was lost is told through leftOut, not
    // through error.
    ASSERT_TRUE(fetchAnswered(FaxSettings{}, fax, dir.file("whole.tif"), error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "page 3 came broken and was left out");
    EXPECT_EQ(pagesIn(dir.file("whole.tif")), 2u);

    // Whole pages are joined as they are, nothing said.
    fax.files.pop_back();
    // Emptied first, because otherwise the earlier note could be taken for a new one. fax.pages
    // still says 3 with two files listed, so the note goes by the files and not by that count.
    leftOut.clear();
    ASSERT_TRUE(fetchAnswered(FaxSettings{}, fax, dir.file("two.tif"), error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "");
    EXPECT_EQ(pagesIn(dir.file("two.tif")), 2u);
}

}  // namespace
}  // namespace vestral::fax
