// Runs a program on a pseudo-terminal, plays a script of keys and records
// what came back: bytes, times, CPU and memory. Each run gets a fresh copy
// of a template directory; figures are printed as medians over the runs.
//
//   pty_bench [--runs N] [--files DIR] [--size COLSxROWS] [--env NAME=VALUE]...
//             STEP... -- PROGRAM [ARG...]
//
// Steps (the clock t0 is the fork, then the last key, text or paste written):
//   wait:TEXT        read until TEXT shows (escape sequences ignored), 10 s
//   key:NAME         write a key (enter esc bs tab pgdn pgup home end up down
//                    left right f1..f4, or one literal character); t0 = now
//   text:STRING      write STRING literally; t0 = now
//   paste:N:CHAR     write N copies of CHAR as fast as the program takes them
//   keys:N:NAME      write N copies of a key at once (a burst); t0 = now
//   quiet:MS         read until MS ms pass without output
//   sleep:MS         read for MS ms
//   bytes:LABEL      bytes read since t0
//   last:LABEL       ms from t0 to the last byte read
//   found:LABEL      ms from t0 to the last wait's match
//   cpu:LABEL:SEC    CPU seconds the program uses in the next SEC seconds
//   rss:LABEL        peak resident memory so far, MB
//   map:LABEL        resident memory now per mapped file (heap, stack and
//                    anonymous pages each a line of their own), KB
//   seen:LABEL:TEXT  1 if TEXT shows within 5 s, else 0
//   exit             wait for the program to end (5 s, then SIGKILL)
//   gone:LABEL       as exit, and ms from t0 to the end
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

fs::path scratchDir;  // the run's directory, removed on a failure too

// std::exit does not unwind runOnce, so no destructor there could remove the directory; the path
// is kept at namespace scope for this cleanup. It stays empty until mkdtemp has succeeded and
// again after each finished run.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "pty_bench: %s\n", why.c_str());
    if (!scratchDir.empty()) fs::remove_all(scratchDir);
    std::exit(2);
}

// Named keys are looked up first, then a name of one byte stands for itself, so key:q writes "q".
// Longer unknown names end the bench.
std::string keyBytes(const std::string& name) {
    static const std::map<std::string, std::string> keys = {
        {"enter", "\r"},     {"esc", "\033"},     {"bs", "\177"},     {"tab", "\t"},    {"pgdn", "\033[6~"},
        {"pgup", "\033[5~"}, {"home", "\033[1~"}, {"end", "\033[4~"}, {"up", "\033[A"}, {"down", "\033[B"},
        {"right", "\033[C"}, {"left", "\033[D"},  {"f1", "\033OP"},   {"f2", "\033OQ"}, {"f3", "\033OR"},
        {"f4", "\033OS"},    {"space", " "},
    };
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    if (name.size() == 1) return name;
    fail("unknown key " + name);
}

// The screen text without escape sequences, built as bytes arrive.
class TextFilter {
public:
    // The state lives in the object, not in the call, because a read may end in the middle of a
    // sequence: "ESC [ 1 ;" in one call and "5 m A" in the next still leave only the "A".
    void feed(const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            switch (state_) {
            case State::Text:
                if (c == '\033')
                    state_ = State::Escape;
                else
                    text_.push_back(c);
                break;
            case State::Escape:
                // An escape followed by none of these introducers is taken as two bytes long: its
                // second byte is dropped and text resumes.
                state_ = c == '[' ? State::Csi
                                  : (c == ']' ? State::Osc : (c == '(' || c == ')' ? State::Charset : State::Text));
                break;
            case State::Csi:
                // Parameters and separators lie below 0x40 and are dropped; the first byte from
                // 0x40 to 0x7e ends the sequence. In ESC [ 2 ; 5 H the "H" (0x48) is that byte.
                if (c >= 0x40 && c <= 0x7e) state_ = State::Text;
                break;
            case State::Osc:
                if (c == '\007') state_ = State::Text;
                break;
            case State::Charset:
                state_ = State::Text;
                break;
            }
        }
    }
    // Bytes stand in the order of arrival, not by screen position, since cursor moves are dropped.
    // A text matches only if its bytes came one after another, with nothing but escape sequences
    // between them.
    const std::string& text() const { return text_; }
    // The state is left alone, so a sequence cut by the reset is still skipped to its end and does
    // not leak into the new text.
    void reset() { text_.clear(); }

private:
    enum class State { Text, Escape, Csi, Osc, Charset };
    State state_ = State::Text;
    std::string text_;
};

struct Session {
    pid_t pid = -1;
    int master = -1;
    Clock::time_point t0;
    Clock::time_point lastByte;
    Clock::time_point found;
    std::size_t bytes = 0;
    TextFilter filter;
    bool ended = false;
    Clock::time_point endedAt;

    // All figures restart together. With no output afterwards, last and found come out as 0 ms,
    // and waitFor cannot match text that was read before the key.
    void mark() {
        t0 = Clock::now();
        lastByte = t0;
        found = t0;
        bytes = 0;
        filter.reset();
    }

