// Starting other programs, for the program and the FAX command alike: the
// environment a child gets, its signal dispositions, and waiting for it
// while a hang-up or a termination is passed on to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vestral::child {

// The inherited environment with `extra` entries (NAME=value) replacing
// variables of the same name or added. An entry without "=" or with an empty
// name is not an assignment and is left out.
std::vector<std::string> mergeEnvironment(const char* const* inherited, const std::vector<std::string>& extra);

struct Options {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // extra NAME=value entries
    // Standard input, output and error reopened on /dev/tty (an interactive
    // interpreter on a redirected standard input would end at once).
    bool stdioOnTerminal = false;
    // Standard input from /dev/null; output and error into `outputFd`.
    bool stdinNull = false;
    int outputFd = -1;       // when >= 0: standard output and error
    std::string outputPath;  // when set: standard output there (created or emptied)
    std::string workDir;     // empty: the current directory
    bool ownProcessGroup = false;
};

// Starts the child with every signal at its default and none blocked.
// Returns 0 and the pid, or the errno that kept it from starting.
int spawn(const Options& options, pid_t& pid);

struct Ended {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    // A hang-up or termination reached us while waiting: it was passed on.
    int forwardedSignal = 0;
};

// Waits for the child. When `endSignal` reports a signal meanwhile (checked
// each time `wakeFd`, when >= 0, becomes readable or a wait is interrupted),
// it is sent to the child, which has `graceMs` to end before SIGKILL.
Ended waitFor(pid_t pid, int (*endSignal)() = nullptr, int wakeFd = -1, int graceMs = 2000);

}  // namespace vestral::child
