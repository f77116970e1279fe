// One run of FAX: the command line understood, the settings read, the
// chosen fax line asked to do the work. Returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "fax/commands/outbox_sends.hpp"
#include "fax/commands/request.hpp"
#include "fax/records/journal.hpp"
#include "fax/screen/inbox_page.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

int runFaxCommand(const std::vector<std::string>& words);

// Faxes from the journal sent again: their kept documents to a number.
int resendFromJournal(const FaxSettings& settings, const std::vector<Resend>& resends);

// Faxes of the inbox sent on: each its TIFF to a number.
int forwardFromInbox(const FaxSettings& settings, const std::vector<InboxForward>& forwards);

}  // namespace vestral::fax
