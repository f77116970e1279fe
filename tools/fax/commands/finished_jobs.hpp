// Jobs that ended while no FAX followed them: each job FAX left on a line
// that keeps jobs is noted (stateDirectory()/pending-jobs.tsv, one file for
// every line, in the journal's format; an older FAX's hylafax-jobs.tsv is
// taken in), and the next FAX run asks the server's queues for it and tells
// how it ended ("job 12 to Branch North: sent 3 pages at 14:52") once,
// noting the end in the journal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fax/lines/fax_line.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

std::filesystem::path pendingJobsPath();

// Notes a job left on the server, as the journal entry of its submission.
bool addPendingJob(const std::filesystem::path& file, const JournalEntry& entry, std::string& error);

struct FinishedJob {
    JournalEntry entry;   // the end, for the journal
    std::string message;  // what the user is told
};

// Of the jobs noted for `line` ("hylafax HOST:PORT"), the ones that the
// server lists as done or failed, or no longer lists at all, with the end
// entry for each; `still` keeps the rest (and those of other servers).
std::vector<FinishedJob> finishedJobs(const std::vector<JournalEntry>& pending, const std::string& line,
                                      const std::vector<JobEnd>& listing, std::time_t now,
                                      std::vector<JournalEntry>& still);

// Asks the line about the noted jobs, tells and notes those that ended,
// and forgets them. Nothing is said when none ended or the line cannot be
// asked (they are asked about again next time).
void tellFinishedJobs(FaxLine& line);
// The same, the file and the line's listing given (for tests).
std::vector<std::string> tellFinishedJobs(const std::filesystem::path& file, const std::filesystem::path& journal,
                                          const std::string& line, const std::vector<JobEnd>& listing);

}  // namespace vestral::fax
