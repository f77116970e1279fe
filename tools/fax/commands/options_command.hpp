// FAX options, the command.
#pragma once

namespace vestral::fax {

// The option screen on the real terminal; the exit status.
int optionsCommand();

}  // namespace vestral::fax
