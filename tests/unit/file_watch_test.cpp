/*
 * Checks that changes to two files of 48-byte records are noticed, on three levels: the watch
 * itself, the tables that follow it, and the mapping from one inotify event to its meaning. Tests
 * that touch the disk write their files into a TempDir, then open a watch or load the tables, and
 * only then make the change, so their own set-up is not reported. For the tables, follow() or a
 * refresh call brings them up to date, and takeUnshown() hands over what changed and clears it.
 * The helpers use bare file names, so the TempDir's directory has to be the current one.
 */
#include "storage/file_watch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "io_faults.hpp"
#include "storage/file_names.hpp"
#include "storage/record_files.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using vestral::test::TempDir;

namespace {

// False on a timeout, on a failed poll (-1) and when only an error or hang-up flag is set. With ms
// 0 it looks without waiting; a longer time is an upper limit, as poll returns once there is
// something to read.
bool readableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

// Mode "r+" needs an existing file and neither truncates nor replaces it, so the inode stays, and
// the size too while the bytes fit inside the file. fputs stops at a NUL, so the bytes must hold
// none. ASSERT_NE needs a void function, and its failure ends this helper, not the calling test.
void overwrite(const char* name, long offset, const std::string& bytes) {
    FILE* f = std::fopen(name, "r+");
    ASSERT_NE(f, nullptr);
    std::fseek(f, offset, SEEK_SET);
    std::fputs(bytes.c_str(), f);
    // The bytes sit in the stdio buffer until the close, which is what writes them to the file.
    std::fclose(f);
}

// Puts the file's times back: what a second write within one clock tick
// looks like to anyone comparing stamps.
void keepTimes(const char* name, const std::function<void()>& write) {
    struct stat before {};
    ASSERT_EQ(::stat(name, &before), 0);
    write();
    // Only the access and modification times can be put back. utimensat itself moves the change
    // time on, and the polled rewrite test further down relies on that.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name, times, 0), 0);
}

std::string record(const std::string& text) {
    std::string r = text;
    // Pads to a full record, or cuts a longer text, so a write never spills into the next record:
    // "OTHER" becomes 5 letters and 43 blanks.
    r.resize(48, ' ');
    return r;
}

// The lambdas capture nothing, which is what lets them convert to a plain function pointer. Where
// stillThere is false, the table test expects the old table kept and no change reported.
struct Change {
    const char* what;
    void (*make)(const TempDir&);
    bool stillThere;  // a file at the name afterwards
};

// Each is something another copy of the program, or another program, does
// to FAXNAMES.DAT; record 3 reads "OTHER" afterwards where a file is left.
const Change kChanges[] = {
    {"record 3 rewritten in place", [](const TempDir&) { overwrite(kPhoneBookFileName, 2 * 48, record("OTHER")); },
     true},
    {"replaced by a rename",
     [](const TempDir& d) {
         // 2 + 1 + 197 records are 200 again, 9600 bytes, so the size does not give the change
         // away. The rename then puts another inode at the name.
         d.write("FAXNAMES.new", std::string(2 * 48, ' ') + record("OTHER") + std::string(197 * 48, ' '));
         std::rename("FAXNAMES.new", kPhoneBookFileName);
     },
     true},
    {"deleted", [](const TempDir&) { std::remove(kPhoneBookFileName); }, false},
};

void writeBlankFiles(const TempDir& dir) {
    dir.write(kPhoneBookFileName, std::string(200 * 48, ' '));
    dir.write(kLocationFileName, std::string(30 * 48, ' '));
}

}  // namespace

