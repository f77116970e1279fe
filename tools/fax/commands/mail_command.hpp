// FAX mail: one mail on standard input (mutt's pipe-message, a mail
// server's alias or .forward) made into a fax. Only a sender mail.senders
// allows may fax; the recipient comes from the subject or from the local
// part of the address the mail was sent to (5551234@fax, acme.fax@fax);
// the PDF, TIFF, PNG, JPEG and text attachments are the documents, the
// body the cover page's text where a cover page is on. The sender is
// answered by mail with the result, or with why nothing was dialled.
#pragma once

#include <string>
#include <vector>

#include "fax/mail/mail_in.hpp"

namespace vestral::fax {

// Who sent the mail, when the sender may fax; otherwise empty and `why`.
// Every From address and the envelope's sender (the mail server's SENDER,
// else Return-Path) must be allowed; a mail with more than one From, or
// none, is refused.
std::string trustedSender(const IncomingMail& mail, const std::string& allowed, const std::string& envelope,
                          std::string& why);

// The dial string the mail asks for: the subject when it is a number or a
// phone book name, else the local part of an address it was sent to
// (`recipients`, the mail server's first); empty when none is.
struct MailRecipient {
    std::string dialString;
    std::string from;  // "the subject", "the address 5551234@fax"
};
MailRecipient mailRecipient(const IncomingMail& mail, const std::vector<std::string>& recipients,
                            const std::string& accessCode);

int mailCommand();

}  // namespace vestral::fax
