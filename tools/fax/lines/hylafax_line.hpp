// A HylaFAX server as the fax line: sendfax submits a fax, faxstat follows
// the job and lists the received faxes, libcurl fetches them.
#pragma once

#include <memory>

#include "fax/lines/fax_line.hpp"
#include "fax/lines/faxstat_output.hpp"
#include "fax/lines/hylafax_server.hpp"
#include "fax/lines/hylafax_settings.hpp"

namespace vestral::fax {

std::unique_ptr<FaxLine> makeHylafaxLine(const FaxSettings& settings);

}  // namespace vestral::fax
