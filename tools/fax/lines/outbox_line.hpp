// No fax line: sends wait in the outbox until one is chosen.
#pragma once

#include <memory>

#include "fax/lines/fax_line.hpp"

namespace vestral::fax {

std::unique_ptr<FaxLine> makeOutboxLine(const FaxSettings& settings);

}  // namespace vestral::fax
