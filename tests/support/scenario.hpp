// Runs the whole program in a private temporary directory on a FakeTerminal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// A record file of `count` 48-byte records, each from one line of fields.
std::string blankRecords(int count);

// The program's result; the test fails if the key script ran out first.
ProgramResult runScenario(FakeTerminal& terminal);

}  // namespace vestral::test
