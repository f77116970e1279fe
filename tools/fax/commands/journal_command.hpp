// FAX journal (the listing, --verify, --export) and FAX report.
#pragma once

#include <filesystem>

#include "fax/commands/request.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

int journalCommand(const Request& request);
int reportCommand(const Request& request);

// Writes into `dir` (new or empty) what an auditor asks for: journal.csv
// with the lines `filter` keeps, their reports (reports/), their kept
// documents (documents/SET/) and manifest.sha256 over all of them. False
// and why (said) when it cannot.
bool exportJournal(const std::filesystem::path& journal, const std::filesystem::path& dir, const JournalFilter& filter);

// A CSV field: quoted when it holds a comma, a quote or a line end; one a
// spreadsheet would run as a formula (= + - @ first) starts with '.
std::string csvField(const std::string& text);

}  // namespace vestral::fax
