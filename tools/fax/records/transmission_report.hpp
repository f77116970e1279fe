// The transmission report of a send, as fax machines print one: a page with
// the time, the number, the name, the answering station, the pages, the
// time on the line, the line, the result and its reason, the job, and the
// first page reduced. Written as PostScript and made a PDF by Ghostscript,
// kept in stateDirectory()/reports beside the journal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fax/records/journal.hpp"

namespace vestral::fax {

std::filesystem::path reportsDirectory();

// The first page, reduced to about an eighth, in grey.
struct ReducedPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;  // 0 black, 255 white
};

// Page 1 of the fax page file `tiff` reduced; nothing (and why) when it
// cannot be read.
std::optional<ReducedPage> reducePage(const std::string& tiff, std::string& error);
// Kept beside a report for the one made when the server tells the end.
bool saveReducedPage(const ReducedPage& page, const std::filesystem::path& path, std::string& error);
std::optional<ReducedPage> loadReducedPage(const std::filesystem::path& path);

// The report's lines of text, label and value ("Number dialled:  5550102").
std::vector<std::string> reportLines(const JournalEntry& entry);

// The report as PostScript (`page` may be null: "not kept" in its place).
std::string reportPostScript(const JournalEntry& entry, const ReducedPage* page);

// A name for a new report in `dir` ("20261224-145210-4711-1.pdf"), not
// taken yet.
std::string newReportName(const std::filesystem::path& dir, std::time_t when);

// Writes the report of `entry` to `pdf` (made exclusively); false and why.
bool writeReport(const JournalEntry& entry, const ReducedPage* page, const std::filesystem::path& pdf,
                 std::string& error);

// The report of a journal line: its own, else one made now under a name
// of the line's own (`madeNow`), its first page where that was kept.
// Empty, and why, when it cannot be made.
std::filesystem::path reportFile(const JournalEntry& entry, bool& madeNow, std::string& error);

// Makes the report for an entry about to go into the journal and sets its
// report column; says why when it cannot (the send itself is not
// affected). `keepPage`: the first page is kept too, for a later report.
// `dir` is where the reports are kept (reportsDirectory()).
void reportForEntry(JournalEntry& entry, const ReducedPage* page, bool keepPage = false,
                    const std::filesystem::path& dir = reportsDirectory());

}  // namespace vestral::fax
