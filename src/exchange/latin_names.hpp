// Names the code page cannot show (Cyrillic, Greek, CJK) in Latin letters,
// through ICU's transliterator, and header names compared as people read
// them (case and accents aside).
#pragma once

#include <string>
#include <string_view>

#include "exchange/contact.hpp"

namespace vestral::exchange {

// Every character has a place in code page 437 or a plain letter for it.
bool showsInCodePage(std::string_view utf8);

// The runs of characters the code page lacks written in Latin letters
// (ICU's Any-Latin, then Latin-ASCII); the rest as it stands.
std::string latinText(std::string_view utf8);

// The name the book stores for a contact: its name when the code page
// shows it, else another name of the contact that it shows (a Latin
// ORG, SORT-STRING), else the phonetic name or the name in Latin letters.
std::string nameForBook(const Contact& contact);

// Lower case, accents and other marks removed, blanks tidied: "Fax
// geschäftlich" and "FAX GESCHAFTLICH" are the same header.
std::string foldedForMatching(std::string_view utf8);

}  // namespace vestral::exchange
