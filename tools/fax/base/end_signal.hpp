// The end signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are noted rather than
// ending FAX at once: the running child is told to end, waits come back,
// and the caller cleans up and says what happened.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace vestral::fax {

void catchEndSignals();
// The first such signal, 0 when none came.
int endSignal();
bool interrupted();

// What the handler ends: the child's process group or the captured child
// (-1: none).
void endWithSignal(pid_t childGroup);
void endCapturedWithSignal(pid_t child);
// The terminal's settings the handler puts back while keys are read one by
// one. The first keeper holds them (the settings from before any change);
// false for a later one, which then has nothing to release.
bool keepTerminalForSignal(int ttyFd, const termios& saved);
void releaseTerminalForSignal();

}  // namespace vestral::fax
