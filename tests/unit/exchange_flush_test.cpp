// An import writes its entries as the editor does, but flushes the book
// once at its end; a kill at any moment leaves every record whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "exchange/exchange_run.hpp"
#include "io_faults.hpp"
#include "support/scenario.hpp"

using namespace vestral;
using namespace vestral::exchange;
using vestral::test::blankRecords;
using vestral::test::faxRecord;
using vestral::test::RecordingCalls;
using vestral::test::ScopedCalls;
using vestral::test::TempDir;

namespace {

// Starting at 1000 keeps the last part at four digits, so each number has ten: row 0 is "Company
// 0,2125551000".
std::string rows(int count) {
    std::string csv = "Name,Fax\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string digits = std::to_string(1000 + i);
        csv += "Company " + std::to_string(i) + ",212555" + digits + "\r\n";
    }
    return csv;
}

// The record that row i of rows() must become. The file has no area code column, so the import
// splits 2125551000 into 212 and 5551000; a change to rows() has to be matched here.
std::string rowRecord(int i) {
    return faxRecord("Company " + std::to_string(i), "212", "555" + std::to_string(1000 + i));
}

// Base64 text can be repeated this way because each group of four characters stands for three
// bytes on its own, with no padding in between.
std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Paths are compared exactly, so a flush recorded under another spelling of the file's path is not
// counted.
int flushesOf(const RecordingCalls& calls, const std::string& file) {
    return static_cast<int>(std::count_if(calls.ops.begin(), calls.ops.end(), [&](const RecordingCalls::Op& op) {
        return op.kind == RecordingCalls::Kind::Flush && op.path == file;
    }));
}

TEST(ImportFlushTest, TwoHundredRowsAreOneFlushOfTheBookAfterTheLastWrite) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("rows.csv", rows(200));
    RecordingCalls calls;
    std::ostringstream out, err;
    int status = -1;
    {
        // The recorder is in place for the import alone; the block ends before the book is read
        // back.
        const ScopedCalls scoped(calls);
        status = runImport("rows.csv", false, out, err);
    }
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(flushesOf(calls, "FAXNAMES.DAT"), 1);
    ASSERT_FALSE(calls.ops.empty());
    EXPECT_EQ(calls.ops.back().kind, RecordingCalls::Kind::Flush) << "the flush comes after every write";
    const std::string book = dir.read("FAXNAMES.DAT");
    // Records are 48 bytes each with nothing between them, so row 2 starts at byte 96.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(book.substr(static_cast<std::size_t>(i) * 48, 48), rowRecord(i));
}

// The writes succeed and only the flush fails, so the message still counts 3 stored contacts while
// the status is 1.
TEST(ImportFlushTest, AFlushThatFailsIsTheRunsFailure) {
    TempDir dir;
    dir.write("FAXNAMES.DAT", blankRecords(200));
    dir.write("rows.csv", rows(3));
    RecordingCalls calls;
    calls.flushFailsWith = EIO;
    std::ostringstream out, err;
    int status = -1;
    {
        const ScopedCalls scoped(calls);
        status = runImport("rows.csv", false, out, err);
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.str().find("FAXNAMES.DAT"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("3 contacts were stored before the failure"), std::string::npos) << err.str();
}

// The import killed at moments spread over its run: each record is blank
// or one row whole, and the rows stored are the first ones, in order.
TEST(ImportFlushTest, AKillAtAnyMomentLeavesEveryRecordWhole) {
    TempDir dir;
    dir.write("rows.csv", rows(200));
    // The last run is not killed: it shows what a whole run stores.
    for (int delayMicros = 0; delayMicros <= 40000; delayMicros += 400) {
        // Delays of 0 to 39600 microseconds give 100 killed runs, and 40000 gives the one left to
        // finish.
        const bool last = delayMicros == 40000;
        // Each run starts from a blank book; otherwise records of an earlier run would pass for
        // this one's.
        dir.write("FAXNAMES.DAT", blankRecords(200));
        // Empties the stdio buffers before the fork, so the child holds no copy of pending output
        // that could be printed twice.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // _exit ends the child without running destructors or exit handlers, so it neither
            // destroys the parent's TempDir nor goes on with the tests.
            std::ostringstream out, err;
            ::_exit(runImport("rows.csv", false, out, err));
        }
        // The child may be done before the signal. Its pid stays taken until waitpid, so the kill
        // cannot hit another process.
        if (!last) {
            ::usleep(static_cast<useconds_t>(delayMicros));
            ::kill(pid, SIGKILL);
        }
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        // Only the last run's status is checked, since a killed run may have ended either way.
        if (last) {
            ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
        }
        const std::string book = dir.read("FAXNAMES.DAT");
        ASSERT_EQ(book.size(), 9600u);
        int stored = 0;
        for (int i = 0; i < 200; ++i) {
            const std::string record = book.substr(static_cast<std::size_t>(i) * 48, 48);
            if (record == std::string(48, ' ')) continue;
            ASSERT_EQ(record, rowRecord(i)) << "record " << i + 1 << " after " << delayMicros << " us";
            // Blank records do not raise stored, so a gap shows at the next filled one: with 0 and
            // 1 filled, 2 blank and 3 filled, stored is 2 where i is 3.
            ASSERT_EQ(stored, i) << "a gap before record " << i + 1;
            ++stored;
        }
        if (last) {
            EXPECT_EQ(stored, 200);
        }
    }
}

// A value of megabytes costs no copies of itself: what the book keeps of it
// is what it kept of the whole.
TEST(ImportValueTest, AHugeValueIsReadAsItsStartInEveryFormat) {
    const std::string huge(4u << 20, 'x');
    const std::string hugeNumber(4u << 20, '5');
    struct Case {
        const char* what;
        std::string file;
        std::string want;  // the report's line for the contact
    };
    // A name too long is cut to its first 25 characters, but a fax number over 20 is skipped,
    // since a shortened number would be a different one.
    const Case cases[] = {
        {"an LDIF cn", "dn: cn=a\nfacsimileTelephoneNumber: 2125550100\ncn: " + huge + "\n\n",
         "entry 1: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
        {"an LDIF base64 cn",
         "dn: cn=a\nfacsimileTelephoneNumber: 2125550100\ncn:: " + repeated("eHh4", 1u << 20) + "\n\n",
         "entry 1: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
        {"an LDIF fax", "dn: cn=a\ncn: A\nfacsimileTelephoneNumber: " + hugeNumber + "\n\n",
         "entry 1: skipped, the fax number is longer than 20 characters: A"},
        {"a vCard FN", "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=FAX:2125550100\r\nFN:" + huge + "\r\nEND:VCARD\r\n",
         "card 1: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
        {"a CSV name", "Name,Fax\r\n" + huge + ",2125550100\r\n",
         "row 2: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
        {"an abook name", "[format]\nprogram=abook\n\n[0]\nfax=2125550100\nname=" + huge + "\n",
         "contact 1: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
        {"an efax name", "fax(" + huge + "): 2125550100\n",
         "line 1: stored as entry 1: xxxxxxxxxxxxxxxxxxxxxxxxx (fax 212 5550100)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("FAXNAMES.DAT", blankRecords(200));
        dir.write("big", c.file);
        std::ostringstream out, err;
        // A skipped contact is reported but does not fail the run, so the status is 0 for the LDIF
        // fax case too.
        EXPECT_EQ(runImport("big", false, out, err), 0) << c.what << ": " << err.str();
        // Compares the first line of the report only; whatever follows it is left out.
        EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.want) << c.what;
    }
}

}  // namespace
