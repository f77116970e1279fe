// The numbers on the option screen's pages: shown with the phone book's
// name for them, read afresh when the book was changed beside, and typed
// on the message row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/console.hpp"

namespace vestral::fax {

// The phone book's name for the number, empty when it has none; its
// numbers dialled with `accessCode` for a "+".
std::string bookNameFor(const std::string& number, const std::string& accessCode);

// The number with that name in front ("ACME FAX, 95551234567", the
// number alone without one) in at most `width` columns: the name shortened, never the
// number (the number alone when even a letter of the name does not fit).
std::string numberWithNameWithin(const std::string& number, const std::string& accessCode, std::size_t width);

// The message `before` + the number named + `after`, the name shortened
// (never the number) so that the message row holds it all: a question's
// key at its end is never cut off.
std::string messageNaming(const std::string& before, const std::string& number, const std::string& accessCode,
                          const std::string& after);

// A number typed on the message row after `prompt`; nothing when it is
// left empty. One that cannot be dialled is said and asked for again.
std::optional<std::string> askDialableNumber(Console& console, const std::string& prompt,
                                             const std::string& accessCode);

}  // namespace vestral::fax
