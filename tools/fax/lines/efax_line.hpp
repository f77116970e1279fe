// One local modem as the fax line, driven by the efax package's `fax`
// script.
#pragma once

#include <memory>

#include "fax/lines/efax_script.hpp"
#include "fax/lines/efax_settings.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

std::unique_ptr<FaxLine> makeEfaxLine(const FaxSettings& settings);

}  // namespace vestral::fax
