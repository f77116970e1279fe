// The faxes a line has received on its own, for the inbox (FAX
// receive-due): HylaFAX's received queue, and the faxes efax's answer mode
// (`fax answer`, kept running by init or a service) stored in its spool.
// Only whole faxes are listed: one still coming in waits for the next run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

struct AnsweredFax {
    std::string source;    // the line, as the inbox names it
    std::string remote;    // the fax's name on the line
    std::string received;  // ISO 8601 to the minute
    int pages = 0;
    std::string station;             // the calling station's identity as it gave it
    std::string cutShort;            // why the line says the whole fax did not come
    std::vector<std::string> files;  // efax: its page files
};

// The received faxes on the configured line, oldest first; nothing (and
// `error`) when the line cannot be asked, or receives nothing (the outbox).
std::optional<std::vector<AnsweredFax>> answeredFaxes(const FaxSettings& settings, std::string& error);

// The efax answer spool's faxes: those a log of the answering efax names
// as ended, and those no log names whose pages have not changed for
// `settled` (a spool whose logs were cleared).
std::vector<AnsweredFax> efaxAnswered(const std::string& spool, const std::string& logDir,
                                      std::chrono::seconds settled = std::chrono::minutes(10));

// The fax as one TIFF in the new file `target`.
bool fetchAnswered(const FaxSettings& settings, const AnsweredFax& fax, const std::string& target, std::string& error);

}  // namespace vestral::fax
