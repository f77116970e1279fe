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

enum class VCardVersion { v3, v4 };

// An entry as a card: its UID, ORG and FN, and the fax number as TEL with
// the one type both abook and khard read as fax (abook files any number
// whose types say WORK as a work phone); an extension ("5551234,12" in the
// book) as " x12" in 3.0's text and as ";ext=12" in 4.0's tel: URI. CR LF
// line ends.
std::string writeVCard(const FaxEntry& entry, std::string_view uid, VCardVersion version = VCardVersion::v3);

// The number and the extension of a stored entry: "5551234,12" is 5551234
// dialled, a pause, and 12.
struct ExportedNumber {
    std::string areaCode, phone, extension;  // UTF-8, no fill
};
ExportedNumber exportedNumber(const FaxEntry& entry);
// "212 5551234", with " x12" for an extension.
std::string numberText(const ExportedNumber& number);

// The card's text with the entry's fax number (none: its fax number
// removed) and, with `setName`, the entry's name as its ORG (FN when it
// has none); every other line as it was, so that what a server keeps of a
// contact (mail, addresses, photos) stays.
std::string updatedCard(std::string_view card, const FaxEntry& entry, bool setName);

// Each entry's card, each with its UID (uids[i] is entries[i]'s).
std::string writeVCards(const std::vector<FaxEntry>& entries, const std::vector<std::string>& uids,
                        VCardVersion version = VCardVersion::v3);

}  // namespace vestral::exchange
