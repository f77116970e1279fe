// Mail that FAX sends: one message built with GMime (its headers encoded
// by the library, never by hand) and handed to the system's mail through
// the standard interface, `sendmail -t -oi`: the recipients come from the
// message's own headers, so nothing of a fax's data is ever an argument.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vestral::fax {

struct Attachment {
    std::string path;      // the file to attach
    std::string type;      // "application/pdf"
    std::string filename;  // as the mail names it
};

struct OutgoingMail {
    std::string from;  // a plain address, or empty (sendmail's own)
    std::string fromName;
    std::vector<std::string> to;  // plain addresses (checked by the caller)
    std::string subject;          // UTF-8; control characters are dropped
    std::string text;             // the body, UTF-8
    std::vector<Attachment> attachments;
    std::string inReplyTo;  // the Message-Id answered, when a reply
    bool reply = false;     // Auto-Submitted: auto-replied, not auto-generated
};

// The message as sendmail reads it; empty (and `error`) when an
// attachment cannot be read or an address is not a plain one.
std::string composeMail(const OutgoingMail& mail, std::string& error);

// The sendmail that takes it: the first "sendmail" on PATH, else
// /usr/sbin/sendmail or /usr/lib/sendmail; empty when there is none.
std::string sendmailProgram();

// Hands `message` to `sendmail -t -oi`; false with what it said when it
// did not take it (a non-zero exit, a run longer than `limit`).
bool handOver(const std::string& message, std::string& error, std::chrono::seconds limit = std::chrono::minutes(5));

}  // namespace vestral::fax
