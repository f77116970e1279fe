// Other programs, run from argument vectors (never through a shell: file
// names and numbers are data).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fax/base/group_guard.hpp"

namespace vestral::fax {

struct ProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    int exitCode = -1;       // -1 when ended by a signal
    int signal = 0;
    std::string output;  // standard output and error together, when captured
    bool succeeded() const { return started && exitCode == 0; }
};

// The full path of `name` on PATH, or nothing.
std::optional<std::string> findProgram(const std::string& name);

// Runs to the end with standard input from /dev/null and both outputs
// captured; `workDir` empty for the current directory.
// `environment` entries (NAME=value) replace or add to the inherited ones.
ProcessResult runCaptured(const std::vector<std::string>& argv, const std::string& workDir = {},
                          const std::vector<std::string>& environment = {});

// Runs to the end with standard output into `outputPath` (created or
// emptied); standard error is captured in the result.
ProcessResult runToFile(const std::vector<std::string>& argv, const std::string& outputPath);

// Runs to the end on the terminal (a pager, a viewer).
ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// A child in its own process group whose output is read line by line, so
// that a key can end it; the group ends with FAX, however FAX ends.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool start(const std::vector<std::string>& argv, const std::string& workDir, std::string& error);
    // The same with the output on a pseudo-terminal of its own: a program
    // that buffers a pipe whole says each line as it comes there.
    bool startLineByLine(const std::vector<std::string>& argv, std::string& error);
    int outputFd() const { return outFd_; }
    // Reads what is there; false at the end of the output. An end signal
    // returns true with nothing read.
    bool readSome(std::string& into);
    // Ends the whole group (a script and the program it runs).
    void terminate();
    ProcessResult wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string output_;
    GroupGuard guard_;
};

}  // namespace vestral::fax
