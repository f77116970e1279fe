// FAX: the fax utility the phone book hands its command lines to.
#include <csignal>
#include <string>
#include <vector>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/commands/fax_command.hpp"
#include "fax/commands/request.hpp"

namespace {

// Everything is cleaned up by now: end as a SIGTERM or SIGHUP asked.
void endBySignal() {
    if (const int sig = vestral::fax::endSignal(); sig != 0 && sig != SIGINT) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const int status = vestral::fax::runFaxCommand(words);
    endBySignal();
    // Help and version are read on a terminal of one's own: nothing to keep up.
    const vestral::fax::Action action = vestral::fax::parseRequest(words).action;
    if (action != vestral::fax::Action::Help && action != vestral::fax::Action::Version) {
        vestral::fax::pressEnterToReturn();
    }
    endBySignal();
    return vestral::fax::endSignal() == SIGINT ? 128 + SIGINT : status;
}
