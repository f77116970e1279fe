// How a send ended, in FAX's words: one place for every line's result.
#pragma once

#include <string>
#include <vector>

#include "fax/lines/fax_line.hpp"

namespace vestral::fax {

std::vector<std::string> sendWords(const SendResult& result);

// FAX's exit status for the result: 0 when the fax went out or is in the
// hands of a server or the outbox.
int sendStatus(const SendResult& result);

}  // namespace vestral::fax
