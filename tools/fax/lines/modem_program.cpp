#include "fax/lines/modem_program.hpp"

#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"

namespace vestral::fax {

std::optional<ProcessResult> runModemProgram(const ModemProgram& program, const std::vector<std::string>& argv,
                                             const std::string& dir, KeyWatch* keys, bool& stopped,
                                             const ModemWatch& watch) {
    Child child;
    std::string error;
    if (!child.start(argv, dir, error)) {
        say("Cannot start " + program.startName + ": " + printable(error));
        return std::nullopt;
    }
    bool ended = false;
    const auto show = [&](const std::string& line) {
        if (!program.shows || program.shows(line)) {
            const std::string instead = watch.shown ? watch.shown(line) : std::string();
            say("  " + printable(instead.empty() ? program.plain(line) : instead));
        }
        // After the line: what the caller says of it comes below it.
        if (watch.onLine) watch.onLine(line);
        if (!ended && watch.endsCall && watch.endsCall(line)) {
            // The whole group: the program hangs up on the signal.
            child.terminate();
            ended = true;
        }
    };
    std::string pending;
    bool ending = false;
    for (;;) {
        if (interrupted() && !ending) {
            // The program hangs up the modem before it ends: that takes a while.
            say("Interrupted: ending the call; " + program.hangsUpName + " hangs up the modem first...");
            ending = true;
        }
        if (keys != nullptr && keys->available() && !stopped && !(program.drains && ending)) {
            const KeyWatch::Event event = keys->wait(-1, child.outputFd());
            // A signal cut the wait short: said at the top, then waited again.
            if (event == KeyWatch::Event::Timeout) continue;
            if (event == KeyWatch::Event::Key) {
                // A key in a call is swallowed: only a wait may be stopped.
                if (watch.keyStops && !watch.keyStops()) continue;
                stopped = true;
                child.terminate();
                if (!program.drains) break;
            }
        }
        std::string got;
        const bool more = child.readSome(got);
        pending += got;
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            show(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
        if (!more) break;
    }
    if (!pending.empty()) show(pending);
    return child.wait();
}

}  // namespace vestral::fax
