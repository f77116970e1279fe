/*
 * Checks how the three settings values are parsed, formatted, read from disk and saved.
 * parseSettings, formatSettings and locationFromText run on strings in memory, while
 * createSettingsFile, readSettings and writeSettings take no path and work on VESTRAL.CFG in the
 * current directory. A TempDir therefore has to exist before those calls, and the tests use it to
 * prepare the file and inspect the result. Expected failures arrive as RunTimeError, and its
 * number tells the cases apart.
 */
#include "storage/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "common/error.hpp"
#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;

namespace {

struct ReadCase {
    const char* name;
    std::string bytes;
    std::string directory, editor, location;
    std::int16_t currentLocation;
};

// Settings start as the main sequence leaves them before the read.
Settings parsed(const std::string& bytes) {
    Settings s;
    parseSettings(bytes, s);
    return s;
}

}  // namespace

TEST(SettingsReadTest, HandEditedFilesReadByTheRules) {
    // A bare CR or CR LF parts values, but an LF inside unquoted text is dropped, so "a\nb" gives
    // "ab". No separator is needed after a closing quote: in "a"b","c" the b starts an unquoted
    // second value that keeps its stray quote up to the comma, and c becomes the third. The row
    // with embedded zero bytes passes its length, 24, because a string built from the bare literal
    // would stop at the first zero.
    const ReadCase cases[] = {
        {"written by the program", "\"C:\\DOCS\",\"EDIT\",\"3\"\r\n", "C:\\DOCS", "EDIT", "3", 3},
        {"three empty values", "\"\",\"\",\"\"\r\n", "", "", "", 0},
        {"unquoted with blanks", "C:\\DOCS , EDIT,3\r\n", "C:\\DOCS", "EDIT", "3", 3},
        {"quoted keep blanks", "\" a \",\"b  \",\"  7\"\r\n", " a ", "b  ", "  7", 7},
        {"three lines", "\"C:\\DOCS\"\r\n\"EDIT\"\r\n\"3\"\r\n", "C:\\DOCS", "EDIT", "3", 3},
        {"zero bytes skipped", std::string("\"C:\\D\0OCS\",\"ED\0IT\",\"3\"\r\n", 24), "C:\\DOCS", "EDIT", "3", 3},
        {"0x1A ends the file", "\"a\",\"b\",\"12\x1A\",\"x\"", "a", "b", "12", 12},
        {"after third never read", "\"a\",\"b\",\"4\",garbage,\"more", "a", "b", "4", 4},
        {"quoted commas", "\"a,b\",\"c d\",\"5\"", "a,b", "c d", "5", 5},
        {"unclosed quote at end", "\"a\",\"b\",\"30", "a", "b", "30", 30},
        {"quote inside shifts", "\"a\"b\",\"c\"", "a", "b\"", "c", 0},
        {"cr only", "\"a\"\r\"b\"\r\"2\"\r", "a", "b", "2", 2},
        {"unquoted lf skipped", "a\nb,c\n,2", "ab", "c", "2", 2},
        {"lf then cr skipped", "a\n\rb,c,6", "ab", "c", "6", 6},
        {"tabs before unquoted", "\t x,\ty,\t 8", "x", "y", "8", 8},
        {"2.5 halves to even", "\"\",\"\",\"2.5\"", "", "", "2.5", 2},
        {"1.5 halves to even", "\"\",\"\",\"1.5\"", "", "", "1.5", 2},
        {"0.4", "\"\",\"\",\"0.4\"", "", "", "0.4", 0},
        {"abc", "\"\",\"\",\"abc\"", "", "", "abc", 0},
        {"99999 saturates", "\"\",\"\",\"99999\"", "", "", "99999", 32767},
        {"-5 is no number", "\"\",\"\",\"-5\"", "", "", "-5", 0},
        {"1e3 stops at the letter", "\"\",\"\",\"1e3\"", "", "", "1e3", 1},
        {"030", "\"\",\"\",\"030\"", "", "", "030", 30},
    };
    for (const ReadCase& c : cases) {
        const Settings s = parsed(c.bytes);
        EXPECT_EQ(s.documentDirectory, c.directory) << c.name;
        EXPECT_EQ(s.editorName, c.editor) << c.name;
        EXPECT_EQ(s.currentLocationText, c.location) << c.name;
        EXPECT_EQ(s.currentLocation, c.currentLocation) << c.name;
    }
}

