// The mail settings read: addresses, the rules that choose who a received
// fax is mailed to, the senders who may fax by mail. Pure; every address
// is checked here so that a header built from one cannot carry anything
// but the address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

// A plain address (local@domain) of the characters RFC 5322 allows in a
// dot-atom, at most 254 bytes; no display name, no quotes, no comments.
bool plainAddress(std::string_view text);

// Addresses separated by commas or blanks; false (the word in `problem`)
// when one is not a plain address.
bool parseAddresses(std::string_view text, std::vector<std::string>& addresses, std::string& problem);

// mail.to: "a@x, b@y; ACME FAX = c@z; 5551234567 = d@z". A rule with a
// number (seven digits at the least) matches a calling station whose
// number ends in it or is its end; any other matches the phone book name,
// case and blanks aside.
struct MailRule {
    std::string who;  // empty: every fax no other rule takes
    std::vector<std::string> addresses;
};
bool parseMailRules(std::string_view text, std::vector<MailRule>& rules, std::string& problem);

// The addresses for a fax from `station` named `name` in the phone book:
// the first rule that matches, else the rules without a "who".
std::vector<std::string> mailAddressesFor(const std::vector<MailRule>& rules, const std::string& station,
                                          const std::string& name);

// mail.senders: addresses and domains ("boss@example.org example.com");
// a domain allows its own addresses, not its subdomains'.
bool senderAllowed(std::string_view allowed, std::string_view address);
std::string sendersProblem(std::string_view text);

// Why `text` cannot be mail.to (or inbox.remind-to: addresses alone); empty when it can.
std::string mailToProblem(const std::string& text);
std::string addressesProblem(const std::string& text);

}  // namespace vestral::fax
