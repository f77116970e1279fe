// Received faxes delivered by mail: each new fax of the inbox mailed once
// as a PDF to the addresses mail.to gives it, and a fax still new after
// inbox.remind minutes mailed once more to the reminder addresses. A fax
// whose mail sendmail did not take stays unmailed (the reason noted) and
// is tried again by the next run.
#pragma once

#include <string>
#include <vector>

#include "fax/records/inbox.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// "Fax from ACME FAX, +1 555 123 4567: 2 pages".
std::string faxMailSubject(const InboxEntry& entry, bool reminder);

// Mails the fax to `to` and notes it in the inbox; false with the reason
// (noted in the entry too).
bool mailFax(const FaxSettings& settings, Inbox& inbox, const InboxEntry& entry, const std::vector<std::string>& to,
             bool reminder, std::string& error);

struct Delivered {
    int mailed = 0;
    int failed = 0;
    int reminded = 0;
    bool settingsBad = false;
};

// The mail of every fax that is due one, each said.
Delivered deliverInbox(const FaxSettings& settings, Inbox& inbox);

}  // namespace vestral::fax
