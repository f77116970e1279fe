// The command lines FAX accepts, as the phone book composes them:
// SEND names TO number, RECEIVE names, VIEW name, options.
#pragma once

#include <string>
#include <vector>

namespace vestral::fax {

// The exit status of a command line that is not understood.
inline constexpr int kUsageStatus = 2;

enum class Action {
    Send,
    Receive,
    View,
    Options,
    Journal,
    Report,
    SendDue,
    ReceiveDue,
    Inbox,
    Mail,
    Help,
    Version,
    Usage
};

struct Request {
    Action action = Action::Usage;
    std::vector<std::string> names;
    // Everything after TO, words joined by one blank: the number as dialled
    // from the phone book, fill blanks and all.
    std::string dialString;
    // Every recipient's dial string in order (SEND names TO n TO n ...);
    // dialString is the first.
    std::vector<std::string> dialStrings;
    // The time to send at, as typed after AT (SEND ... TO n AT 18:00).
    std::string sendAt;
    // FAX journal's --since and --until values, --failed, --verify and
    // --export's directory. FAX report's line (a job or a time) is names[0].
    std::string since;
    std::string until;
    bool failedOnly = false;
    bool verify = false;
    std::string exportTo;
    // Why the line was not understood (for the usage message); empty otherwise.
    std::string problem;
};

// `words` are the arguments after the program name. Command words and TO
// in any case.
Request parseRequest(const std::vector<std::string>& words);

// The accepted forms, one a line.
std::string usageText();

// FAX --help: the forms, the fax lines, fax.conf and its keys, the
// environment; FAX --version: one line.
std::string helpText();
std::string versionText();

}  // namespace vestral::fax