    // Reads whatever is there within `timeoutMs`; false on silence.
    bool readSome(int timeoutMs) {
        pollfd p{master, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        char buf[65536];
        const ssize_t n = ::read(master, buf, sizeof buf);
        // On Linux, reading the master fails once the program's side is closed, so this is taken
        // as the end of output. The result is false here as on silence; callers tell the two apart
        // by `ended`.
        if (n <= 0) {
            ended = true;
            return false;
        }
        lastByte = Clock::now();
        bytes += static_cast<std::size_t>(n);
        filter.feed(buf, static_cast<std::size_t>(n));
        return true;
    }

    // Text already read since the last mark matches at once, and `found` is then the time of this
    // check, not of arrival. A wait that is to be timed therefore belongs right after its key.
    // `found` is also set on failure.
    bool waitFor(const std::string& text, double seconds) {
        const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
        while (filter.text().find(text) == std::string::npos) {
            if (ended || Clock::now() > limit) {
                found = Clock::now();
                return false;
            }
            readSome(20);
        }
        found = Clock::now();
        return true;
    }

    // The period starts anew with each read: with 100 ms, output at 0, 60 and 150 ms lets this
    // return at about 250 ms.
    void quiet(int ms) {
        while (!ended && readSome(ms)) {
        }
    }

    // Unlike quiet, this lasts the given time whether or not output comes. Reading all the while
    // keeps the program from blocking on a full terminal buffer.
    void drain(double seconds) {
        const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
        while (!ended && Clock::now() < limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
            // A remainder below 1 ms is cut to 0 by the cast; asking for at least 1 ms keeps the
            // loop from spinning through polls that do not wait.
            readSome(static_cast<int>(std::max<long long>(1, left)));
        }
    }

    // Input and output are served in the same loop. If this only wrote, a program blocked on its
    // own output would stop reading keys, and neither side would move on.
    void write(const std::string& data) {
        mark();
        std::size_t done = 0;
        while (done < data.size()) {
            pollfd p[1] = {{master, static_cast<short>(POLLIN | POLLOUT), 0}};
            if (::poll(p, 1, 5000) <= 0) fail("program stopped taking input");
            if (p[0].revents & POLLIN) {
                const auto keep = t0;
                readSome(0);
                t0 = keep;
            }
            if (p[0].revents & POLLOUT) {
                // Small pieces let pending output be read in between: 1200 bytes go as 512, 512
                // and 176 when each piece is taken whole. After a short write the next round goes
                // on from `done`.
                const ssize_t n = ::write(master, data.data() + done, std::min<std::size_t>(data.size() - done, 512));
                if (n > 0) done += static_cast<std::size_t>(n);
            }
            if (p[0].revents & (POLLHUP | POLLERR)) fail("terminal closed while writing");
        }
    }

    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
        unsigned long long ns = 0;
        if (in >> ns) return static_cast<double>(ns) / 1e9;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or a ")", so counting
        // starts after the last one. The eleven fields skipped below run from the state to the
        // child major faults; user and system time follow, in clock ticks.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        unsigned long long user = 0, system = 0;
        fields >> user >> system;
        return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The kernel gives the figure in kB, so 5120 kB becomes 5 MB. The result is -1 when the line
    // is not there, as for a process that has ended, so the step belongs before exit or gone.
    double peakRssMb() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        }
        return -1;
    }

    // Resident KB per mapped file's name, from /proc/PID/smaps.
    std::map<std::string, double> residentByMapping() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
        std::map<std::string, double> kb;
        std::string line, name;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string first;
            fields >> first;
            if (first == "Rss:") {
                double value = 0;
                fields >> value;
                kb[name] += value;
            } else if (first.find('-') != std::string::npos && first.back() != ':') {
                std::string skip, path;
                for (int i = 0; i < 4; ++i) fields >> skip;
                fields >> path;
                name = path.empty() ? "[anonymous]" : fs::path(path).filename().string();
            }
        }
        return kb;
    }

    void finish() {
        // Up to 2500 rounds of about 2 ms make the 5 s limit. Output is still read meanwhile,
        // since a program blocked on its last screen could not exit.
        for (int i = 0; i < 2500 && pid > 0; ++i) {
            if (!ended)
                readSome(2);
            else
                ::usleep(2000);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                endedAt = Clock::now();
                pid = -1;
            }
        }
        // SIGKILL cannot be caught, so the blocking wait that follows returns. endedAt is then the
        // time of the kill, and a gone step records the whole wait.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            endedAt = Clock::now();
            pid = -1;
            std::fprintf(stderr, "pty_bench: the program did not end; killed\n");
        }
        ::close(master);
    }
};

struct Options {
    int runs = 5;
    std::string files;
    unsigned short cols = 80, rows = 25;
    std::vector<std::string> env;
    std::vector<std::string> steps;
    std::vector<std::string> program;
};

// Only the top level is copied; subdirectories are skipped. Without a template the program starts
// in an empty directory.
void copyTemplate(const std::string& from, const fs::path& to) {
    if (from.empty()) return;
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
    }
}