TEST(FileWatchTest, ChangesToAWatchedFileWakeTheWaitAndNameOnlyThatFile) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.what);
        TempDir dir;
        writeBlankFiles(dir);
        // The order of the names is the order of the flags from notified(): index 0 is the phone
        // book, index 1 the locations.
        FileWatch watch({kPhoneBookFileName, kLocationFileName});
        ASSERT_GE(watch.descriptor(), 0);
        EXPECT_FALSE(watch.pollInterval().has_value()) << "the kernel tells: no timer";
        EXPECT_FALSE(readableWithin(watch.descriptor(), 0));
        change.make(dir);
        EXPECT_TRUE(readableWithin(watch.descriptor(), 1000)) << "the wait wakes up";
        // Asking for the flags also has to empty the event queue; otherwise the descriptor would
        // stay readable and a loop waiting on it would spin.
        EXPECT_EQ(watch.notified(), (std::vector<bool>{true, false}));
        EXPECT_FALSE(readableWithin(watch.descriptor(), 0)) << "drained";
        EXPECT_EQ(watch.notified(), (std::vector<bool>{false, false})) << "told once";
    }
}

TEST(FileWatchTest, OtherFilesInTheDirectoryAreNoChange) {
    TempDir dir;
    writeBlankFiles(dir);
    FileWatch watch({kPhoneBookFileName});
    dir.write("notes.txt", "hello");
    // This name begins with the watched one, so the whole name must be compared, not just its
    // start.
    dir.write("FAXNAMES.DAT.tmp", "x");
    EXPECT_EQ(watch.notified(), std::vector<bool>{false});
}

TEST(FileWatchTest, PollingHasNoDescriptorButAShortInterval) {
    TempDir dir;
    writeBlankFiles(dir);
    FileWatch watch({kPhoneBookFileName}, ".", FileWatch::Mode::polling);
    // Without a descriptor to wait on, the interval is what brings the caller back to look, so it
    // must be present and short.
    EXPECT_EQ(watch.descriptor(), -1);
    ASSERT_TRUE(watch.pollInterval().has_value());
    EXPECT_LE(*watch.pollInterval(), std::chrono::seconds(5));
}

// The tables follow the files, told by the kernel or by the files' stamps.
TEST(RecordFilesFollowTest, TablesFollowEveryKindOfChange) {
    // Two modes by three changes make six passes, each with its own directory, files and tables.
    for (const auto mode : {FileWatch::Mode::automatic, FileWatch::Mode::polling}) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(change.what) + (mode == FileWatch::Mode::polling ? ", polled" : ", told"));
            TempDir dir;
            writeBlankFiles(dir);
            RecordFiles files;
            files.open(mode);
            PhoneBook book;
            LocationTable locations;
            files.load(book, locations);
            files.follow(book, locations);
            EXPECT_FALSE(files.takeUnshown().any()) << "nothing changed yet";
            // A poll sees what the file's time shows: let the clock move.
            ::usleep(30'000);
            change.make(dir);
            files.follow(book, locations);
            const TableChanges changes = files.takeUnshown();
            // Record 3 starts at byte 96, where both surviving files hold "OTHER". After the
            // delete there is nothing to read, so the blanks loaded earlier must stay and no
            // change may be reported.
            EXPECT_EQ(changes.phoneBook, change.stillThere);
            EXPECT_FALSE(changes.locations);
            EXPECT_EQ(book.companyName(3).substr(0, 5), change.stillThere ? "OTHER" : "     ")
                << "a file gone keeps the table";
            files.follow(book, locations);
            EXPECT_FALSE(files.takeUnshown().any()) << "reported once";
            files.close();
        }
    }
}

TEST(RecordFilesFollowTest, TwoWritesWithinOneClockTickAreToldByTheKernel) {
    TempDir dir;
    writeBlankFiles(dir);
    RecordFiles files;
    files.open();
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    // The rewrite keeps the size and keepTimes the modification time, so neither shows the change.
    // Byte 0 starts location 1, as records count from 1.
    keepTimes(kLocationFileName, [] { overwrite(kLocationFileName, 0, record("ANNEX")); });
    files.follow(book, locations);
    const TableChanges changes = files.takeUnshown();
    EXPECT_TRUE(changes.locations);
    EXPECT_FALSE(changes.phoneBook);
    EXPECT_EQ(locations.location(1).locationName.substr(0, 5), "ANNEX");
}

