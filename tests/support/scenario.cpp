/*
 * Builds fixed-width record data, records the screen at each key wait and runs the program so that
 * an exhausted script becomes a test failure. The recorder works by wrapping the terminal's wait
 * hook, so it has to be attached before the run.
 */
#include "scenario.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vestral::test {

std::string blankRecords(int count) { return std::string(static_cast<std::size_t>(count) * 48, ' '); }

namespace {

std::string field(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

std::string faxRecord(std::string_view name, std::string_view area, std::string_view phone) {
    // 25 + 3 + 20 = 48 bytes, the record size blankRecords() uses; locationRecord() reaches the
    // same 48 with 25 + 3 + 10 + 10.
    return field(name, 25) + field(area, 3) + field(phone, 20);
}

std::string locationRecord(std::string_view name, std::string_view area, std::string_view localPrefix,
                           std::string_view longPrefix) {
    return field(name, 25) + field(area, 3) + field(localPrefix, 10) + field(longPrefix, 10);
}

WaitRecorder::WaitRecorder(FakeTerminal& terminal) {
    // The hook keeps pointers to this recorder and the terminal, so the recorder must stay alive
    // while the terminal can still wait for keys.
    terminal.onWait = [this, &terminal, before = std::move(terminal.onWait)](const Screen& s) {
        if (before) before(s);
        waits.push_back(s);
        keysLeft.push_back(terminal.keys.size());
        if (afterEach) afterEach(s);
    };
}

const Screen& WaitRecorder::atKeysLeft(std::size_t left) const {
    for (std::size_t i = 0; i < waits.size(); ++i) {
        // The first match wins when several waits saw the same number of keys left.
        if (keysLeft[i] == left) return waits[i];
    }
    throw std::out_of_range("no key wait with " + std::to_string(left) + " keys left");
}

const Screen& WaitRecorder::last() const {
    if (waits.empty()) throw std::out_of_range("no key wait recorded");
    return waits.back();
}

std::string WaitRecorder::lastText() const { return waits.empty() ? std::string() : screenText(waits.back()); }

ProgramResult runScenario(FakeTerminal& terminal) {
    try {
        return runProgram(terminal);
    } catch (const ScriptExhausted& e) {
        ADD_FAILURE() << "key script ran out; screen:\n" << e.screen;
        // Status -1 lets the test go on to its own checks after the failure is noted.
        return {-1, {}};
    }
}

}  // namespace vestral::test
