/*
 * Starts a program through posix_spawnp and waits for it to end. spawn turns an Options into file
 * actions, attributes and two null-terminated pointer arrays that live only for the call, and
 * hands back a pid. waitFor takes that pid, reaps the child and reports how it ended. Meanwhile it
 * can pass one signal on and kill the child once the grace time is over.
 */
#include "console/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

extern char** environ;

namespace vestral::child {

namespace {

// Every signal a child must find at its default, whatever the parent set.
constexpr int kDefaultSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE, SIGXFSZ, SIGWINCH, SIGTSTP,
                                   SIGTTIN, SIGTTOU, SIGCONT, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,   SIGILL};

// The pointers lead into the strings' own buffers, so `strings` must outlive their use and stay
// unchanged. The closing null ends the list: two strings give three entries.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Ties both spawn objects to a scope, so leaving spawn releases them; a copy would destroy the
// same ones twice.
class SpawnSetup {
public:
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The field that does not apply keeps its default: exit code 3 gives exitCode 3 and signal 0,
// death by SIGKILL gives exitCode -1 and signal 9.
Ended ended(int status) {
    Ended result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// The descriptor becomes readable when the process ends, which lets waitFor poll it together with
// wakeFd. On -1 waitFor blocks in waitpid instead.
int pidFdOf(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

std::vector<std::string> mergeEnvironment(const char* const* inherited, const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    if (inherited != nullptr) {
        for (const char* const* e = inherited; *e != nullptr; ++e) merged.emplace_back(*e);
    }
    for (const std::string& entry : extra) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        // The "=" is part of the compared name, so an entry for PATH removes "PATH=/bin" but not
        // "PATHEXT=x". Of two extra entries with one name, the later wins.
        const std::string_view name(entry.data(), equals + 1);
        std::erase_if(merged, [&](const std::string& s) { return std::string_view(s).starts_with(name); });
        merged.push_back(entry);
    }
    return merged;
}

int spawn(const Options& options, pid_t& pid) {
    if (options.argv.empty()) return ENOENT;
    SpawnSetup setup;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    // Ignored signals stay ignored across an exec, so without this the child would inherit the
    // SIGINT and SIGQUIT that IgnoreInterruptsWhileChildRuns ignores in the parent.
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered like the child's own pid.
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    // The child carries out these actions in the order they are added, so a later one overrides an
    // earlier one on the same descriptor: /dev/null replaces the terminal as standard input.
    if (options.stdioOnTerminal) {
        for (int target : {0, 1, 2}) posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/tty", O_RDWR, 0);
    }
    if (options.stdinNull) posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!options.outputPath.empty()) {
        posix_spawn_file_actions_addopen(&setup.actions, 1, options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    } else if (options.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, options.outputFd, 1);
    }
    // With outputPath also set, only standard error goes to outputFd.
    if (options.outputFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, options.outputFd, 2);
    // Added last, so a relative outputPath is resolved against the parent's directory, not
    // workDir.
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, options.workDir.c_str());

    std::vector<std::string> args = options.argv;
    std::vector<char*> argp = pointers(args);
    std::vector<std::string> env = mergeEnvironment(environ, options.environment);
    std::vector<char*> envp = pointers(env);
    return posix_spawnp(&pid, argp[0], &setup.actions, &setup.attr, argp.data(), envp.data());
}

Ended waitFor(pid_t pid, int (*endSignal)(), int wakeFd, int graceMs) {
    const int pidFd = endSignal != nullptr ? pidFdOf(pid) : -1;
    int forwarded = 0;
    auto deadline = std::chrono::steady_clock::time_point::max();
    Ended result;
    for (;;) {
        int status = 0;
        // Blocks only while there is no pidfd and no signal has been forwarded; otherwise it just
        // looks, and the poll below does the waiting.
        const pid_t got = ::waitpid(pid, &status, forwarded != 0 || pidFd >= 0 ? WNOHANG : 0);
        if (got == pid) {
            result = ended(status);
            break;
        }
        // The result then keeps exitCode -1 and signal 0.
        if (got < 0 && errno != EINTR) break;  // not ours to wait for any more
        if (endSignal != nullptr && forwarded == 0) {
            if (const int sig = endSignal(); sig != 0) {
                forwarded = sig;
                ::kill(pid, sig);
                // A shell passes a hang-up on to its jobs; SIGCONT wakes a
                // stopped child so that it can take the signal.
                ::kill(pid, SIGCONT);
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            }
        }
        // Clearing the deadline sends SIGKILL once; the loop goes on until waitpid has reaped the
        // child.
        if (forwarded != 0 && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            deadline = std::chrono::steady_clock::time_point::max();
        }
        if (got == 0) {
            pollfd fds[2] = {{pidFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // After forwarding, poll wakes every 20 ms so that the deadline is noticed.
            const int timeout = forwarded != 0 ? 20 : -1;
            if (pidFd >= 0)
                ::poll(fds, wakeFd >= 0 ? 2 : 1, timeout);
            else
                ::poll(nullptr, 0, 20);
            if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
                char buffer[64];
                // Emptied, or the next poll would return at once. The descriptor must be
                // non-blocking, since the loop ends on a read that finds nothing.
                while (::read(wakeFd, buffer, sizeof buffer) > 0) {
                }
            }
        }
    }
    if (pidFd >= 0) ::close(pidFd);
    result.forwardedSignal = forwarded;
    return result;
}

}  // namespace vestral::child
