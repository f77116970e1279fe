// How long an edit by another copy takes to reach an idle copy's screen:
// one copy idle on the main screen in a pseudo-terminal, another writing
// one entry (`vestral --import` of one contact, a locked write as the
// editor's). Timed from the write itself (the kernel's notice of it on the
// file) to the idle copy's first byte of redraw. Printed, never asserted.
// Each run stores the next blank entry: ten runs stay on the first page.
// Usage: vestral_wake_latency VESTRAL DIR RUNS   (DIR holds the three files)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads what the pty has until it is quiet for `quietMs`; returns it.
std::string drain(int fd, int quietMs) {
    std::string got;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0) return got;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

bool waitFor(int fd, const std::string& text, int ms) {
    std::string seen;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        seen += drain(fd, 50);
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s VESTRAL DIR RUNS\n", argv[0]);
        return 2;
    }
    const std::string vestral = argv[1], dir = argv[2];
    const int runs = std::atoi(argv[3]);
    if (::chdir(dir.c_str()) != 0) return 2;
    winsize size{25, 80, 0, 0};
    int master = -1;
    const pid_t idle = ::forkpty(&master, nullptr, nullptr, &size);
    if (idle == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::execl(vestral.c_str(), vestral.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (!waitFor(master, "Enter", 5000)) return 3;
    drain(master, 200);
    [[maybe_unused]] ssize_t w = ::write(master, "\r", 1);
    drain(master, 500);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, "FAXNAMES.DAT", IN_MODIFY);
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        {
            std::ofstream csv("one.csv");
            csv << "Company,Fax\r\nFirm " << run << ",+1 212 555 " << 1000 + run << "\r\n";
        }
        drain(master, 100);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(vestral.c_str(), vestral.c_str(), "--import", "one.csv", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::optional<Clock::time_point> written, shown;
        while (!shown) {
            pollfd p[2] = {{watch, POLLIN, 0}, {master, POLLIN, 0}};
            if (::poll(p, 2, 3000) <= 0) break;
            const auto now = Clock::now();
            if (p[0].revents & POLLIN) {
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
                if (!written) written = now;
            }
            if (p[1].revents & POLLIN) {
                char buffer[65536];
                [[maybe_unused]] ssize_t n = ::read(master, buffer, sizeof buffer);
                if (written) shown = now;
            }
        }
        ::waitpid(writer, nullptr, 0);
        if (written && shown) latencies.push_back(std::chrono::duration<double, std::milli>(*shown - *written).count());
        drain(master, 300);
    }
    [[maybe_unused]] ssize_t q = ::write(master, "q", 1);
    drain(master, 300);
    ::kill(idle, SIGTERM);
    ::waitpid(idle, nullptr, 0);
    if (latencies.empty()) return 4;
    std::sort(latencies.begin(), latencies.end());
    std::printf("  write to the other copy's redraw (ms)  %.2f  (median of %zu; least %.2f, most %.2f)\n",
                latencies[latencies.size() / 2], latencies.size(), latencies.front(), latencies.back());
    return 0;
}