TEST(RecordFilesFollowTest, AnEditorIsOfferedTheRecordAsOnDiskEvenWhenItsStampLooksTheSame) {
    TempDir dir;
    writeBlankFiles(dir);
    RecordFiles files;
    files.open(FileWatch::Mode::polling);
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    keepTimes(kPhoneBookFileName, [] { overwrite(kPhoneBookFileName, 6 * 48, record("SEVENTH")); });
    keepTimes(kLocationFileName, [] { overwrite(kLocationFileName, 48, record("SECOND")); });
    // No follow() comes first: the refresh has to read the record from disk itself. Byte 6 * 48 =
    // 288 starts entry 7, and byte 48 starts location 2.
    files.refreshEntry(book, 7);
    files.refreshLocation(locations, 2);
    EXPECT_EQ(book.companyName(7).substr(0, 7), "SEVENTH");
    EXPECT_EQ(locations.location(2).locationName.substr(0, 6), "SECOND");
    const TableChanges changes = files.takeUnshown();
    EXPECT_TRUE(changes.phoneBook);
    EXPECT_TRUE(changes.locations);
    // The table already holds what is on disk, so a change has to be judged by the record's
    // content, not by the refresh having been called.
    files.refreshEntry(book, 7);
    EXPECT_FALSE(files.takeUnshown().any()) << "the same record again is no change";
}

