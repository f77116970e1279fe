// The pages FAX options opens from its main page, each a loop of its own
// with a key table: the outbox (O), the received faxes (R), the jobs (S).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

// True when faxes were chosen to be sent (their job names in `toSend`).
bool runOutboxPage(Console& console, const FaxSettings& settings, FaxLine& line, std::vector<std::string>& toSend);

// What R would store next, oldest first.
void runReceivedPage(Console& console, FaxLine& line);

// The journal, newest first; S sends the chosen fax again, T to a number
// typed: true (the resend in `resends`) when one was chosen.
bool runJournalPage(Console& console, const FaxSettings& settings, std::vector<Resend>& resends);

// `text` in a column of `width`, a blank at least after it: one longer
// than the column pushes the rest along rather than run into it.
std::string cell(const std::string& text, std::size_t width);

// The stations kept for the numbers faxed (W): corrected, cleared, and
// the check and confirm-new settings changed in `settings`.
void runStationsPage(Console& console, FaxSettings& settings);

// This user's jobs on the line; C cancels the chosen one. False (with a
// message on the page below) when the line keeps no jobs.
bool runJobsPage(Console& console, FaxLine& line, const std::string& accessCode);

}  // namespace vestral::fax
