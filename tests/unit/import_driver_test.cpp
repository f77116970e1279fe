// The phone book's and the locations' imports go the same way: a write that
// fails stops the run with what was stored kept, and the file is flushed
// once, after the last write.
#include "exchange/import_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sstream>

#include "exchange/exchange_run.hpp"
#include "exchange/locations.hpp"
#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::exchange;
using vestral::test::blankRecords;
using vestral::test::faxRecord;
using vestral::test::locationRecord;
using vestral::test::RecordingCalls;
using vestral::test::ScopedCalls;
using vestral::test::TempDir;

namespace {

using Run = std::function<int(const std::string& path, std::ostream& out, std::ostream& err)>;

// Fixes the flags so that both imports fit the Run signature and the tests can drive them through
// one loop.
int importBook(const std::string& path, std::ostream& out, std::ostream& err) {
    return runImport(path, false, out, err);
}

int importLocations(const std::string& path, std::ostream& out, std::ostream& err) {
    return runImportLocations(path, false, false, out, err);
}

// Records count from 1, so n = 2 gives bytes 48 to 95. With n = 0 the offset wraps to a huge value
// and substr throws std::out_of_range.
std::string recordOf(const std::string& file, int n) { return file.substr(static_cast<std::size_t>(n - 1) * 48, 48); }

// One import with its input and everything it should leave behind, so that both tests run the same
// checks on the phone book and the locations.
struct Side {
    const char* what;
    Run run;
    const char* file;
    // Size of the file in records, blank before the run; an import must not change it.
    int records;
    std::string input;                // three rows
    std::vector<std::string> stored;  // the records of the three rows, in order
    // Output for the first two rows only, since the third is never stored in the failing run.
    std::string linesBeforeFailure;
    std::string failure;  // after the third write failed
};

const std::vector<Side>& sides() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The header is row 1, which is why row 2 lands in record 1. The location rows leave
    // the Record column empty and still fill records 1 to 3 of the blank file.
    static const std::vector<Side> all = {
        {"the phone book",
         importBook,
         "FAXNAMES.DAT",
         200,
         "Name,Fax\r\nFirst,2125550101\r\nSecond,2125550102\r\nThird,2125550103\r\n",
         {faxRecord("First", "212", "5550101"), faxRecord("Second", "212", "5550102"),
          faxRecord("Third", "212", "5550103")},
         "row 2: stored as entry 1: First (fax 212 5550101)\n"
         "row 3: stored as entry 2: Second (fax 212 5550102)\n",
         "vestral: FAXNAMES.DAT: Disk full (error 61)\n"
         "vestral: 2 contacts were stored before the failure\n"},
        {"the locations",
         importLocations,
         "LOCATION.DAT",
         30,
         "Record,Location Name,Area Code,Local Prefix,Long Distance Prefix\r\n"
         ",Head Office,212,9,91\r\n,Branch,416,8,81\r\n,Depot,313,7,71\r\n",
         {locationRecord("Head Office", "212", "9", "91"), locationRecord("Branch", "416", "8", "81"),
          locationRecord("Depot", "313", "7", "71")},
         "row 2: stored as location 1: Head Office (area code 212)\n"
         "row 3: stored as location 2: Branch (area code 416)\n",
         "vestral: LOCATION.DAT: Disk full (error 61)\n"},
    };
    return all;
}

TEST(ImportDriverTest, AWriteThatFailsStopsTheRunAndKeepsWhatWasStored) {
    for (const Side& side : sides()) {
        TempDir dir;
        dir.write(side.file, blankRecords(side.records));
        dir.write("rows.csv", side.input);
        RecordingCalls calls;
        calls.acceptBytes = 2 * 48;  // the third record's write fails
        calls.failWith = ENOSPC;
        std::ostringstream out, err;
        // Starts at a value neither test expects, so a status that was never set cannot pass.
        int status = -1;
        {
            // The block ends before the file is read back, so the scoped calls cover the import
            // alone.
            const ScopedCalls scoped(calls);
            status = side.run("rows.csv", out, err);
        }
        EXPECT_EQ(status, 1) << side.what;
        EXPECT_EQ(out.str(), side.linesBeforeFailure) << side.what;
        EXPECT_EQ(err.str(), side.failure) << side.what;
        const std::string file = dir.read(side.file);
        // Stops here on a wrong size, as the record checks below cut the file at fixed offsets.
        ASSERT_EQ(file.size(), static_cast<std::size_t>(side.records) * 48) << side.what;
        EXPECT_EQ(recordOf(file, 1), side.stored[0]) << side.what;
        EXPECT_EQ(recordOf(file, 2), side.stored[1]) << side.what;
        // From byte 96 on, 198 blank records must remain, which also shows that no part of the
        // third record reached the file.
        EXPECT_EQ(file.substr(2 * 48), blankRecords(side.records - 2)) << side.what << ": the rest as it was";
    }
}

TEST(ImportDriverTest, EachSideFlushesItsFileOnceAfterTheLastWrite) {
    for (const Side& side : sides()) {
        TempDir dir;
        dir.write(side.file, blankRecords(side.records));
        dir.write("rows.csv", side.input);
        RecordingCalls calls;
        std::ostringstream out, err;
        int status = -1;
        {
            const ScopedCalls scoped(calls);
            status = side.run("rows.csv", out, err);
        }
        ASSERT_EQ(status, 0) << side.what << ": " << err.str();
        const auto isWrite = [](const RecordingCalls::Op& op) { return op.kind == RecordingCalls::Kind::Write; };
        // Counts a flush only when it is on this side's file, while isWrite takes a write to any
        // path, so a stray write elsewhere would break the count of 3.
        const auto isFlush = [&](const RecordingCalls::Op& op) {
            return op.kind == RecordingCalls::Kind::Flush && op.path == side.file;
        };
        EXPECT_EQ(std::count_if(calls.ops.begin(), calls.ops.end(), isWrite), 3) << side.what;
        EXPECT_EQ(std::count_if(calls.ops.begin(), calls.ops.end(), isFlush), 1) << side.what;
        // back() on an empty vector is undefined, so an empty list has to end the test here.
        ASSERT_FALSE(calls.ops.empty()) << side.what;
        // With exactly one flush counted, finding it in last place proves that all three writes
        // came before it.
        EXPECT_TRUE(isFlush(calls.ops.back())) << side.what << ": the flush comes after every write";
        const std::string file = dir.read(side.file);
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(recordOf(file, n), side.stored[static_cast<std::size_t>(n - 1)]);
    }
}

}  // namespace
