// vCard 2.1, 3.0 and 4.0 files as desktop address books and phones write
// them, and the vCard 3.0 the phone book is exported as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

// The file's first line that is not blank opens a card.
bool looksLikeVCard(std::string_view text);

// Every top-level card in the file's order; a card without END:VCARD (a
// file cut short) is listed with its problem, never half read.
ContactFile readVCards(std::string_view text);
// The same, each contact handed to `sink` as its card ends; the error, or
// empty.
std::string readVCards(std::string_view text, const ContactSink& sink);

// One vCard 3.0 per entry (ORG, FN and TEL;TYPE=WORK,FAX), CR LF line ends.
std::string writeVCards(const std::vector<FaxEntry>& entries);

}  // namespace vestral::exchange
