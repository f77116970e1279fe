// A mail that is to become a fax, as GMime reads it (RFC 5322 and MIME,
// every transfer encoding and charset the library knows): who sent it, to
// whom, its subject, its plain-text body and its attachments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vestral::fax {

struct MailPart {
    std::string type;      // "application/pdf", lower case
    std::string filename;  // as the mail names it (never used as a path)
    std::string bytes;     // decoded
};

struct IncomingMail {
    bool parsed = false;
    std::vector<std::string> from;  // every address of From
    std::string sender;             // Sender, where there is one
    std::string returnPath;         // Return-Path, as the delivering server put it
    bool nullReturnPath = false;    // Return-Path: <>, a bounce
    std::vector<std::string> to;    // To, Cc and Delivered-To addresses
    std::string subject;            // decoded, UTF-8
    std::string messageId;
    // Auto-Submitted other than "no", or Precedence bulk, junk or list: a
    // robot's mail, which is never answered.
    bool automatic = false;
    std::string body;             // the first inline text/plain part, UTF-8
    std::vector<MailPart> parts;  // every other leaf part
};

inline constexpr std::size_t kLongestMail = 64 * 1024 * 1024;

IncomingMail parseMail(const std::string& bytes);

}  // namespace vestral::fax
