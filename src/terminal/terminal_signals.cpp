/*
 * Turns signals into flags that ordinary code polls, and puts the terminal back when the process
 * stops, crashes or ends. A handler for a resize, a stop or an end sets its flag and writes a byte
 * to a pipe, so a wait on wakeFd() returns. The stop and crash handlers reset the terminal
 * themselves, from static copies, since a handler must not allocate. installSignals() fills those
 * copies before the first handler goes in.
 */
#include "terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vestral::tty {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kLeaveMax = 256;

volatile std::sig_atomic_t g_endSignal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_resumed = 0;
int g_wake[2] = {-1, -1};
int g_ttyFd = -1;
termios g_shellModes{};
char g_leave[kLeaveMax];
std::size_t g_leaveLength = 0;

// Runs inside handlers, so errno is kept for the code they interrupted. The pipe is non-blocking:
// when it is full the byte is dropped, and the bytes already there still keep it readable.
void wake() {
    const int saved = errno;
    if (g_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    }
    errno = saved;
}

void writeLeave() {
    if (g_ttyFd < 0) return;
    std::size_t done = 0;
    while (done < g_leaveLength) {
        const ssize_t n = ::write(g_ttyFd, g_leave + done, g_leaveLength - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void onEnd(int sig) {
    // The first end signal wins: SIGHUP followed by SIGTERM stays SIGHUP.
    if (g_endSignal == 0) g_endSignal = sig;
    wake();
}

void onResize(int) {
    g_resized = 1;
    wake();
}

void onStop(int) {
    const int saved = errno;
    termios programModes{};
    // Read before the shell's modes replace them, to be set again once the process continues.
    const bool haveModes = g_ttyFd >= 0 && ::tcgetattr(g_ttyFd, &programModes) == 0;
    writeLeave();
    if (g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSADRAIN, &g_shellModes);
    ::signal(SIGTSTP, SIG_DFL);
    // SIGTSTP is blocked while its own handler runs; without this, raise() would only leave it
    // pending and the process would not stop here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Continued (or the stop was refused, as for an orphaned group).
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (haveModes) ::tcsetattr(g_ttyFd, TCSADRAIN, &programModes);
    g_resumed = 1;
    wake();
    errno = saved;
}

void onCrash(int sig) {
    if (g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSANOW, &g_shellModes);
    writeLeave();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install(int sig, void (*handler)(int), int flags, UndoList& undo) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The end and stop handlers must not interrupt each other's terminal work.
    sigaddset(&action.sa_mask, SIGTSTP);
    for (int end : kEndSignals) sigaddset(&action.sa_mask, end);
    action.sa_flags = flags;
    struct sigaction old {};
    if (::sigaction(sig, &action, &old) != 0) return;
    undo.push([sig, old] { ::sigaction(sig, &old, nullptr); });
}

}  // namespace

void UndoList::undoAll() {
    while (!steps_.empty()) {
        // Taken off the list before it runs, so a step that throws or calls undoAll() again is not
        // run twice.
        std::function<void()> step = std::move(steps_.back());
        steps_.pop_back();
        step();
    }
}

void installSignals(const SignalSetup& setup, UndoList& undo) {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    g_endSignal = 0;
    g_resized = 0;
    g_resumed = 0;
    g_shellModes = setup.shellModes;
    setLeaveSequence(setup.leaveSequence);
    g_ttyFd = setup.ttyFd;
    // Pushed first, so undone last: the old handlers are back before the descriptor is forgotten.
    undo.push([] { g_ttyFd = -1; });
    // Without SA_RESTART an end signal makes a blocked read fail with EINTR, where a resize lets
    // it resume.
    for (int sig : kEndSignals) install(sig, onEnd, 0, undo);
    install(SIGWINCH, onResize, SA_RESTART, undo);
    install(SIGTSTP, onStop, SA_RESTART, undo);
    for (int sig : kCrashSignals) install(sig, onCrash, static_cast<int>(SA_RESETHAND), undo);
}

void setLeaveSequence(const std::string& sequence) {
    // Blocked while it changes: a handler must never see half of it.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    // A longer sequence is cut: of 300 bytes the first 256 are kept.
    g_leaveLength = std::min(sequence.size(), kLeaveMax);
    std::memcpy(g_leave, sequence.data(), g_leaveLength);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

int pendingEndSignal() { return g_endSignal; }

bool takeResize() {
    const bool was = g_resized != 0;
    g_resized = 0;
    return was;
}

bool takeResume() {
    const bool was = g_resumed != 0;
    g_resumed = 0;
    return was;
}

int wakeFd() { return g_wake[0]; }

void drainWake() {
    char buffer[64];
    while (g_wake[0] >= 0 && ::read(g_wake[0], buffer, sizeof buffer) > 0) {
    }
}

void endBySignal(int sig, UndoList& undo) {
    // Every edit is already on disk: put the terminal back and go.
    undo.undoAll();
    ::signal(sig, SIG_DFL);
    // A blocked signal would stay pending and not end the process. Should raise() return all the
    // same, the exit status takes the shell's form, 143 for SIGTERM (15).
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace vestral::tty
