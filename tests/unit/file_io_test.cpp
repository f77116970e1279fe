// The one write loop, the write that puts old bytes back, and the whole-file
// replace: short writes, failures at every byte, links, stale temporary
// files, a directory the user cannot write.
#include "common/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;
namespace fs = std::filesystem;

namespace {

int openRw(const std::string& name) { return ::open(name.c_str(), O_RDWR | O_CLOEXEC); }

int errnoOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// Takes one byte a call and is interrupted before every other one.
class Trickle : public fileio::SystemCalls {
public:
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if ((calls++ % 2) == 0) {
            errno = EINTR;
            return -1;
        }
        return ::pwrite(fd, data, std::min<std::size_t>(size, 1), offset);
    }
    int calls = 0;
};

}  // namespace

TEST(WriteLoopTest, InterruptsAndShortWritesStillWriteEverything) {
    TempDir dir;
    dir.write("F", "");
    Trickle trickle;
    const ScopedCalls scoped(trickle);
    const int fd = openRw("F");
    std::size_t written = 0;
    EXPECT_EQ(fileio::writeAt(fd, "abcdefgh", 2, written), 0);
    ::close(fd);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(dir.read("F"), std::string("\0\0abcdefgh", 10));
}

// A write cut off after k bytes, for every k, in each shape a record write
// takes: inside the file, growing it at its end, and past a gap.
TEST(WriteRangeTest, FailingPartWayLeavesTheOldBytesAndLength) {
    struct Shape {
        const char* name;
        std::string before;
        off_t offset;
    };
    const Shape shapes[] = {
        {"in place", std::string(144, 'o'), 48},
        {"growing at the end", std::string(48, 'o'), 48},
        {"straddling the end", std::string(72, 'o'), 48},
        {"past a gap", std::string(48, 'o'), 144},
    };
    const std::string record(48, 'n');
    for (const Shape& shape : shapes) {
        for (const int error : {ENOSPC, EIO, EFBIG}) {
            for (long long k = 0; k < 48; ++k) {
                SCOPED_TRACE(std::string(shape.name) + " after " + std::to_string(k) + " bytes, errno " +
                             std::to_string(error));
                TempDir dir;
                dir.write("F", shape.before);
                RecordingCalls calls;
                calls.acceptBytes = k;
                calls.failWith = error;
                const int fd = openRw("F");
                {
                    const ScopedCalls scoped(calls);
                    EXPECT_EQ(errnoOf([&] { fileio::writeRange(fd, shape.offset, record, false, "F"); }), error);
                }
                ::close(fd);
                EXPECT_EQ(dir.read("F"), shape.before);
            }
        }
    }
}

TEST(WriteRangeTest, AFailedFlushPutsTheOldBytesBack) {
    TempDir dir;
    dir.write("F", std::string(96, 'o'));
    RecordingCalls calls;
    calls.flushFailsWith = EIO;
    const int fd = openRw("F");
    {
        const ScopedCalls scoped(calls);
        EXPECT_EQ(errnoOf([&] { fileio::writeRange(fd, 48, std::string(48, 'n'), false, "F"); }), EIO);
        EXPECT_EQ(errnoOf([&] { fileio::writeRange(fd, 0, "short", true, "F"); }), EIO);
    }
    ::close(fd);
    EXPECT_EQ(dir.read("F"), std::string(96, 'o'));
}

TEST(WriteRangeTest, WritesFlushesAndCutsWhenItEndsTheFile) {
    TempDir dir;
    dir.write("F", std::string(96, 'o'));
    RecordingCalls calls;
    const int fd = openRw("F");
    {
        const ScopedCalls scoped(calls);
        fileio::writeRange(fd, 48, std::string(48, 'n'), false, "F");
        EXPECT_EQ(dir.read("F"), std::string(48, 'o') + std::string(48, 'n'));
        fileio::writeRange(fd, 0, "new", true, "F");
    }
    ::close(fd);
    EXPECT_EQ(dir.read("F"), "new");
    ASSERT_GE(calls.ops.size(), 2u);
    EXPECT_EQ(calls.ops[0].kind, RecordingCalls::Kind::Write);
    EXPECT_EQ(calls.ops[1].kind, RecordingCalls::Kind::Flush);
    EXPECT_EQ(calls.ops[1].path, "F");
}

TEST(ReplaceFileTest, ReplacesWholeFlushesAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.write("CFG", "old contents");
    fs::permissions(dir.path() / "CFG", fs::perms(0640));
    RecordingCalls calls;
    {
        const ScopedCalls scoped(calls);
        fileio::replaceFile("CFG", "new", 0666);
    }
    EXPECT_EQ(dir.read("CFG"), "new");
    EXPECT_EQ(fs::status(dir.path() / "CFG").permissions(), fs::perms(0640)) << "keeps its mode";
    EXPECT_FALSE(dir.exists("CFG.tmp"));
    // The data flushed before the rename, the directory after it.
    ASSERT_GE(calls.ops.size(), 3u);
    EXPECT_EQ(calls.ops[0].path, "CFG.tmp");
    EXPECT_EQ(calls.ops[1].kind, RecordingCalls::Kind::Flush);
    EXPECT_EQ(calls.ops[1].path, "CFG.tmp");
    EXPECT_EQ(calls.ops.back().kind, RecordingCalls::Kind::Flush);
    EXPECT_EQ(calls.ops.back().path, dir.path().filename().string());
}

