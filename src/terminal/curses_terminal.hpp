// The real terminal on /dev/tty and its terminfo entry: screen output, key waits, the
// terminal handed to a child and back.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "console/terminal.hpp"

namespace vestral {

class CursesTerminal : public Terminal {
public:
    // Opens /dev/tty; on failure says why in one line on standard error and
    // returns nothing, before any file is touched.
    static std::unique_ptr<CursesTerminal> open();
    ~CursesTerminal() override;

    void present(const Screen& screen) override;
    KeyPress readKey(bool wait) override;
    WaitResult waitEvent(std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout) override;
    void bell() override;
    void pause(std::chrono::milliseconds duration) override;
    void discardTypeahead() override;
    void runChild(const ChildCommand& command) override;
    bool stdioRedirected() const override;

private:
    struct Impl;
    explicit CursesTerminal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vestral
