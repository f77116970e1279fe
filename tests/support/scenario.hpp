// Runs the whole program in a private temporary directory on a FakeTerminal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.hpp"
#include "fake_terminal.hpp"
#include "temp_dir.hpp"

namespace vestral::test {

// A record file of `count` blank 48-byte records.
std::string blankRecords(int count);

// One 48-byte record from its fields, each cut or filled with blanks to its
// width: a phone-book entry (25, 3, 20) or a location (25, 3, 10, 10).
std::string faxRecord(std::string_view name, std::string_view area, std::string_view phone);
std::string locationRecord(std::string_view name, std::string_view area, std::string_view localPrefix,
                           std::string_view longPrefix);

// Keeps the screen shown at every key wait of a FakeTerminal, from now on:
// waits[i] is the screen at which the i-th key is taken (a wait that found
// the script empty included). A hook set on the terminal before stays and
// runs first; `afterEach` runs after each screen is kept.
class WaitRecorder {
public:
    explicit WaitRecorder(FakeTerminal& terminal);
    WaitRecorder(const WaitRecorder&) = delete;
    WaitRecorder& operator=(const WaitRecorder&) = delete;

    std::vector<Screen> waits;
    // How many scripted keys were left at each wait.
    std::vector<std::size_t> keysLeft;
    std::function<void(const Screen&)> afterEach;

    // The screen at the wait that found `left` keys still to come.
    const Screen& atKeysLeft(std::size_t left) const;
    const Screen& last() const;
    std::string lastText() const;
};

// The program's result; the test fails if the key script ran out first.
ProgramResult runScenario(FakeTerminal& terminal);

// One run of the whole program on a fake terminal (its own, or one the test
// made), keeping the screen at every key wait. Script the keys on `t`, take
// marks between them, run(), then look at the screen at a mark: the wait at
// which the first key scripted after the mark was taken. The directory is
// the test's (a TempDir made before).
class ScenarioRun {
    FakeTerminal own_;

public:
    ScenarioRun() : ScenarioRun(own_) {}
    explicit ScenarioRun(FakeTerminal& terminal) : t(terminal), recorder(terminal) {}
    ScenarioRun(const ScenarioRun&) = delete;
    ScenarioRun& operator=(const ScenarioRun&) = delete;

    FakeTerminal& t;
    WaitRecorder recorder;
    const std::vector<Screen>& waits = recorder.waits;
    ProgramResult result;

    // `f(k)` runs at the k-th key wait (from 1), before its key is taken.
    void atEachWait(std::function<void(std::size_t)> f) {
        recorder.afterEach = [this, f = std::move(f)](const Screen&) { f(waits.size()); };
    }

    std::size_t mark() const { return t.keys.size(); }
    const Screen& at(std::size_t mark) const { return recorder.atKeysLeft(scripted_ - mark); }
    const Screen& last() const { return recorder.last(); }

    // The program to its end; the test fails if the script ran out first.
    const ProgramResult& run() {
        scripted_ = t.keys.size();
        result = runScenario(t);
        return result;
    }

private:
    std::size_t scripted_ = 0;
};

}  // namespace vestral::test
