// The run every import takes, whatever it brings into which file: the input
// read and read through once before anything is written, the file made
// when it is missing, each record stored by compare and write under its
// lock (so what another program wrote meanwhile is never written over),
// one flush at the end, a line for each record and a summary. An import
// gives only what is its own: its input and records, how a record finds
// its place, and its words.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "storage/record_file.hpp"

namespace vestral::exchange {

// Larger than any address book; a bigger file is surely something else.
inline constexpr std::size_t kLargestImport = 64u << 20;

// The whole file ("-": standard input), at most kLargestImport; false with
// the reason when it cannot be read.
bool readImportFile(const std::string& path, std::string& bytes, std::string& error);

// "vestral: FILE: the error's words (error N)", as every run says it.
std::string storageFailure(const std::string& file, const RunTimeError& e);

// What storing one record came to.
struct ImportOutcome {
    enum class Kind { stored, updated, skipped };
    Kind kind = Kind::skipped;
    int reason = 0;  // a skip's: its place in ImportWords::reasons
};

inline ImportOutcome skippedFor(int reason) { return {ImportOutcome::Kind::skipped, reason}; }

struct ImportWords {
    std::string file;  // the file the records go to, as its name is said
    int records = 0;   // how many it holds
    const char* one = "record";
    const char* many = "records";
    // The summary's words for the skips of each reason, in the order it
    // lists them ("without a fax number"); a reason without words is
    // counted with the others, not named.
    std::vector<std::string> reasons;
    // A failure says how many records were stored before it.
    bool countStoredOnFailure = false;
};

struct ImportTally {
    std::size_t read = 0;
    int stored = 0, updated = 0;
    std::vector<int> skipped;  // by reason
};

class ImportSide;

// The file as the import sees it: its records as read, and read again
// when another program wrote it, each time handed to the side.
class ImportTable {
public:
    // Without an open file (a dry run where there is none yet) the side
    // keeps the blank records it began with.
    ImportTable(RecordFile& file, ImportSide& side, int records, bool dryRun);

    // Before each record. Another program may write the file while a long
    // input is read: its stamp is looked at every tenth of a second, not
    // for every record.
    void nextRecord();
    // Writes `record` as record n (from 1) when n holds what was read
    // there, and hands it to the side; a dry run only hands it on. False
    // when another program wrote the file meanwhile: the side has what it
    // holds now and is to decide again.
    bool write(int n, const std::string& record);

private:
    void load();
    std::size_t slot(int n) const { return static_cast<std::size_t>(n - 1); }

    RecordFile& file_;
    ImportSide& side_;
    int size_;
    bool dryRun_;
    bool lookedAgain_ = false;
    // The records as read or written: what a compare and write expects.
    std::vector<std::string> records_;
    std::chrono::steady_clock::time_point lastLook_{};
};

// What an import gives the run.
class ImportSide {
public:
    // Stores one record and says so in its line of the report (without the
    // line end); the run calls it in the storing pass only.
    using Store = std::function<ImportOutcome(ImportTable&, std::ostream& line)>;
    using Each = std::function<void(const Store&)>;

    virtual ~ImportSide() = default;
    virtual const ImportWords& words() const = 0;
    // Reads the input whole; false with what could not be read ("PATH",
    // or a file of a folder) and why.
    virtual bool load(const std::string& path, std::string& what, std::string& why) = 0;
    // Goes through the records of the input in order, each handed to
    // `each` as how it is stored; why the input cannot be read, or empty.
    virtual std::string records(const Each& each) = 0;
    // The file's records: all of them as read (48 bytes each), or record n
    // as written or as found.
    virtual void loaded(const std::string& all) = 0;
    virtual void noted(int n, const std::string& record) = 0;
    // The file is open; nothing is stored yet.
    virtual void opened() {}
    // After the summary: the run's error when the input is surely the
    // wrong file, or empty.
    virtual std::string refused(const ImportTally&, const std::string& /*path*/) const { return {}; }
};

// 0 when the input was read (records skipped or not); 1 when it could not
// be read (nothing is written then), the file could not be made or
// opened, a write failed or the side refused the input.
int runImportOf(ImportSide& side, const std::string& path, bool dryRun, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
