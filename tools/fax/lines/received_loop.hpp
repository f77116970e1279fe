// R on any line: for each name, the oldest received fax not stored yet is
// stored under it and noted in the record of stored faxes; the run stops at
// the first failure and says how many more wait. Each line supplies the
// next fax and how to store it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fax/lines/fax_line.hpp"

namespace vestral::fax {

// The next fax for a name, or why there is none.
struct NextFax {
    std::optional<WaitingFax> fax;
    // With no fax: true ends the run (said by the line), false leaves this
    // name empty and goes on with the next.
    bool endRun = false;
    // With endRun: whether that is a failure (not a key that stopped it).
    bool failed = false;
    // With a failure the line tried (a call answered without a fax, a
    // script that did not start): the journal's result and reason for it,
    // the time it took and the files it left (kept logs). An empty result
    // is a failure the journal does not note (no try was made).
    std::string result;
    std::string reason;
    long seconds = 0;
    std::vector<std::string> files;
};

class ReceivedFaxes {
public:
    virtual ~ReceivedFaxes() = default;
    // The line's name in the record of stored faxes.
    virtual std::string source() const = 0;
    virtual NextFax next(const std::string& name) = 0;
    // Into the new file `name`; false with `error` when it cannot.
    virtual bool store(const WaitingFax& fax, const std::string& name, std::string& error) = 0;
    // The fax in a few words, after "Stored ".
    virtual std::string describe(const WaitingFax& fax) const = 0;
    // Why the fax may not have come whole, in the line's words; empty when
    // it did (the journal's "incomplete").
    virtual std::string incomplete(const WaitingFax& fax) const { return fax.cutShort; }
    // Where a fax that was not stored stays ("on the server").
    virtual std::string stays() const = 0;
    // After "N more received faxes wait": "" or " on the server".
    virtual std::string waitsWhere() const = 0;
    // How many are left to store (counted after the run).
    virtual std::size_t stillWaiting() = 0;
};

// The exit status: 0 when every fax asked for was stored and none failed.
int storeReceived(FaxLine& line, const std::vector<std::string>& names);

}  // namespace vestral::fax
