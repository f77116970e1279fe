// The send of a fax to its recipients on a line, whoever asks for it (FAX
// send, the outbox, a resend from the journal, a fax sent on from the
// inbox, a mail): the documents converted once, a cover page for each
// recipient when asked for, each send noted in the journal, the jobs left
// on a server noted to be told how they end.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fax/lines/fax_line.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

struct Recipient {
    std::string number;  // cleaned
    std::string dialString;
    std::string name;  // the phone book's, where it has the number
    std::string own;   // its own number, without the outside line
    std::string label() const;
};

// The recipient of a cleaned number, named from the phone book in the
// current directory as it is now.
Recipient recipientFor(const std::string& number, const std::string& dialString, const std::string& accessCode);

struct SendPlan {
    std::optional<std::time_t> at;  // on the line's own schedule, or the outbox's
    // The cover page's line of text where the send brings one (a mail's
    // body): fax.conf's cover is then followed without a question.
    std::optional<std::string> coverText;
    // The documents kept for a resend of this fax (a resend's, an outbox
    // job's); with `keep`, kept now when there are none yet.
    std::string kept;
    bool keep = false;
    // The outbox job it came from (its try noted there, its kept
    // documents named), and that job's claim: the call noted in it as it
    // begins.
    std::string outboxJob;
    JobClaim* claim = nullptr;
};

struct SendOutcome {
    int status = 0;        // the exit status
    bool dialled = false;  // on a line, not queued in the outbox as it is
};

// Every fax FAX sends goes through here. On a line that does not dial, each recipient's fax is
// queued in the outbox as it is. On one that dials: the cover page and
// the documents kept as the plan says, the documents converted once, and
// to each recipient its own call or job (the station guarded), its line
// in the journal and its transmission report, and the words of how it
// ended; a fax the line did not send stays in the outbox.
SendOutcome sendFax(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
                    const std::vector<Recipient>& recipients, const SendPlan& plan);

}  // namespace vestral::fax
