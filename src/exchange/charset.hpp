// Text at the edge of the phone book: files from other programs arrive in
// UTF-8, UTF-16 or Windows-1252; the book holds code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

namespace vestral::exchange {

// A byte-order mark dropped, UTF-16 (which always has one) turned into
// UTF-8; other bytes unchanged.
std::string withoutByteOrderMark(std::string_view bytes);

// UTF-8 as it stands; anything else is read as Windows-1252, the other
// encoding spreadsheets and old address books write.
std::string textAsUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view text);
std::string windows1252ToUtf8(std::string_view bytes);

// UTF-8 to code page 437: characters the code page lacks become their
// plain letter ("Ł" to "L", "ő" to "o"), typographic quotes and dashes
// their ASCII forms, anything else "?". Line ends, tabs and other control
// characters become blanks.
std::string utf8ToCp437(std::string_view utf8);

// Code page 437 bytes, as the book stores them, to UTF-8.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace vestral::exchange