// A file with no bytes before the 0x1A mark, zero bytes not counting, is accepted without an error
// and stores nothing. The location is preset to 1 because an empty third value would parse to 0,
// so a 1 afterwards shows that the field was not assigned.
TEST(SettingsReadTest, EmptyFilesReadNothing) {
    for (const std::string& bytes : {std::string(), std::string("\x1A\"a\",\"b\",\"c\""), std::string("\0\x1A", 2)}) {
        Settings s;
        s.currentLocation = 1;
        parseSettings(bytes, s);
        EXPECT_EQ(s.documentDirectory, "");
        EXPECT_EQ(s.currentLocation, 1);
    }
}

TEST(SettingsReadTest, EndingBeforeTheThirdValueIsError62) {
    // Blanks alone do not make a value, so a third field of only spaces still counts as missing.
    // The last entry has three quoted lines parted by bare LF and fails, whereas the same layout
    // with CR parses.
    const std::string cases[] = {
        "\"C:\\DOCS\",\"EDIT\"\r\n", "\r\n", "\"a\"", "a,b", "   ", "\"a\",\"b\",   ", "\"a\"\n\"b\"\n\"c\"\n",
    };
    for (const std::string& bytes : cases) {
        Settings s;
        try {
            parseSettings(bytes, s);
            ADD_FAILURE() << "no error for [" << bytes << "]";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), err::kInputPastEnd) << bytes;
        }
        // The first case holds two complete values before it ends, so this check fails if values
        // are stored as they are found instead of after the third is complete.
        EXPECT_EQ(s.documentDirectory, "") << "settings untouched on failure";
    }
}

TEST(SettingsReadTest, LargeAndBinaryInputNeverCrashes) {
    const std::string big(8000, 'x');
    Settings s = parsed("\"" + big + "\",\"" + big + "\",\"1\"");
    EXPECT_EQ(s.documentDirectory, big);
    EXPECT_EQ(s.currentLocation, 1);
    std::string garbage;
    // 37 is odd, so any 256 consecutive bytes of this sequence hold every byte value once, among
    // them the quote, comma, CR, zero and 0x1A. The data is the same on every run, which keeps a
    // failure repeatable.
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    // Each cut starts the parser at another point of the pattern. Finishing normally and error 62
    // are both accepted; any other exception leaves the loop and fails the test.
    for (std::size_t cut = 0; cut < garbage.size(); cut += 97) {
        Settings g;
        try {
            parseSettings(garbage.substr(cut), g);
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), err::kInputPastEnd);
        }
    }
}

// An exact half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, but any further
// nonzero digit breaks the tie: 2.50000001 gives 3. Reading stops at the first character that does
// not fit, so "12abc" gives 12 and "-5" gives 0, and values too large for 16 bits stop at 32767.
TEST(LocationFromTextTest, RoundsHalvesToEven) {
    const std::pair<const char*, std::int16_t> cases[] = {
        {"0.5", 0},    {"1.5", 2}, {"2.5", 2}, {"3.5", 4},       {"2.51", 3},       {"2.49", 2}, {"30", 30},
        {"030", 30},   {"", 0},    {".", 0},   {"abc", 0},       {" 7", 7},         {".6", 1},   {"5.", 5},
        {"12abc", 12}, {"1e3", 1}, {"-5", 0},  {"99999", 32767}, {"2.50000001", 3}, {"3.50", 4},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(locationFromText(text), value) << text;
}

TEST(SettingsWriteTest, WritesTheExactFormatAndLeavesQuotesOut) {
    Settings s{"C:\\DOCS", "EDIT", "3", 3};
    EXPECT_EQ(formatSettings(s), "\"C:\\DOCS\",\"EDIT\",\"3\"\r\n");
    // 9 + 1 + 6 + 1 + 3 characters for the quoted values and commas, plus CR LF, make 22.
    EXPECT_EQ(formatSettings(s).size(), 22u);
    // The format has no escape for a quote, and one left inside a value would end it early and
    // shift the following values on the next read. Dropping it changes the text but keeps three
    // values.
    Settings quoted{"a\"b", "vi \"x\"", "1", 1};
    const std::string bytes = formatSettings(quoted);
    EXPECT_EQ(bytes, "\"ab\",\"vi x\",\"1\"\r\n");
    Settings back;
    parseSettings(bytes, back);
    EXPECT_EQ(back.documentDirectory, "ab");
    EXPECT_EQ(back.editorName, "vi x");
}

TEST(SettingsWriteTest, FileRoundTripsAndReplacesAtomically) {
    vestral::test::TempDir dir;
    createSettingsFile();
    EXPECT_EQ(dir.read("VESTRAL.CFG"), std::string("\"\",\"\",\"\"\r\n"));
    Settings s{"/home/docs", "vi", "12", 12};
    writeSettings(s);
    Settings back;
    readSettings(back);
    EXPECT_EQ(back.documentDirectory, "/home/docs");
    EXPECT_EQ(back.currentLocation, 12);
    // No temporary file left beside it.
    int files = 0;
    // Counts every entry, so a leftover is noticed whatever its name.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(SettingsWriteTest, ReadOnlyFileOrDirectoryIsError75) {
    vestral::test::TempDir dir;
    dir.write("VESTRAL.CFG", "\"a\",\"b\",\"1\"\r\n");
    // Renaming a new file over this one needs write permission on the directory only, so the
    // file's own mode has to be respected separately for the save to be refused.
    std::filesystem::permissions(dir.path() / "VESTRAL.CFG", std::filesystem::perms::owner_read);
    try {
        writeSettings(Settings{});
        ADD_FAILURE() << "read-only file was replaced";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess);
    }
    EXPECT_EQ(dir.read("VESTRAL.CFG"), "\"a\",\"b\",\"1\"\r\n");

    vestral::test::TempDir other;
    std::filesystem::create_directory(other.path() / "VESTRAL.CFG");
    EXPECT_THROW(writeSettings(Settings{}), RunTimeError);
    try {
        Settings s;
        readSettings(s);
        ADD_FAILURE();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess);
    }
}

