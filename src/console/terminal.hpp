// The port to a real or a fake terminal: show a Screen, read keys, ring,
// hand the terminal to a child command.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/key_press.hpp"
#include "console/screen.hpp"

namespace vestral {

// A child to run with the terminal handed over. `text` is the command line as
// the program composed it (what the length rule measures); argv is what runs.
struct ChildCommand {
    std::string text;
    std::vector<std::string> argv;
    // Extra environment entries (NAME=value) for the child only.
    std::vector<std::string> environment;
};

// What ended a wait for a key, a watched descriptor or a timeout.
struct WaitResult {
    KeyPress key;      // the key, when one came
    int readyFd = -1;  // a watched descriptor that became readable
    bool timedOut = false;
};

class Terminal {
public:
    virtual ~Terminal() = default;

    // Make the screen visible as it is now.
    virtual void present(const Screen& screen) = 0;
    // Next key; when `wait` is false, nothing if no key is queued. A wait
    // blocks without using the processor.
    virtual KeyPress readKey(bool wait) = 0;
    // As readKey(true), but also over when one of `watch` is readable or
    // `timeout` has passed (none: no limit), still without using the
    // processor. A terminal with nothing to watch just waits for a key.
    virtual WaitResult waitEvent(std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout) {
        (void)watch;
        (void)timeout;
        return {readKey(true)};
    }
    virtual void bell() = 0;
    // A short pause, over early once a key is waiting (typed ahead or
    // pasted, so a paste drains at typing speed); keys stay queued.
    virtual void pause(std::chrono::milliseconds duration) = 0;
    virtual void discardTypeahead() = 0;
    // Runs the child to its end with the terminal in its normal mode. Throws
    // RunTimeError 7 (memory) or 5 when it cannot be started.
    virtual void runChild(const ChildCommand& command) = 0;
    virtual bool stdioRedirected() const = 0;
};

}  // namespace vestral
