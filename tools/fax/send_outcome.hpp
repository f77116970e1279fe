// What a line made of one send, for the journal and the caller's words,
// and what the caller asks of the send beyond the pages and the number.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "fax/journal.hpp"

namespace vestral::fax {

struct SendOutcome {
    std::string result = kResultFailed;  // one of the journal's results
    std::string reason;                  // why not, in the line's words
    int pages = 0;                       // pages that went through
    std::string job;                     // the server's job number
    // The reasons of the tries that failed while the job was followed.
    std::vector<std::string> failedTries;
};

struct SendOptions {
    // How the recipient is named in messages ("Branch North, 5550102").
    std::string label;
    // When the server is to send it (HylaFAX's own schedule); now when empty.
    std::optional<std::time_t> at;
};

}  // namespace vestral::fax
