// The option screen's inbox page: the received faxes newest first, seven a
// page with what became of each under it. V shows the fax (as FAX VIEW
// does), D marks it done, F sends it on as a fax to a number or a phone
// book entry (once the screen is closed), M mails it now.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/records/inbox.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

inline constexpr const char* kInboxHeading = "No. Received         From                            Pages  State";

// The columns of kInboxHeading after the row's number, and the note under it.
std::string inboxRow(const InboxEntry& entry);
std::string inboxNote(const InboxEntry& entry);

// Page `page` (from 0) of the entries newest first, and how many pages.
std::vector<InboxEntry> inboxPage(const std::vector<InboxEntry>& oldestFirst, int page);
int inboxPages(std::size_t entries);

// A fax to send on, chosen with F.
struct InboxForward {
    std::string file;
    std::string dialString;
    std::string about;  // "fax 12 from ACME FAX"
};

// What the page does beyond its own files: show a fax on the terminal (the
// screen is given back to it meanwhile), and the faxes to send on.
struct InboxHooks {
    std::function<void(const std::string& path)> view;
    std::vector<InboxForward>* forwards = nullptr;
};
void setInboxHooks(InboxHooks hooks);

// True when a fax was chosen to be sent on (in the hooks' forwards).
bool runInboxPage(Console& console, const FaxSettings& settings);

}  // namespace vestral::fax
