// FAX options: the fax line and its settings on one framed 80x25 screen,
// edited in place like the phone book's setup screen.
#pragma once

#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/fax_settings.hpp"
#include "fax/spool_backend.hpp"

namespace vestral::fax {

enum class OptionsChoice { Save, Discard };

// Edits `settings` until Q (save) or Esc (leave them as they were).
// `notice` is shown on the prompt line at the start (problems in the file).
// O opens the outbox page, where a queued fax is deleted, or chosen to be
// sent (one, or all) on the configured line: the screen then returns Save
// with the chosen jobs' names in `outboxToSend`, sent once it is closed.
OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend = nullptr);

// FAX options on the real terminal; the exit status.
int optionsCommand();

}  // namespace vestral::fax
