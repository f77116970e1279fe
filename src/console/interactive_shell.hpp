// What an interactive interpreter needs so that EXIT, as the screens tell
// the user to type, leaves it: bash imports an exported function; sh, dash
// and ksh read the start-up file named by ENV, a private one made per run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral {

// Makes the start-up file; removes it when it goes, so keep it alive until
// the interpreter has ended.
class InteractiveShellStartup {
public:
    InteractiveShellStartup();
    ~InteractiveShellStartup();
    InteractiveShellStartup(const InteractiveShellStartup&) = delete;
    InteractiveShellStartup& operator=(const InteractiveShellStartup&) = delete;

    // Environment entries (NAME=value) for the interpreter.
    const std::vector<std::string>& environment() const { return environment_; }
    // Empty when no file could be made (EXIT then works in bash only).
    const std::string& startupFile() const { return file_; }

private:
    std::string file_;
    std::vector<std::string> environment_;
};

// The start-up file's text: defines EXIT, gives ENV back its old value (the
// user's own file, read in turn) or unsets it.
std::string shellStartupScript(std::optional<std::string_view> userEnv);

}  // namespace vestral
