// Address books that are neither vCard nor CSV: LDIF (Thunderbird's and
// LDAP directories' export), abook's own file and the dialling directory
// that efax's fax script reads names from.
#pragma once

#include <string>
#include <string_view>

#include "exchange/contact.hpp"

namespace vestral::exchange {

// LDIF (RFC 2849): the first line that is not blank or a comment is
// "version:" or "dn:".
bool looksLikeLdif(std::string_view text);
// One contact per entry ("entry 3"): o, else cn or displayName, else
// givenName and sn; facsimileTelephoneNumber. Base64 values ("attr::"),
// folded lines and comments are read; deleting changes are passed over.
ContactFile readLdif(std::string_view text);
// The same, each contact handed to `sink` as its entry ends; the error, or
// empty.
std::string readLdif(std::string_view text, const ContactSink& sink);

// abook's addressbook file: a [format] section naming abook, then one
// [n] section per contact with name= and fax=.
bool looksLikeAbook(std::string_view text);
ContactFile readAbook(std::string_view text);
std::string readAbook(std::string_view text, const ContactSink& sink);

// efax's fax script finds "fax send NAME" in ~/.faxdir, on lines
// "fax(NAME): NUMBER"; every other line is ignored there and here.
bool looksLikeFaxDirectory(std::string_view text);
// The first line of a name is the one the script dials; a later line
// with the same name is listed as not used.
ContactFile readFaxDirectory(std::string_view text);
std::string readFaxDirectory(std::string_view text, const ContactSink& sink);

// A fax number in mail addresses: an address of a mail-to-fax gateway
// names the number before its "@" (2125550100@fax.example,
// +44207946@efax.example). The first such of a list (',' apart); empty
// when there is none.
std::string faxFromAddresses(std::string_view addresses);

// mutt's alias file: "alias NICK Name <address>" lines (abook --convert
// writes them too). A contact a line, its fax number from a gateway's
// address.
bool looksLikeMuttAliases(std::string_view text);
std::string readMuttAliases(std::string_view text, const ContactSink& sink);

// pine's address book: "nick<TAB>Full Name<TAB>address<TAB>fcc<TAB>comment",
// a list of addresses in parentheses, long lines continued by a line
// beginning with blanks.
bool looksLikePineAddressBook(std::string_view text);
std::string readPineAddressBook(std::string_view text, const ContactSink& sink);

}  // namespace vestral::exchange
