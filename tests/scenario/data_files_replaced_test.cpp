// The record files as the real directory has them while the program runs:
// replaced by another program, deleted, failing part-way through a write;
// and every completed edit flushed to disk before the next key.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::test;
namespace fs = std::filesystem;

namespace {

std::string record(std::string name, std::string area = "", std::string rest = "") {
    name.resize(25, ' ');
    area.resize(3, ' ');
    rest.resize(20, ' ');
    return name + area + rest;
}

std::string book(const std::string& prefix) {
    std::string bytes;
    for (int n = 1; n <= 200; ++n) bytes += record(prefix + " " + std::to_string(n), "212", "555-0100");
    return bytes;
}

std::string locations(const std::string& prefix) {
    std::string bytes;
    for (int n = 1; n <= 30; ++n) bytes += record(prefix + " " + std::to_string(n), "212");
    return bytes;
}

void writeFiles(const TempDir& dir) {
    dir.write("FAXNAMES.DAT", book("Firm"));
    dir.write("LOCATION.DAT", locations("Town"));
    dir.write("VESTRAL.CFG", "\"C:\\DOCS\",\"EDIT\",\"1\"\r\n");
}

// Puts a new file at `name` the way editors and other copies do: written
// beside it and renamed over it.
void replaceOnDisk(const TempDir& dir, const std::string& name, const std::string& bytes) {
    dir.write(name + ".other", bytes);
    fs::rename(dir.path() / (name + ".other"), dir.path() / name);
}

}  // namespace