TEST(ReplaceFileTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "shared");
    dir.write("shared/real.cfg", "old");
    fs::create_symlink("shared/real.cfg", dir.path() / "CFG");
    fs::create_symlink("CFG", dir.path() / "CFG2");  // a chain of two
    fileio::replaceFile("CFG2", "new", 0666);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "CFG"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "CFG2"));
    EXPECT_EQ(dir.read("shared/real.cfg"), "new");
    EXPECT_FALSE(dir.exists("shared/real.cfg.tmp"));
    EXPECT_FALSE(dir.exists("CFG.tmp"));
    // A link to a file not there yet makes the file where the link points.
    fs::create_symlink("shared/later.cfg", dir.path() / "LATER");
    fileio::replaceFile("LATER", "made", 0666);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "LATER"));
    EXPECT_EQ(dir.read("shared/later.cfg"), "made");
}

TEST(ReplaceFileTest, AStaleTemporaryFileIsRemovedAndReplacedByTheNewFile) {
    TempDir dir;
    dir.write("CFG", "old");
    dir.write("CFG.tmp", "left by a save that was killed");
    fileio::replaceFile("CFG", "new", 0666);
    EXPECT_EQ(dir.read("CFG"), "new");
    EXPECT_FALSE(dir.exists("CFG.tmp"));
}

// A save in progress in another copy (its temporary file locked) is never
// taken over: this save waits, then writes in place.
TEST(ReplaceFileTest, ATemporaryFileInUseByAnotherSaveIsLeftAlone) {
    TempDir dir;
    dir.write("CFG", "old");
    dir.write("CFG.tmp", "other copy");
    const LockHolder other("CFG.tmp", 0, 0);
    ASSERT_TRUE(other.holding());
    fileio::replaceFile("CFG", "new", 0666);
    EXPECT_EQ(dir.read("CFG"), "new");
    EXPECT_EQ(dir.read("CFG.tmp"), "other copy");
}

TEST(ReplaceFileTest, AFileWithASecondHardLinkIsRewrittenInPlace) {
    TempDir dir;
    dir.write("CFG", "old contents");
    fs::create_hard_link(dir.path() / "CFG", dir.path() / "OTHER");
    fileio::replaceFile("CFG", "new", 0666);
    EXPECT_EQ(dir.read("CFG"), "new");
    EXPECT_EQ(dir.read("OTHER"), "new");
    EXPECT_EQ(fs::hard_link_count(dir.path() / "CFG"), 2u);
}

// A shared directory the user may not write, holding a file the user may:
// the temporary file cannot be made, so the file is written in place.
TEST(ReplaceFileTest, ADirectoryTheUserCannotWriteGetsTheFileWrittenInPlace) {
    TempDir dir;
    dir.write("CFG", "old contents, longer than the new");
    const int code = inChild([&] {
        if (::geteuid() == 0) {
            // Tests often run as root, whom no mode refuses: be nobody.
            if (::chown(dir.path().c_str(), 65534, 65534) != 0 || ::chown("CFG", 65534, 65534) != 0) return 3;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 4;
        }
        if (::chmod(dir.path().c_str(), 0555) != 0 || ::access(".", W_OK) == 0) return 5;
        try {
            fileio::replaceFile("CFG", "new", 0666);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        return 0;
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read("CFG"), "new");
    EXPECT_FALSE(dir.exists("CFG.tmp"));
}

TEST(CreateFileTest, MakesTheFileWholeAndNeverReplacesOne) {
    TempDir dir;
    EXPECT_TRUE(fileio::createFile("NEW", std::string(9600, ' '), 0666));
    EXPECT_EQ(dir.read("NEW"), std::string(9600, ' '));
    dir.write("OLD", "someone else's");
    EXPECT_FALSE(fileio::createFile("OLD", "mine", 0666));
    EXPECT_EQ(dir.read("OLD"), "someone else's");
    EXPECT_FALSE(dir.exists("NEW.tmp"));
    EXPECT_FALSE(dir.exists("OLD.tmp"));
}

TEST(CreateFileTest, AFullDiskLeavesNeitherFileNorTemporary) {
    TempDir dir;
    const int code = inChild([&] {
        limitFileSize(4000);
        const int e = errnoOf([] { fileio::createFile("NEW", std::string(9600, ' '), 0666); });
        return e == EFBIG ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(dir.exists("NEW"));
    EXPECT_FALSE(dir.exists("NEW.tmp"));
}

// The sequential write loop on a pipe that fills up while a timer's signal
// keeps interrupting it (as a resize does the terminal's writes): every byte
// arrives, in order.
TEST(FileIoTest, WriteAllGoesOnThroughSignalsAndShortWrites) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the write sees EINTR
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &quiet, &before), 0);
    itimerval every{{0, 2000}, {0, 2000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        // SIGALRM goes to the writer: the reader blocks it.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        char buffer[4096];
        for (;;) {
            ::usleep(200);  // slower than the writer: the pipe fills
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    });
    const int error = fileio::writeAll(fds[1], bytes);
    ::close(fds[1]);
    reader.join();
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    ::close(fds[0]);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "every byte, in order";
}
