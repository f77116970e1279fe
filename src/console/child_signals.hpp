// While a child owns the terminal, its Ctrl-C and Ctrl-\ are not ours: the
// parent ignores SIGINT and SIGQUIT for the guard's lifetime.
#pragma once

#include <csignal>

namespace vestral {

class IgnoreInterruptsWhileChildRuns {
public:
    IgnoreInterruptsWhileChildRuns() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &oldInt_);
        ::sigaction(SIGQUIT, &ignore, &oldQuit_);
    }
    ~IgnoreInterruptsWhileChildRuns() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGQUIT, &oldQuit_, nullptr);
    }
    IgnoreInterruptsWhileChildRuns(const IgnoreInterruptsWhileChildRuns&) = delete;
    IgnoreInterruptsWhileChildRuns& operator=(const IgnoreInterruptsWhileChildRuns&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldQuit_ {};
};

}  // namespace vestral
