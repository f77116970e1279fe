// One run of FAX: the command line understood, the settings read, the
// chosen fax line asked to do the work. Returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "fax/fax_settings.hpp"

namespace vestral::fax {

inline constexpr int kUsageStatus = 2;

int runFaxCommand(const std::vector<std::string>& words);

// Sends the outbox jobs named (directory names in the outbox) on the
// configured line, each removed from the outbox once the line has it.
int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames);

// A fax from the journal sent again: its kept documents to a number.
struct Resend {
    std::string kept;        // the kept set (the journal's kept column)
    std::string dialString;  // the same number, or one typed
    std::string when;        // the journal's time of the fax, for the message
};
int resendFromJournal(const FaxSettings& settings, const std::vector<Resend>& resends);

}  // namespace vestral::fax
