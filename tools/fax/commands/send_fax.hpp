// A send to its recipients on a line: the documents converted once, a
// cover page for each recipient when asked for, each send noted in the
// journal, the jobs left on a server noted to be told how they end.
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
// current directory (read once a run; forgetPhoneNames starts a run).
Recipient recipientFor(const std::string& number, const std::string& dialString, const std::string& accessCode);
void forgetPhoneNames();

struct CoverChoice {
    bool wanted = false;
    std::string text;
};

// fax.conf's cover: never, always, or ask (C at the send); the line of text
// for it typed at the terminal.
CoverChoice chooseCover(const FaxSettings& settings);

struct SendPlan {
    CoverChoice cover;
    std::optional<std::time_t> at;  // on the line's own schedule, or the outbox's
    std::string kept;               // the documents kept for a resend
    // Where a fax a line did not send is kept; with `outboxJob`, the job of
    // the outbox it came from (whose try is then noted there).
    std::filesystem::path outbox;
    const std::string* outboxJob = nullptr;
    // That job's claim: the call noted in it as it begins.
    JobClaim* claim = nullptr;
};

// Converts once (for a line that dials) and sends to each recipient, each
// its own call, job or outbox entry with its own line in the journal; the
// exit status.
int sendToRecipients(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
                     const std::vector<Recipient>& recipients, const SendPlan& plan);

// The sent documents kept for a resend; said when they cannot be.
std::string keepForResend(const FaxSettings& settings, const std::vector<std::string>& documents);

}  // namespace vestral::fax