TEST(SettingsReadTest, MissingFileIsError53) {
    vestral::test::TempDir dir;
    Settings s;
    try {
        readSettings(s);
        ADD_FAILURE();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), err::kFileNotFound);
    }
}

namespace {

// Gives the error number of a read, or 0 when it succeeds.
int readError() {
    Settings s;
    try {
        readSettings(s);
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

// A FIFO, a device or a link to one at the name: refused at once with 75
// (the read never blocks and never streams a device); a link to nothing is
// 53 and names its target.
TEST(SettingsReadTest, OnlyARegularFileIsRead) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        int number;
        const char* says;
    };
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero delivers endless zero
    // bytes, which the parser skips, so reading it would never reach an end.
    const Case cases[] = {
        {"FIFO", [](const auto& p) { ::mkfifo(p.c_str(), 0644); }, err::kPathFileAccess, "a FIFO"},
        {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
         err::kPathFileAccess, "a device"},
        {"link to nothing", [](const auto& p) { std::filesystem::create_symlink("gone/VESTRAL.CFG", p); },
         err::kFileNotFound, "a link to the missing gone/VESTRAL.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vestral::test::TempDir dir;
        c.make(dir.path() / "VESTRAL.CFG");
        Settings s;
        try {
            readSettings(s);
            ADD_FAILURE() << "read";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_NE(e.place().find(c.says), std::string::npos) << e.place();
        }
        // Leaving setup does not write into it either.
        if (c.number == err::kPathFileAccess) {
            EXPECT_THROW(writeSettings(Settings{}), RunTimeError);
        }
    }
}

// The reader streams: a sparse file of 1 GiB whose three values stand at
// its end reads like the short file, and a value of any length keeps its
// first kLongestValue characters.
TEST(SettingsReadTest, AHugeFileIsStreamedNotHeld) {
    vestral::test::TempDir dir;
    {
        std::ofstream out(dir.path() / "VESTRAL.CFG", std::ios::binary);
        // Seeking past the end leaves a hole that reads as zero bytes. The parser skips those, so
        // the first value begins after 1 GiB. The enclosing block closes the stream, which flushes
        // the data before the read.
        out.seekp(1LL << 30);
        out << "\"C:\\DOCS\",\"EDIT\",\"3\"\r\n";
    }
    Settings s;
    readSettings(s);
    EXPECT_EQ(s.documentDirectory, "C:\\DOCS");
    EXPECT_EQ(s.editorName, "EDIT");
    EXPECT_EQ(s.currentLocation, 3);

    // One overlong value is quoted and the other is not, so both paths are cut at the limit. The
    // surplus must still be consumed, or the third value would not come out as 7.
    const std::string huge(3 * kLongestValue, 'x');
    dir.write("VESTRAL.CFG", "\"" + huge + "\"," + huge + ",\"7\"\r\n");
    Settings t;
    readSettings(t);
    EXPECT_EQ(t.documentDirectory, std::string(kLongestValue, 'x'));
    EXPECT_EQ(t.editorName, std::string(kLongestValue, 'x'));
    EXPECT_EQ(t.currentLocation, 7);

    // Only holes: no value begins before the end.
    {
        std::ofstream out(dir.path() / "VESTRAL.CFG", std::ios::binary | std::ios::trunc);
        out.seekp(1LL << 30);
        // A seek alone does not lengthen the file; this one byte gives it its size.
        out.put('\0');
    }
    EXPECT_EQ(readError(), 0) << "zero bytes only read as an empty file";
}

// Leaving setup in a shared directory the user cannot write, with a
// VESTRAL.CFG the user owns and may write: saved in place.
TEST(SettingsWriteTest, AnUnwritableDirectoryIsSavedInPlace) {
    vestral::test::TempDir dir;
    // The old content is 35 bytes and the new 18, so an in-place save that did not shorten the
    // file would leave 17 old bytes behind and fail the final comparison.
    dir.write("VESTRAL.CFG", "\"a much longer old value\",\"b\",\"1\"\r\n");
    // Dropping root with setuid cannot be undone, so it happens in a child process. The returned
    // code tells where it stopped: 3 to 5 mean the setup failed, 2 that the save threw, 0 success.
    const int code = vestral::test::inChild([&] {
        // Root ignores permission bits, so it must give up its rights for the test to mean
        // anything. Ownership changes first, while still root, and the group goes before the user
        // because setgid would be refused afterwards.
        if (::geteuid() == 0) {
            if (::chown(dir.path().c_str(), 65534, 65534) != 0 || ::chown("VESTRAL.CFG", 65534, 65534) != 0) return 3;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 4;
        }
        if (::chmod(dir.path().c_str(), 0555) != 0 || ::access(".", W_OK) == 0) return 5;
        try {
            writeSettings(Settings{"/docs", "vi", "2", 2});
        } catch (const RunTimeError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        return 0;
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read("VESTRAL.CFG"), "\"/docs\",\"vi\",\"2\"\r\n");
}

// VESTRAL.CFG as a link to a shared settings file: the link stays, the
// shared file holds the new settings; a temporary file left by a killed
// save is gone after the next.
TEST(SettingsWriteTest, ALinkIsKeptAndAStaleTemporaryFileRemoved) {
    vestral::test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "office");
    dir.write("office/shared.cfg", "\"\",\"\",\"\"\r\n");
    dir.write("office/shared.cfg.tmp", "\"half");
    // The target is relative to the directory holding the link. The save has to put its temporary
    // file beside the target, where the stale one lies, and not beside the link.
    std::filesystem::create_symlink("office/shared.cfg", dir.path() / "VESTRAL.CFG");
    writeSettings(Settings{"/docs", "vi", "2", 2});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "VESTRAL.CFG"));
    EXPECT_EQ(dir.read("office/shared.cfg"), "\"/docs\",\"vi\",\"2\"\r\n");
    EXPECT_FALSE(dir.exists("office/shared.cfg.tmp"));
    EXPECT_FALSE(dir.exists("VESTRAL.CFG.tmp"));
}

// A full disk while the settings are saved: 61, and the file whole as it was.
TEST(SettingsWriteTest, AFullDiskLeavesTheOldFileWhole) {
    vestral::test::TempDir dir;
    const std::string old = "\"C:\\DOCS\",\"EDIT\",\"1\"\r\n";
    dir.write("VESTRAL.CFG", old);
    // The new content is 37 bytes, so with fewer than 20 accepted each round runs out of space
    // before the text is complete.
    for (long long cut = 0; cut < 20; ++cut) {
        vestral::test::RecordingCalls calls;
        calls.acceptBytes = cut;
        calls.failWith = ENOSPC;
        // Needs a name: an unnamed object would be destroyed at the end of this statement, before
        // the save runs.
        const vestral::test::ScopedCalls scoped(calls);
        try {
            writeSettings(Settings{"/a/much/longer/directory", "vi", "2", 2});
            ADD_FAILURE() << cut;
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), err::kDiskFull);
        }
        EXPECT_EQ(dir.read("VESTRAL.CFG"), old) << cut;
        EXPECT_FALSE(dir.exists("VESTRAL.CFG.tmp"));
    }
}
