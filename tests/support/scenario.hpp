// Runs the whole program in a private temporary directory on a FakeTerminal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "fake_terminal.hpp"

namespace vestral::test {

// Makes a fresh directory and makes it current for the test's lifetime.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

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

}  // namespace vestral::test