using Samples = std::map<std::string, std::vector<double>>;

void runOnce(const Options& o, Samples& samples, std::vector<std::string>& order) {
    char pattern[] = "/tmp/vestral-bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fail("mkdtemp");
    const fs::path dir = pattern;
    scratchDir = dir;
    copyTemplate(o.files, dir);

    Session s;
    winsize ws{o.rows, o.cols, 0, 0};
    s.mark();
    s.pid = ::forkpty(&s.master, nullptr, nullptr, &ws);
    if (s.pid < 0) fail("forkpty");
    if (s.pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(126);
        for (const auto& e : o.env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const auto& a : o.program) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    auto record = [&](const std::string& label, double value) {
        if (!samples.count(label)) order.push_back(label);
        samples[label].push_back(value);
    };
    for (const std::string& step : o.steps) {
        const auto colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "wait") {
            if (!s.waitFor(arg, 10)) fail("did not see \"" + arg + "\"; screen text so far: " + s.filter.text());
        } else if (verb == "key") {
            s.write(keyBytes(arg));
        } else if (verb == "text") {
            s.write(arg);
        } else if (verb == "paste") {
            const auto c2 = arg.find(':');
            s.write(std::string(std::stoul(arg.substr(0, c2)), arg.at(c2 + 1)));
        } else if (verb == "keys") {
            const auto c2 = arg.find(':');
            const std::string one = keyBytes(arg.substr(c2 + 1));
            std::string burst;
            for (unsigned long n = std::stoul(arg.substr(0, c2)); n > 0; --n) burst += one;
            s.write(burst);
        } else if (verb == "quiet") {
            s.quiet(std::stoi(arg));
        } else if (verb == "sleep") {
            s.drain(std::stod(arg) / 1000.0);
        } else if (verb == "bytes") {
            record(arg + " (bytes)", static_cast<double>(s.bytes));
        } else if (verb == "last") {
            record(arg + " (ms)", msSince(s.t0, s.lastByte));
        } else if (verb == "found") {
            record(arg + " (ms)", msSince(s.t0, s.found));
        } else if (verb == "cpu") {
            const auto c2 = arg.find(':');
            const double before = s.cpuSeconds();
            s.drain(std::stod(arg.substr(c2 + 1)));
            record(arg.substr(0, c2) + " (CPU s)", s.cpuSeconds() - before);
        } else if (verb == "rss") {
            record(arg + " (MB)", s.peakRssMb());
        } else if (verb == "map") {
            for (const auto& [name, kb] : s.residentByMapping()) {
                if (kb > 0) record(arg + ": " + name + " (KB)", kb);
            }
        } else if (verb == "seen") {
            const auto c2 = arg.find(':');
            record(arg.substr(0, c2) + " (1 = yes)", s.waitFor(arg.substr(c2 + 1), 5) ? 1 : 0);
        } else if (verb == "exit") {
            s.finish();
        } else if (verb == "gone") {
            s.finish();
            record(arg + " (ms)", msSince(s.t0, s.endedAt));
        } else {
            fail("unknown step " + step);
        }
    }
    if (s.pid > 0) s.finish();
    fs::remove_all(dir);
    scratchDir.clear();
}

// Takes a copy to sort, so the caller's samples stay in run order. The list must not be empty; a
// label enters `order` only together with its first sample. For 1, 2, 4, 9 the result is (2 + 4) /
// 2 = 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a == "--runs" && i + 1 < argc)
            o.runs = std::atoi(argv[++i]);
        else if (a == "--files" && i + 1 < argc)
            o.files = argv[++i];
        else if (a == "--env" && i + 1 < argc)
            o.env.emplace_back(argv[++i]);
        else if (a == "--size" && i + 1 < argc) {
            unsigned c = 80, r = 25;
            // Numbers that do not parse keep their defaults: "120x40" sets both, "120" alone
            // leaves 25 rows.
            std::sscanf(argv[++i], "%ux%u", &c, &r);
            o.cols = static_cast<unsigned short>(c);
            o.rows = static_cast<unsigned short>(r);
        } else
            o.steps.push_back(a);
    }
    // Steps over the "--". Without one, i is already argc, nothing is added, and the check below
    // ends the bench.
    for (++i; i < argc; ++i) o.program.emplace_back(argv[i]);
    if (o.program.empty()) fail("no program after --");
    ::signal(SIGPIPE, SIG_IGN);

    Samples samples;
    std::vector<std::string> order;
    for (int run = 0; run < o.runs; ++run) runOnce(o, samples, order);
    for (const auto& label : order) {
        const auto& v = samples[label];
        std::string all;
        for (double x : v) {
            char b[32];
            std::snprintf(b, sizeof b, "%s%.4g", all.empty() ? "" : " ", x);
            all += b;
        }
        std::printf("  %-44s %10.4g   (median of %zu: %s)\n", label.c_str(), median(v), v.size(), all.c_str());
    }
    return 0;
}
