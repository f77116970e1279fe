// FAX options, the command.
#pragma once

#include <string>
#include <vector>

#include "fax/records/journal.hpp"
#include "fax/screen/inbox_page.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// What is left to do once the screen is closed and the settings saved:
// the faxes chosen on the outbox page, the journal's entries to send
// again, or the inbox's faxes to send on, on the line as saved.
struct OptionsOutcome {
    int status = 0;
    FaxSettings settings;
    std::vector<std::string> toSend;
    std::vector<Resend> resends;
    // The inbox's faxes to send on (F on its page).
    std::vector<InboxForward> forwards;
};

// The option screen on the real terminal; the exit status, and what to send.
OptionsOutcome optionsCommand();

}  // namespace vestral::fax
