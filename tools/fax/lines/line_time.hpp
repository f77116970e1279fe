// How long a fax takes on the line, said before dialling: the pages'
// encoded size at the line's speed, with the call's set-up and each page's
// end; a range when the speed is not known.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fax/documents/conversion.hpp"

namespace vestral::fax {

// The slowest and fastest speed the line may run at, in bit/s: one speed
// when it is known.
struct LineSpeed {
    int low = 9600;
    int high = 14400;
    // The share of the pages' encoded size that goes at the fast end, in
    // percent: a server that encodes them again in two dimensions (MR,
    // MMR) for a receiver that takes it sends less than the pages' 1-D.
    int fastShare = 100;
    // Dialling, the answer and the first training: what a call costs
    // before its first page.
    int callSeconds = 12;
};

// What a HylaFAX server sends of the pages' 1-D size to a receiver that
// takes two-dimensional coding, as a 40-page fax on the fax lab took it
// (977 s for pages whose 1-D size at 14400 bit/s was about 1210 s).
inline constexpr int kTwoDimensionalShare = 70;

// A HylaFAX call's cost before its first page, as the fax lab's server
// takes it (a two-line memo 29 s on the line where efax takes 23 s): the
// server's job set-up and the modem's reset come first.
inline constexpr int kServerCallSeconds = 25;

// The sending speed efax's TXCAP (efax -c: "1,3,0,2,0,0,0,0", the second
// field the bit rate) sets, from NAME=value words; nothing without one.
std::optional<int> efaxSendSpeed(std::string_view options);

// Seconds on the line for `bytes` of encoded pages, `pages` of them.
int lineSeconds(long long bytes, int pages, int bitsPerSecond, int callSeconds = 12);

// "about 25 seconds", "about 6 minutes"; "between 4 and 6 minutes" for a
// range.
std::string lineTimeWords(const PreparedSet& prepared, LineSpeed speed);

}  // namespace vestral::fax
