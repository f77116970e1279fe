// FAX options: the fax line and its settings on one framed 80x25 screen,
// edited in place like the phone book's setup screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "fax/fax_command.hpp"
#include "fax/fax_settings.hpp"
#include "fax/journal.hpp"
#include "fax/spool_backend.hpp"

namespace vestral::fax {

enum class OptionsChoice { Save, Discard };

// A received fax R would store (the option screen's R page).
struct WaitingFax {
    std::string received;  // ISO 8601 to the minute
    std::string pages;
    std::string sender;
    std::string file;  // its name on the line
};

// One of the user's jobs on the HylaFAX server (the J page).
struct ServerJob {
    std::string id;
    std::string number;
    std::string state;
    std::string pages;  // sent/total
    std::string tries;  // done/most
};

// Where the pages get what they list; the real fax line unless a test
// gives its own.
struct OptionsSources {
    std::function<std::optional<std::vector<WaitingFax>>(const FaxSettings&, std::string& error)> waiting;
    std::function<std::optional<std::vector<ServerJob>>(const FaxSettings&, std::string& error)> jobs;
    std::function<std::string(const FaxSettings&, const std::string& id)> cancel;
    std::function<bool(std::vector<JournalEntry>&, std::string& error)> journal;
};
OptionsSources realSources();

// Edits `settings` until Q (save) or Esc (leave them as they were).
// `notice` is shown on the prompt line at the start (problems in the file).
// R lists the received faxes that wait to be stored, J this user's jobs on
// the HylaFAX server (C cancels one). O opens the outbox page, where a queued fax is deleted, copied to
// a further number, or chosen to be sent (one, or all) on the configured
// line: the screen then returns Save with the chosen jobs' names in
// `outboxToSend`, sent once it is closed. L opens the journal, where a
// sent fax is chosen to be sent again (`resends`), the same way.
OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend = nullptr,
                               const OptionsSources* sources = nullptr, std::vector<Resend>* resends = nullptr);

// FAX options on the real terminal; the exit status.
int optionsCommand();

}  // namespace vestral::fax
