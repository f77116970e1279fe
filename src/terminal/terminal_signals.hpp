// The terminal's state outside ncurses: the undo list of what start changed
// (run in reverse on every way out), the signal handlers and the flags they
// set for the key wait, and the async-signal-safe resets for a crash and for
// a stop (Ctrl-Z).
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <vector>

namespace vestral::tty {

// What start changed, undone last-in first-out, each step once.
class UndoList {
public:
    UndoList() = default;
    ~UndoList() { undoAll(); }
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    void push(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
    void undoAll();

private:
    std::vector<std::function<void()>> steps_;
};

struct SignalSetup {
    int ttyFd = -1;
    termios shellModes{};  // the terminal's modes before the program
    // Written to the terminal before the shell gets it back after a crash or
    // a stop: show the cursor, leave the program's screen and keypad mode.
    std::string leaveSequence;
};

// Installs the handlers (end signals, resize, stop, crashes) and pushes the
// undo that puts back the ones found, so that nothing of ours outlives the
// terminal (a FAX wait after its option screen must still end on Ctrl-C).
void installSignals(const SignalSetup& setup, UndoList& undo);

// Replaces the sequence written on a crash or a stop (known only once the
// terminal's description is loaded).
void setLeaveSequence(const std::string& sequence);

// The first of SIGTERM, SIGHUP, SIGINT, SIGQUIT that came; 0 if none.
int pendingEndSignal();
// True once per resize or resume after a stop since the last call.
bool takeResize();
bool takeResume();
// Readable after any handled signal; drained by drainWake().
int wakeFd();
void drainWake();

// Ends the process by `sig` as its default action would, after `undo`.
[[noreturn]] void endBySignal(int sig, UndoList& undo);

}  // namespace vestral::tty
