#include "storage/settings_file.hpp"

#include <gtest/gtest.h>

#include "common/error.hpp"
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
        EXPECT_EQ(s.documentDirectory, "") << "settings untouched on failure";
    }
}

TEST(SettingsReadTest, LargeAndBinaryInputNeverCrashes) {
    const std::string big(8000, 'x');
    Settings s = parsed("\"" + big + "\",\"" + big + "\",\"1\"");
    EXPECT_EQ(s.documentDirectory, big);
    EXPECT_EQ(s.currentLocation, 1);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    for (std::size_t cut = 0; cut < garbage.size(); cut += 97) {
        Settings g;
        try {
            parseSettings(garbage.substr(cut), g);
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), err::kInputPastEnd);
        }
    }
}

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
    EXPECT_EQ(formatSettings(s).size(), 22u);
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
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(SettingsWriteTest, ReadOnlyFileOrDirectoryIsError75) {
    vestral::test::TempDir dir;
    dir.write("VESTRAL.CFG", "\"a\",\"b\",\"1\"\r\n");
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
