/*
 * Turns the result of one send into the sentences to show and the exit status to leave with. Both
 * functions read only the result passed in and keep no state, so the order of their calls does not
 * matter. Neither switch has a default: a new SendEnd needs its own case in both.
 */
#include "fax/commands/send_words.hpp"

#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

std::string pagesText(int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

}  // namespace

std::vector<std::string> sendWords(const SendResult& r) {
    std::vector<std::string> words;
    const std::string shows = "faxstat -s -h " + printable(r.server);
    const std::string removes = "faxrm -h " + printable(r.server);
    const std::string who = r.label.empty() ? r.number : printable(r.label);
    switch (r.end) {
    // When the end was already shown and no station name came back, the "Sent" line is left out,
    // and only a non-empty r.calls still gets a line. A station name brings the full line back.
    case SendEnd::Sent:
        // With the station that answered, as a transmission report has it.
        if (!r.endShown || !r.station.empty()) {
            words.push_back("Sent " + pagesText(r.pages) + " to " + who + (r.calls.empty() ? "" : ": " + r.calls) +
                            (r.station.empty() ? "" : "; answered as " + printable(r.station)) + ".");
        } else if (!r.calls.empty()) {
            words.push_back("It went in more than one call, each a fax of its own to the recipient: " + r.calls + ".");
        }
        if (r.wrongStation) words.push_back("*** The station was not the one this number answered with before. ***");
        break;
    // No sentence of its own; the lines in r.told still follow after the switch.
    case SendEnd::Queued:
        break;
    case SendEnd::Held:
        if (r.problem.empty()) {
            words.push_back("Stopped waiting; job " + r.job + " stays queued on the server (" + shows + " shows it).");
        } else {
            words.push_back(r.problem + "; it stays queued as job " + r.job + " (" + shows + " shows it).");
        }
        break;
    // The words of Held without a problem, but kept a separate end because sendStatus answers 1
    // here and 0 for Held.
    case SendEnd::HeldToRetry:
        words.push_back("Stopped waiting; job " + r.job + " stays queued on the server (" + shows + " shows it).");
        break;
    case SendEnd::Interrupted:
        // Without a server it was a call on the line itself that was cut. With a server but no job
        // number there is nothing to name to faxrm, so only the command that shows the queue is
        // offered.
        if (r.server.empty()) {
            words.push_back("Interrupted: the call to " + who + " was aborted; the fax may have arrived in part.");
        } else if (r.job.empty()) {
            words.push_back("Interrupted while handing the fax to the server; " + shows + " shows whether it took it.");
        } else {
            words.push_back("Interrupted: job " + r.job + " stays queued on the server (" + shows + " shows it; " +
                            removes + " " + r.job + " removes it).");
        }
        break;
    case SendEnd::NotSent:
    case SendEnd::Unknown:
        if (!r.problem.empty()) words.push_back(r.problem);
        break;
    }
    words.insert(words.end(), r.told.begin(), r.told.end());
    return words;
}

int sendStatus(const SendResult& result) {
    switch (result.end) {
    case SendEnd::Sent:
    case SendEnd::Queued:
    case SendEnd::Held:
        return 0;
    case SendEnd::HeldToRetry:
    case SendEnd::NotSent:
    case SendEnd::Interrupted:
    case SendEnd::Unknown:
        break;
    }
    return 1;
}

}  // namespace vestral::fax