// Another program renames a new FAXNAMES.DAT (or LOCATION.DAT) over the
// open one: the editor offers the record as the new file holds it, the edit
// goes into the new file, whose other records the program reads, and the
// list shows them. The old file is left as it was.
TEST(DataFilesReplacedTest, AnEditAfterTheFileWasReplacedGoesIntoTheNewFile) {
    struct Case {
        const char* file;
        std::string before, replacement;
        std::function<void(FakeTerminal&)> edit;  // from the main screen
        int record;
        std::string edited;
        int listRow, listColumn;  // where record 1's name shows afterwards
        const char* shownName;
    };
    const Case cases[] = {
        {"FAXNAMES.DAT", book("Firm"), book("Other"), [](FakeTerminal& t) { t.type("E7\r Seventh\r\r\r"); }, 7,
         record("Other 7 Seventh", "212", "555-0100"), 5, 15, "Other 1"},
        {"LOCATION.DAT", locations("Town"), locations("Place"),
         [](FakeTerminal& t) {
             t.extended(key::kF2);
             t.type("E3\r Three\r\r\r\r");
             t.extended(key::kF2);
         },
         3, record("Place 3 Three", "212"), 10, 11, "Place 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeFiles(dir);
        fs::create_hard_link(dir.path() / c.file, dir.path() / "OLD.LNK");
        FakeTerminal t;
        t.type("\r");
        c.edit(t);
        t.type("q");
        ScenarioRun r(t);
        r.atEachWait([&](std::size_t wait) {
            if (wait == 2) replaceOnDisk(dir, c.file, c.replacement);  // on the main screen
        });
        r.run();
        EXPECT_EQ(r.result.exitStatus, 0);
        std::string expected = c.replacement;
        expected.replace(static_cast<std::size_t>(c.record - 1) * 48, 48, c.edited);
        EXPECT_EQ(dir.read(c.file), expected);
        EXPECT_EQ(dir.read("OLD.LNK"), c.before) << "the unlinked file gets nothing";
        // The page drawn after the edit shows the records read again.
        bool shown = false;
        for (const Screen& s : r.waits) shown |= textAt(s, c.listRow, c.listColumn, 7) == c.shownName;
        EXPECT_TRUE(shown);
    }
}

// The file deleted while the program runs: the edit makes a new one from
// the records in memory plus the edit, so nothing is lost.
TEST(DataFilesReplacedTest, AnEditAfterTheFileWasDeletedMakesItAgainFromMemory) {
    struct Case {
        const char* file;
        std::string before;
        std::function<void(FakeTerminal&)> edit;
        int record;
        std::string edited;
    };
    const Case cases[] = {
        {"FAXNAMES.DAT", book("Firm"), [](FakeTerminal& t) { t.type("E200\r Last\r\r\r"); }, 200,
         record("Firm 200 Last", "212", "555-0100")},
        {"LOCATION.DAT", locations("Town"),
         [](FakeTerminal& t) {
             t.extended(key::kF2);
             t.type("E1\r One\r\r\r\r");
             t.extended(key::kF2);
         },
         1, record("Town 1 One", "212")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeFiles(dir);
        FakeTerminal t;
        t.type("\r");
        c.edit(t);
        t.type("q");
        ScenarioRun r(t);
        r.atEachWait([&](std::size_t wait) {
            if (wait == 2) fs::remove(dir.path() / c.file);
        });
        r.run();
        EXPECT_EQ(r.result.exitStatus, 0);
        std::string expected = c.before;
        expected.replace(static_cast<std::size_t>(c.record - 1) * 48, 48, c.edited);
        EXPECT_EQ(dir.read(c.file), expected);
        EXPECT_FALSE(dir.exists(std::string(c.file) + ".tmp"));
    }
}

// A FAXNAMES.DAT shorter than 200 records, deleted: the new file holds all
// 200 records as memory has them (the missing ones as zero bytes).
TEST(DataFilesReplacedTest, AShortFileDeletedComesBackWithAllRecords) {
    TempDir dir;
    writeFiles(dir);
    dir.write("FAXNAMES.DAT", book("Firm").substr(0, 4800));
    FakeTerminal t;
    t.type("\rE2\rX\r\r\rq");
    ScenarioRun r(t);
    r.atEachWait([&](std::size_t wait) {
        if (wait == 2) fs::remove(dir.path() / "FAXNAMES.DAT");
    });
    r.run();
    const std::string bytes = dir.read("FAXNAMES.DAT");
    ASSERT_EQ(bytes.size(), 9600u);
    EXPECT_EQ(bytes.substr(0, 48), record("Firm 1", "212", "555-0100"));
    EXPECT_EQ(bytes.substr(48, 48), record("Firm 2X", "212", "555-0100"));
    EXPECT_EQ(bytes.substr(4800), std::string(4800, '\0'));
}

// Every completed edit reaches the disk before the program reads the next
// key: the record's write, then a flush of that file. Leaving setup writes
// VESTRAL.CFG and flushes it and its directory. A flush that does nothing
// is seen by the same check.
TEST(DataFilesFlushTest, ACompletedEditIsFlushedBeforeTheNextKey) {
    using Kind = RecordingCalls::Kind;
    struct Case {
        const char* what;
        std::function<void(FakeTerminal&)> keys;
        const char* file;  // written and flushed
        off_t offset;
        std::size_t size;
        bool directoryFlushed;  // the directory too, after a rename
    };
    const Case cases[] = {
        {"entry edit", [](FakeTerminal& t) { t.type("E3\rX\r\r\r"); }, "FAXNAMES.DAT", 96, 48, false},
        {"location edit",
         [](FakeTerminal& t) {
             t.extended(key::kF2);
             t.type("E30\rX\r\r\r\r");
             t.extended(key::kF2);
         },
         "LOCATION.DAT", 29 * 48, 48, false},
        {"leaving setup", [](FakeTerminal& t) { t.extended(key::kF2).extended(key::kF2); }, "VESTRAL.CFG.tmp", 0, 22,
         true},
    };
    // Whether the last write to `file` was followed by its flush before the
    // key wait that came after it.
    auto flushedInTime = [](const Case& c, const RecordingCalls& calls, const std::vector<std::size_t>& opsAtWait) {
        std::size_t write = calls.ops.size();
        for (std::size_t i = 0; i < calls.ops.size(); ++i) {
            const auto& op = calls.ops[i];
            if (op.kind == Kind::Write && op.path == c.file && op.offset == c.offset && op.size == c.size) write = i;
        }
        if (write == calls.ops.size()) return false;
        std::size_t nextWait = calls.ops.size();
        for (std::size_t count : opsAtWait) {
            if (count > write) {
                nextWait = count;
                break;
            }
        }
        bool flushed = false, directory = !c.directoryFlushed;
        for (std::size_t i = write + 1; i < nextWait; ++i) {
            if (calls.ops[i].kind != Kind::Flush) continue;
            flushed |= calls.ops[i].path == c.file;
            directory |= flushed && calls.ops[i].path != c.file;
        }
        return flushed && directory;
    };
    for (const Case& c : cases) {
        for (const bool broken : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (broken ? ", flush left out" : ""));
            TempDir dir;
            writeFiles(dir);
            RecordingCalls calls;
            calls.skipFlush = broken;
            std::vector<std::size_t> opsAtWait;
            {
                const ScopedCalls scoped(calls);
                FakeTerminal t;
                t.type("\r");
                c.keys(t);
                t.type("q");
                ScenarioRun r(t);
                r.atEachWait([&](std::size_t) { opsAtWait.push_back(calls.ops.size()); });
                r.run();
            }
            EXPECT_EQ(flushedInTime(c, calls, opsAtWait), !broken);
        }
    }
}

// The disk fails part-way through an edit's record: error 61 through the
// trap, and FAXNAMES.DAT holds exactly what it held.
TEST(DataFilesTornWriteTest, AnEditCutShortIsError61AndTheFileIsUnchanged) {
    for (const long long cut : {0LL, 1LL, 8LL, 47LL}) {
        SCOPED_TRACE(cut);
        TempDir dir;
        writeFiles(dir);
        const std::string before = dir.read("FAXNAMES.DAT");
        RecordingCalls calls;
        calls.acceptBytes = cut;  // start-up writes nothing here: the edit is the first write
        calls.failWith = ENOSPC;
        const ScopedCalls scoped(calls);
        FakeTerminal t;
        t.type("\rE9\rNew name\r\r\r ");
        ScenarioRun r(t);
        r.run();
        EXPECT_EQ(r.result.exitStatus, 1);
        ASSERT_FALSE(r.waits.empty());
        const std::string text = screenText(r.waits.back());
        EXPECT_NE(text.find("Unrecoverable Run Time Error - 61"), std::string::npos) << text;
        EXPECT_NE(text.find("Disk full"), std::string::npos) << text;
        EXPECT_EQ(dir.read("FAXNAMES.DAT"), before);
    }
}