// The event filter alone: which kernel events name which file. Watch 1 is
// the directory, 7 and 8 the two files.
TEST(FileWatchFilterTest, OnlyTheFilesOwnEventsAndTheirNamesCount) {
    const std::vector<std::string> names = {"FAXNAMES.DAT", "LOCATION.DAT"};
    // Runs parallel to names: watch 7 belongs to index 0, watch 8 to index 1. A file without a
    // watch has -1 here, which must not match an event whose own watch is -1.
    const std::vector<int> files = {7, 8};
    struct Case {
        const char* what;
        WatchEvent event;
        // Index into names, or -1 when the event names neither file.
        int changed;
        // True where a watch must be set anew: the kernel dropped the old one, or a create or
        // rename put another inode at the name. IN_DELETE_SELF can leave it false because
        // IN_IGNORED follows it.
        bool rewatch;
        // An overflow means events were lost, and it carries watch -1 and no name, so no single
        // file can be picked out.
        bool everything;
    };
    const Case cases[] = {
        {"a write to the phone book", {7, IN_MODIFY, ""}, 0, false, false},
        {"its times set back", {7, IN_ATTRIB, ""}, 0, false, false},
        {"a write to the locations", {8, IN_MODIFY, ""}, 1, false, false},
        {"the watched file deleted under its name", {7, IN_DELETE_SELF, ""}, 0, false, false},
        {"the watch dropped by the kernel", {8, IN_IGNORED, ""}, 1, true, false},
        {"a new file at the name", {1, IN_CREATE, "FAXNAMES.DAT"}, 0, true, false},
        {"a file renamed over the name", {1, IN_MOVED_TO, "LOCATION.DAT"}, 1, true, false},
        {"the name renamed away", {1, IN_MOVED_FROM, "FAXNAMES.DAT"}, 0, false, false},
        {"the name removed", {1, IN_DELETE, "LOCATION.DAT"}, 1, false, false},
        {"another file created", {1, IN_CREATE, "notes.txt"}, -1, false, false},
        {"a temporary file beside the book", {1, IN_MOVED_TO, "FAXNAMES.DAT.tmp"}, -1, false, false},
        {"a name differing in case", {1, IN_CREATE, "faxnames.dat"}, -1, false, false},
        {"a watch of no file of ours (an old inode)", {5, IN_MODIFY, ""}, -1, false, false},
        {"the queue ran over", {-1, IN_Q_OVERFLOW, ""}, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EventMeaning m = meaningOf(c.event, 1, files, names);
        EXPECT_EQ(m.changed, c.changed);
        EXPECT_EQ(m.rewatch, c.rewatch);
        EXPECT_EQ(m.everything, c.everything);
    }
    // A file not there yet has no watch: its events cannot be confused.
    EXPECT_EQ(meaningOf({-1, IN_MODIFY, ""}, 1, {-1, 8}, names).changed, -1);
}

// Writes to other files in the directory do not even wake the wait: the
// directory is watched for names only.
TEST(FileWatchTest, WritesToOtherFilesInTheDirectoryDoNotWakeTheWait) {
    TempDir dir;
    writeBlankFiles(dir);
    // Made before the watch starts, since its creation would itself be an event in the directory.
    dir.write("report.doc", "draft");
    FileWatch watch({kPhoneBookFileName, kLocationFileName});
    ASSERT_GE(watch.descriptor(), 0);
    for (int i = 0; i < 20; ++i) overwrite("report.doc", i, "x");
    EXPECT_FALSE(readableWithin(watch.descriptor(), 50));
    // A file at the name again, after the first was removed, is watched.
    std::remove(kPhoneBookFileName);
    EXPECT_TRUE(readableWithin(watch.descriptor(), 1000));
    EXPECT_EQ(watch.notified(), (std::vector<bool>{true, false}));
    dir.write(kPhoneBookFileName, std::string(200 * 48, ' '));
    EXPECT_EQ(watch.notified(), (std::vector<bool>{true, false}));
    // The old watch went with the removed inode. This write is seen only if the notified() call
    // just before has put a watch on the new file.
    overwrite(kPhoneBookFileName, 0, "NEW");
    EXPECT_TRUE(readableWithin(watch.descriptor(), 1000));
    EXPECT_EQ(watch.notified(), (std::vector<bool>{true, false})) << "the new file's write";
}

// Polling: a rewrite that keeps the size and puts the old modification
// time back is seen by its change time (which nobody can set back).
TEST(RecordFilesFollowTest, APolledRewriteThatPutsBackTheTimeIsSeen) {
    TempDir dir;
    writeBlankFiles(dir);
    RecordFiles files;
    files.open(FileWatch::Mode::polling);
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    ::usleep(30'000);
    // The pause beforehand lets the change time differ from the one at the load. Byte 4 * 48 = 192
    // starts entry 5.
    keepTimes(kPhoneBookFileName, [] { overwrite(kPhoneBookFileName, 4 * 48, record("QUIET")); });
    files.follow(book, locations);
    EXPECT_TRUE(files.takeUnshown().phoneBook);
    EXPECT_EQ(book.companyName(5).substr(0, 5), "QUIET");
}

// A table whose file another program holds locked is read at a later
// wake, and meanwhile the wait is given a short timeout to come back.
TEST(RecordFilesFollowTest, ALockedTableIsReadAtALaterWake) {
    TempDir dir;
    writeBlankFiles(dir);
    RecordFiles files;
    files.open();
    PhoneBook book;
    LocationTable locations;
    files.load(book, locations);
    EXPECT_FALSE(files.lookInterval().has_value());
    {
        // The lock covers record 150 (48 bytes from 7152) while the change is in record 3, so a
        // lock elsewhere in the file holds back the whole table. The write still goes through, as
        // stdio takes no lock and these locks are advisory.
        const vestral::test::LockHolder other(kPhoneBookFileName, 149 * 48, 48);
        ASSERT_TRUE(other.holding());
        overwrite(kPhoneBookFileName, 2 * 48, record("LATER"));
        files.follow(book, locations);
        EXPECT_FALSE(files.takeUnshown().any()) << "not read while locked";
        EXPECT_TRUE(files.behind());
        ASSERT_TRUE(files.lookInterval().has_value());
        EXPECT_LE(*files.lookInterval(), std::chrono::milliseconds(500));
        files.follow(book, locations);
        EXPECT_TRUE(files.behind()) << "still locked: still behind, and no error";
    }
    // The lock ended with the block and nothing was written since, so it is the remembered backlog
    // that makes this call read the table.
    files.follow(book, locations);
    EXPECT_TRUE(files.takeUnshown().phoneBook);
    EXPECT_FALSE(files.behind());
    EXPECT_EQ(book.companyName(3).substr(0, 5), "LATER");
    EXPECT_FALSE(files.lookInterval().has_value());
}
