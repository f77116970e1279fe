/*
 * Gives a test a private current directory, record builders, a log of the screens at key waits and
 * a way to run the program on a FakeTerminal. A WaitRecorder hooks itself into the terminal and so
 * has to be made before runScenario starts the program, or the earlier waits are missed.
 */
#include "scenario.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vestral::test {

TempDir::TempDir() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "vestral-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Left before it is removed, so the process does not stay in a directory that is gone.
    std::filesystem::current_path(previous_, ec);
    // Read-only leftovers of a test must not stop the clean-up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::string blankRecords(int count) { return std::string(static_cast<std::size_t>(count) * 48, ' '); }

namespace {

std::string field(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

std::string faxRecord(std::string_view name, std::string_view area, std::string_view phone) {
    return field(name, 25) + field(area, 3) + field(phone, 20);
}

std::string locationRecord(std::string_view name, std::string_view area, std::string_view localPrefix,
                           std::string_view longPrefix) {
    return field(name, 25) + field(area, 3) + field(localPrefix, 10) + field(longPrefix, 10);
}

WaitRecorder::WaitRecorder(FakeTerminal& terminal) {
    // The old hook is moved into the new one before the assignment replaces it. The lambda keeps
    // `this`, so the recorder must stay alive and in place while the terminal can still wait.
    terminal.onWait = [this, &terminal, before = std::move(terminal.onWait)](const Screen& s) {
        if (before) before(s);
        waits.push_back(s);
        keysLeft.push_back(terminal.keys.size());
        if (afterEach) afterEach(s);
    };
}

const Screen& WaitRecorder::atKeysLeft(std::size_t left) const {
    // With 5 keys scripted the waits find 5, 4, 3 and so on left, so a mark taken after 2 keys is
    // looked up as 5 - 2 = 3, the third wait.
    for (std::size_t i = 0; i < waits.size(); ++i) {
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
        // Marks the test failed without ending it; the caller gets a result of -1 and can still
        // look at the recorded screens.
        ADD_FAILURE() << "key script ran out; screen:\n" << e.screen;
        return {-1, {}};
    }
}

}  // namespace vestral::test
