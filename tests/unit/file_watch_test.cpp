#include "storage/file_watch.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "support/scenario.hpp"

using namespace vestral;
using vestral::test::TempDir;

namespace {

bool readableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

struct Change {
    const char* what;
    void (*make)(const TempDir&);
};

// Each is something another copy of the program, or another program, does.
const Change kChanges[] = {
    {"a record rewritten in place, same size",
     [](const TempDir&) {
         FILE* f = std::fopen("B.DAT", "r+");
         std::fputs("changed", f);
         std::fclose(f);
     }},
    {"replaced by a rename",
     [](const TempDir& d) {
         d.write("B.new", std::string(96, 'n'));
         std::rename("B.new", "B.DAT");
     }},
    {"deleted", [](const TempDir&) { std::remove("B.DAT"); }},
    {"created where none was",
     [](const TempDir& d) {
         std::remove("B.DAT");
         d.write("B.DAT", std::string(48, 'x'));
     }},
};

}  // namespace

TEST(FileWatchTest, EveryKindOfChangeIsSeenAndNamesOnlyItsFile) {
    for (const auto mode : {FileWatch::Mode::automatic, FileWatch::Mode::polling}) {
        for (const Change& change : kChanges) {
            const bool told = mode == FileWatch::Mode::automatic;
            SCOPED_TRACE(std::string(change.what) + (told ? ", notified" : ", polled"));
            TempDir dir;
            dir.write("A.DAT", std::string(96, 'a'));
            dir.write("B.DAT", std::string(96, 'b'));
            FileWatch watch({"A.DAT", "B.DAT"}, ".", mode);
            EXPECT_TRUE(watch.changes().empty()) << "nothing changed yet";
            if (told) {
                ASSERT_GE(watch.descriptor(), 0);
                EXPECT_FALSE(watch.pollInterval().has_value()) << "the kernel tells: no timer";
                EXPECT_FALSE(readableWithin(watch.descriptor(), 0));
            } else {
                EXPECT_EQ(watch.descriptor(), -1);
                ASSERT_TRUE(watch.pollInterval().has_value());
                EXPECT_LE(*watch.pollInterval(), std::chrono::seconds(5));
            }
            // A poll sees only what the file's time shows: let the clock
            // move past the files' creation.
            if (!told) ::usleep(30'000);
            change.make(dir);
            if (told) {
                EXPECT_TRUE(readableWithin(watch.descriptor(), 1000)) << "the wait wakes up";
            }
            EXPECT_EQ(watch.changes(), std::vector<std::size_t>{1});
            EXPECT_TRUE(watch.changes().empty()) << "reported once";
            if (told) {
                EXPECT_FALSE(readableWithin(watch.descriptor(), 0)) << "drained";
            }
        }
    }
}

TEST(FileWatchTest, TwoWritesWithinOneClockTickStillCount) {
    TempDir dir;
    dir.write("A.DAT", std::string(96, 'a'));
    FileWatch watch({"A.DAT"});
    ASSERT_GE(watch.descriptor(), 0);
    // Same size, and the file's time may not move between the two writes:
    // only the notification tells.
    for (int i = 0; i < 2; ++i) {
        FILE* f = std::fopen("A.DAT", "r+");
        std::fputc('0' + i, f);
        std::fclose(f);
        EXPECT_EQ(watch.changes(), std::vector<std::size_t>{0}) << "write " << i;
    }
}

TEST(FileWatchTest, OtherFilesInTheDirectoryAreNoChange) {
    TempDir dir;
    dir.write("A.DAT", std::string(96, 'a'));
    FileWatch watch({"A.DAT"});
    dir.write("notes.txt", "hello");
    dir.write("A.DAT.tmp", "x");
    EXPECT_TRUE(watch.changes().empty());
}
