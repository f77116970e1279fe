// FAX receive-due (for cron or a timer): the faxes the line received on
// its own brought into the inbox, each once however often and however
// many run at once, then mailed; FAX inbox: the inbox for scripts.
#pragma once

#include <chrono>

namespace vestral::fax {

int receiveDue(std::chrono::seconds runPatience = std::chrono::minutes(10));
int inboxCommand();

}  // namespace vestral::fax
