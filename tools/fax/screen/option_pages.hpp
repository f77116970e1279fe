// The pages FAX options opens from its main page, each a loop of its own
// with a key table: the outbox (O), the received faxes (R), the jobs (S).
#pragma once

#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/lines/fax_line.hpp"

namespace vestral::fax {

// True when faxes were chosen to be sent (their job names in `toSend`).
bool runOutboxPage(Console& console, const FaxSettings& settings, FaxLine& line, std::vector<std::string>& toSend);

// What R would store next, oldest first.
void runReceivedPage(Console& console, FaxLine& line);

// This user's jobs on the line; C cancels the chosen one. False (with a
// message on the page below) when the line keeps no jobs.
bool runJobsPage(Console& console, FaxLine& line);

}  // namespace vestral::fax
