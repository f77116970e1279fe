/*
 * Writes a start-up script to a temporary file and builds the environment entries that lead an
 * interpreter to it. The bash function is added first, so it remains when the file cannot be made.
 * file_ and the ENV entry are set only once the file is complete.
 */
#include "console/interactive_shell.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/file_io.hpp"

namespace vestral {

namespace {

// A quote inside closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string singleQuoted(std::string_view text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string shellStartupScript(std::optional<std::string_view> userEnv) {
    std::string script = "EXIT() { exit \"$@\"; }\n";
    if (!userEnv) return script + "unset ENV\n";
    // The shell expands ENV before reading the file it names; so do we.
    script += "ENV=" + singleQuoted(*userEnv) + "\n";
    // An unreadable file is skipped.
    script += "eval \"vestral_env=\\\"$ENV\\\"\" && [ -r \"$vestral_env\" ] && . \"$vestral_env\"\n";
    script += "unset vestral_env\n";
    return script;
}

InteractiveShellStartup::InteractiveShellStartup() {
    environment_.push_back("BASH_FUNC_EXIT%%=() {  exit \"$@\"\n}");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestral-sh-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    const char* userEnv = std::getenv("ENV");
    const bool written =
        fileio::writeAll(
            fd, shellStartupScript(userEnv != nullptr ? std::optional<std::string_view>(userEnv) : std::nullopt)) == 0;
    // close comes first so that the descriptor is released even after a failed write.
    if (::close(fd) != 0 || !written) {
        ::unlink(pattern.c_str());
        return;
    }
    file_ = pattern;
    environment_.push_back("ENV=" + file_);
}

InteractiveShellStartup::~InteractiveShellStartup() {
    if (!file_.empty()) ::unlink(file_.c_str());
}

}  // namespace vestral
