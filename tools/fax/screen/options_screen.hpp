// FAX options: the fax line and its settings on one framed 80x25 screen,
// edited in place like the phone book's setup screen, with pages for the
// outbox, the received faxes and the jobs on the line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/records/journal.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

enum class OptionsChoice { Save, Discard };

// The line a page speaks to, made from the settings as they stand on the
// screen; makeFaxLine unless a test gives its own.
using LineMaker = std::function<std::unique_ptr<FaxLine>(const FaxSettings&)>;

// Edits `settings` until Q (save) or Esc (leave them as they were).
// `notice` is shown on the prompt line at the start (problems in the file).
// R lists the received faxes that wait to be stored, S this user's jobs on
// the line (C cancels one). O opens the outbox page, where a queued fax is
// deleted, or chosen to be sent (one, or all) on the configured line: the
// screen then returns Save with the chosen jobs' names in `outboxToSend`,
// sent once it is closed; C there copies a queued fax to a further number.
// L opens the journal, where a sent fax is chosen to be sent again
// (`resends`), the same way. M and N step the resolution and cover page.
OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend = nullptr,
                               const LineMaker* makeLine = nullptr, std::vector<Resend>* resends = nullptr);

}  // namespace vestral::fax
