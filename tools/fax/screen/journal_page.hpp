// What the option screen's journal page shows: a row a fax, newest first,
// and the whole entry under Enter.
#pragma once

#include <string>
#include <vector>

#include "fax/records/journal.hpp"

namespace vestral::fax {

// Rows a page (every other screen row, as on the other pages).
inline constexpr int kJournalRows = 8;

inline constexpr const char* kJournalHeading = "No. Time             Dir  To or from                    Pages  Result";

// Time, direction, name or number, pages sent of announced, result: the
// columns of kJournalHeading after the row's number.
std::string journalRow(const JournalEntry& entry);

// The whole entry, a labelled line each; `keptThere` whether its
// documents are still kept for a resend, `reportThere` whether its
// transmission report is.
std::vector<std::string> journalDetails(const JournalEntry& entry, bool keptThere, bool reportThere = false);

// Page `page` (from 0) of the entries newest first.
std::vector<JournalEntry> journalPage(const std::vector<JournalEntry>& oldestFirst, int page);
int journalPages(std::size_t entries);

}  // namespace vestral::fax
