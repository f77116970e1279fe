// Other programs, run from argument vectors (never through a shell: file
// names and numbers are data), and the terminal's keys while they run.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestral::fax {

struct ProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    int exitCode = -1;       // -1 when ended by a signal
    int signal = 0;
    std::string output;  // standard output and error together, when captured
    bool succeeded() const { return started && exitCode == 0; }
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT are noted rather than ending FAX at
// once: the running child is told to end, waits come back, and the caller
// cleans up and says what happened.
void catchEndSignals();
// The first such signal, 0 when none came.
int endSignal();
bool interrupted();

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
// that a key can end it.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool start(const std::vector<std::string>& argv, const std::string& workDir, std::string& error);
    int outputFd() const { return outFd_; }
    // Reads what is there; false at the end of the output.
    bool readSome(std::string& into);
    // Ends the whole group (a script and the program it runs).
    void terminate();
    ProcessResult wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string output_;
};

// The terminal's keyboard, read key by key without echo while a wait is on.
class KeyWatch {
public:
    KeyWatch();
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool available() const { return fd_ >= 0; }
    enum class Event { Key, Readable, Timeout };
    // Blocks until a key (swallowed), `otherFd` readable (when >= 0) or the
    // timeout (-1: none).
    Event wait(int timeoutMs, int otherFd = -1);
    // The first byte of the last key read by wait().
    char lastKey() const { return lastKey_; }
    // All the bytes of that read: a cursor key's whole sequence.
    const std::string& lastKeys() const { return lastKeys_; }

private:
    int fd_ = -1;
    char lastKey_ = 0;
    std::string lastKeys_;
};

// A private directory for conversions and copies, removed with everything
// in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

}  // namespace vestral::fax
