// Text at the edge of the phone book: files from other programs arrive in
// UTF-8, UTF-16 or Windows-1252; the book holds code page 437 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::exchange {

// A byte-order mark dropped, UTF-16 (with a mark, or without one as
// Apple's export writes it) turned into UTF-8; other bytes unchanged.
std::string withoutByteOrderMark(std::string_view bytes);

// UTF-16 without a byte-order mark, told by where its zero bytes stand;
// none for any other text, and for a binary file.
enum class Utf16Order { littleEndian, bigEndian };
std::optional<Utf16Order> utf16Order(std::string_view bytes);

// `bytes` in the named charset (as a vCard 2.1 CHARSET= names it:
// Shift_JIS, GB2312, KOI8-R, Windows-1251, ...) as UTF-8, through iconv;
// a byte the charset lacks becomes U+FFFD. None when iconv does not know
// the charset.
std::optional<std::string> charsetToUtf8(std::string_view bytes, const std::string& charset);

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

// The nearest ASCII for a character the code page lacks; "?" when there
// is none.
std::string plainFor(char32_t cp);
std::vector<char32_t> codePoints(std::string_view utf8);
bool isMark(char32_t cp);

// Code page 437 bytes, as the book stores them, to UTF-8.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace vestral::exchange
