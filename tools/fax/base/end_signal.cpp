#include "fax/base/end_signal.hpp"

#include <csignal>
#include <initializer_list>

namespace vestral::fax {

namespace {

// For the signal handler: the terminal as it was, and the children to end.
volatile int g_ttyFd = -1;
termios g_savedTermios{};
volatile pid_t g_childGroup = -1;
volatile pid_t g_capturedChild = -1;
volatile sig_atomic_t g_endSignal = 0;

// The run is not cut short here: the signal is noted, the children are
// told to end, and the waits return, so that every scratch file is removed
// and the user is told what became of the fax.
void onEndSignal(int sig) {
    if (g_endSignal == 0) g_endSignal = sig;
    if (g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
    if (g_childGroup > 0) ::kill(-g_childGroup, SIGTERM);
    if (g_capturedChild > 0) ::kill(g_capturedChild, SIGTERM);
}

}  // namespace

void catchEndSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait on a key or a child must come back at once.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

int endSignal() { return g_endSignal; }

bool interrupted() { return g_endSignal != 0; }

void endWithSignal(pid_t childGroup) { g_childGroup = childGroup; }

void endCapturedWithSignal(pid_t child) { g_capturedChild = child; }

bool keepTerminalForSignal(int ttyFd, const termios& saved) {
    if (g_ttyFd >= 0) return false;
    g_savedTermios = saved;
    g_ttyFd = ttyFd;
    return true;
}

void releaseTerminalForSignal() { g_ttyFd = -1; }

}  // namespace vestral::fax
