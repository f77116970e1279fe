// The faxes a line has received on its own, for the inbox (FAX
// receive-due): HylaFAX's received queue, and the faxes efax's answer mode
// (`fax answer`, kept running by init or a service) stored in its spool.
// Only whole faxes are listed: one still coming in waits for the next run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fax/lines/fax_line.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// The received faxes on the configured line, oldest first; nothing (and
// `error`) when the line cannot be asked, or receives nothing (the outbox).
std::optional<std::vector<AnsweredFax>> answeredFaxes(const FaxSettings& settings, std::string& error);

// The efax answer spool's faxes: those a log of the answering efax names
// as ended, and those no log names whose pages have not changed for
// `settled` (a spool whose logs were cleared).
std::vector<AnsweredFax> efaxAnswered(const std::string& spool, const std::string& logDir,
                                      std::chrono::seconds settled = std::chrono::minutes(10));

// The fax as one TIFF in the new file `target`. A last page that cannot be
// read (a call cut off while it came) is left out rather than failing the
// fax on every run: `leftOut` then says so ("page 3 came broken and was
// left out").
bool fetchAnswered(const FaxSettings& settings, const AnsweredFax& fax, const std::string& target, std::string& error,
                   std::string* leftOut = nullptr);

}  // namespace vestral::fax
