// The program's real output replayed in a terminal emulator (libvterm):
// runs the built program on a pseudo-terminal, plays a few key scripts,
// feeds every byte to libvterm, checks after each key that the emulator
// shows the screen the program's own model holds (run on the fake terminal
// with the same keys), and prices the least any writer could have sent
// for each change, from the emulator's screens (see leastBytes). The least
// printed is a lower bound, and sent / least the overhead.
//
//   replay_least DATA_DIR PROGRAM
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "common/cp437.hpp"
#include "fake_terminal.hpp"
#include "model_screens.hpp"

namespace {

using vestral::KeyPress;
using vestral::Screen;
namespace key = vestral::key;
namespace fs = std::filesystem;

struct Look {
    std::uint32_t glyph = ' ';
    int fg = -1, bg = -1;
    bool blink = false, bold = false;
    bool operator==(const Look&) const = default;
};

struct Shot {
    std::vector<Look> cells = std::vector<Look>(Screen::kRows * Screen::kColumns);
    bool cursorVisible = false;
    int row = 0, column = 0;
};

class Emulator {
public:
    Emulator() : vt_(vterm_new(Screen::kRows, Screen::kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    Shot shot() const {
        Shot s;
        VTermState* state = vterm_obtain_state(vt_);
        for (int r = 0; r < Screen::kRows; ++r) {
            for (int c = 0; c < Screen::kColumns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                Look look;
                look.glyph = cell.chars[0] == 0 ? ' ' : cell.chars[0];
                look.fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : indexOf(cell.fg);
                look.bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : indexOf(cell.bg);
                look.blink = cell.attrs.blink;
                look.bold = cell.attrs.bold;
                s.cells[static_cast<std::size_t>(r * Screen::kColumns + c)] = look;
            }
        }
        VTermPos pos{};
        vterm_state_get_cursorpos(state, &pos);
        s.row = pos.row;
        s.column = pos.col;
        s.cursorVisible = visible_;
        return s;
    }

private:
    static int indexOf(VTermColor c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2; }
    static int onProp(VTermProp prop, VTermValue* value, void* self) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(self)->visible_ = value->boolean != 0;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{nullptr, nullptr, nullptr, onProp, nullptr, nullptr, nullptr, nullptr};
    bool visible_ = true;
};

bool isBlank(const Look& l) { return l.glyph == ' '; }
// Two cells look the same: a blank shows only its background.
bool looksSame(const Look& a, const Look& b) { return isBlank(a) && isBlank(b) ? a.bg == b.bg : a == b; }

int utf8Length(std::uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }

constexpr int kRows = Screen::kRows;
constexpr int kColumns = Screen::kColumns;
constexpr int kCells = kRows * kColumns;
int digits(int n) { return n < 10 ? 1 : 2; }
// CSI H, CSI r H, CSI ; c H, CSI r ; c H (0-based in, 1-based sent).
int addressBytes(int r, int c) {
    if (c == 0) return r == 0 ? 3 : 3 + digits(r + 1);
    return 4 + (r == 0 ? 0 : digits(r + 1)) + digits(c + 1);
}

// The fewest bytes that take the cursor from one cell to every other, over
// every way a terminal of this kind has to move it: the one-byte controls
// (line feed, carriage return, backspace, tab to the terminal's own stops
// every 8 columns), writing an unchanged cell's glyph again, ESC M/D/E, and
// the cursor sequences of ECMA-48 (CSI with or without a count, absolute or
// relative, tabs forward and back) at their real lengths. The saved cursor is
// not a cell the change needs (the program never saves it), so ESC 8 does not
// count.
std::vector<int> movesFrom(int start, const std::vector<Look>& unchanged, const std::vector<bool>& same) {
    std::vector<int> dist(kCells);
    // Addressing (CSI r;c H and its shorter forms) costs the same from anywhere.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) dist[static_cast<std::size_t>(r * kColumns + c)] = addressBytes(r, c);
    dist[static_cast<std::size_t>(start)] = 0;
    // Costs are small: a queue per cost.
    std::vector<std::vector<int>> queue(16);
    queue[0].push_back(start);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const int i = r * kColumns + c;
            if (i != start) queue[static_cast<std::size_t>(dist[static_cast<std::size_t>(i)])].push_back(i);
        }
    std::vector<bool> done(kCells, false);
    for (std::size_t cost = 0; cost < queue.size(); ++cost) {
        for (std::size_t k = 0; k < queue[cost].size(); ++k) {
            const int i = queue[cost][k];
            const auto ui = static_cast<std::size_t>(i);
            if (done[ui] || dist[ui] != static_cast<int>(cost)) continue;
            done[ui] = true;
            const int r = i / kColumns, c = i % kColumns;
            auto reach = [&](int row, int column, int bytes) {
                row = std::clamp(row, 0, kRows - 1);
                column = std::clamp(column, 0, kColumns - 1);
                const auto j = static_cast<std::size_t>(row * kColumns + column);
                const int d = dist[ui] + bytes;
                if (d < dist[j] && static_cast<std::size_t>(d) < queue.size()) {
                    dist[j] = d;
                    queue[static_cast<std::size_t>(d)].push_back(static_cast<int>(j));
                }
            };
            const int nextStop = std::min((c / 8 + 1) * 8, kColumns - 1);
            if (r + 1 < kRows) reach(r + 1, c, 1);  // LF, VT, FF (below the last row they scroll)
            reach(r, 0, 1);                         // CR
            if (c > 0) reach(r, c - 1, 1);          // BS
            reach(r, nextStop, 1);                  // HT
            if (c + 1 < kColumns && same[ui]) reach(r, c + 1, utf8Length(unchanged[ui].glyph));
            if (r > 0) reach(r - 1, c, 2);          // ESC M
            if (r + 1 < kRows) reach(r + 1, 0, 2);  // ESC E
            for (int n = 1; n <= kColumns; ++n) {
                const int bytes = 2 + (n == 1 ? 1 : 1 + digits(n));  // CSI [n] final
                if (n <= kRows) {
                    reach(r - n, c, bytes);  // CUU
                    reach(r + n, c, bytes);  // CUD
                    reach(r + n, 0, bytes);  // CNL
                    reach(r - n, 0, bytes);  // CPL
                    reach(n - 1, c, bytes);  // VPA
                }
                reach(r, c + n, bytes);  // CUF
                reach(r, c - n, bytes);  // CUB
                reach(r, n - 1, bytes);  // HPA, CHA
                if (n <= kColumns / 8) {
                    reach(r, (c / 8 + n) * 8, bytes);                         // CHT
                    reach(r, c == 0 ? 0 : ((c - 1) / 8 - n + 1) * 8, bytes);  // CBT
                }
            }
        }
    }
    return dist;
}

// The least any writer could send for the change from one screen to the
// next, priced from what the emulator shows:
//   - every changed cell that is not blank: its glyph's UTF-8 bytes, or
//     for the same glyph again a repeat (3 bytes at least);
//   - the changed blanks of a run: as spaces, or one erase (3 bytes at least);
//   - every run of changed cells: the cheapest move onto its first cell from
//     where the cursor was or from the end of another run (a run written in
//     pieces needs at least as much);
//   - the cursor's cell, when it shows: the cheapest move onto it;
//   - every further attribute the changed cells need: 3 bytes at least;
//   - the cursor shown or hidden: 3 bytes at least.
long leastBytes(const Shot& from, const Shot& to) {
    struct Run {
        int first, end;          // cells; end is one past the last
        std::vector<int> exits;  // where the cursor may be once the run is written
    };
    std::vector<Run> runs;
    long total = 0;
    std::set<std::tuple<int, int, bool, bool>> attributes;
    std::vector<bool> same(kCells);
    for (int i = 0; i < kCells; ++i)
        same[static_cast<std::size_t>(i)] =
            looksSame(from.cells[static_cast<std::size_t>(i)], to.cells[static_cast<std::size_t>(i)]);
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kColumns) {
            if (same[static_cast<std::size_t>(r * kColumns + c)]) {
                ++c;
                continue;
            }
            Run run{r * kColumns + c, 0, {}};
            long blanks = 0;
            for (; c < kColumns && !same[static_cast<std::size_t>(r * kColumns + c)]; ++c) {
                const Look& l = to.cells[static_cast<std::size_t>(r * kColumns + c)];
                if (isBlank(l)) {
                    ++blanks;
                    run.exits.push_back(r * kColumns + c);  // an erase may start here
                } else {
                    attributes.insert({l.fg, l.bg, l.blink, l.bold});
                    // The same glyph again may be one repeat (CSI n b), where
                    // the terminal has it.
                    int repeats = 0;
                    while (c + 1 < kColumns && !same[static_cast<std::size_t>(r * kColumns + c + 1)] &&
                           to.cells[static_cast<std::size_t>(r * kColumns + c + 1)] == l) {
                        ++repeats;
                        ++c;
                    }
                    total += utf8Length(l.glyph);
                    if (repeats > 0)
                        total += std::min(repeats * utf8Length(l.glyph), 3 + (repeats == 1 ? 0 : digits(repeats)));
                }
            }
            run.end = r * kColumns + c;
            // Past the last column the next glyph lands on the next row.
            run.exits.push_back(c < kColumns ? run.end : r * kColumns + kColumns - 1);
            if (c == kColumns && r + 1 < kRows) run.exits.push_back(run.end);
            total += std::min<long>(blanks, 3);
            runs.push_back(std::move(run));
        }
    }
    // The cheapest arrival at each run (and at the cursor) from any other exit.
    std::vector<int> arrival(runs.size() + 1, 1 << 20);
    const int cursor = to.row * kColumns + to.column;
    auto arrive = [&](int source, std::size_t own) {
        const std::vector<int> dist = movesFrom(source, to.cells, same);
        for (std::size_t j = 0; j < runs.size(); ++j)
            if (j != own) arrival[j] = std::min(arrival[j], dist[static_cast<std::size_t>(runs[j].first)]);
        arrival[runs.size()] = std::min(arrival[runs.size()], dist[static_cast<std::size_t>(cursor)]);
    };
    arrive(from.row * kColumns + from.column, runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (int exit : runs[i].exits) arrive(exit, i);
    for (std::size_t j = 0; j < runs.size(); ++j) total += arrival[j];
    if (to.cursorVisible) total += arrival[runs.size()];
    if (attributes.size() > 1) total += 3 * static_cast<long>(attributes.size() - 1);
    if (to.cursorVisible != from.cursorVisible) total += 3;
    return total;
}

// What the model's screen must look like in the emulator: its glyphs, and
// for cells that are not blank whether they blink and whether they are the
// bright colour.
std::string differences(const Screen& model, const Shot& shot) {
    std::string out;
    for (int r = 1; r <= Screen::kRows; ++r) {
        for (int c = 1; c <= Screen::kColumns; ++c) {
            const vestral::Cell& cell = model.cell(r, c);
            const std::uint32_t glyph =
                cell.code == 0 || vestral::isControlCode(cell.code) ? U' ' : vestral::kCp437ToUnicode[cell.code];
            const Look& l = shot.cells[static_cast<std::size_t>((r - 1) * Screen::kColumns + c - 1)];
            bool ok = l.glyph == glyph && l.bg == 0;
            if (ok && glyph != U' ') ok = l.blink == ((cell.attr & 128) != 0);
            if (!ok && out.size() < 400) out += " (" + std::to_string(r) + "," + std::to_string(c) + ")";
        }
    }
    if (model.cursorShape() != vestral::CursorShape::Hidden &&
        (!shot.cursorVisible || shot.row != model.cursorRow() - 1 ||
         shot.column != std::min(model.cursorColumn(), Screen::kColumns) - 1))
        out += " cursor";
    return out;
}

using vestral::bench::screensAtWaits;

class Pty {
public:
    Pty(const fs::path& data, const std::string& program) {
        char pattern[] = "/tmp/vestral-replay-run.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        for (const auto& f : fs::directory_iterator(data)) fs::copy_file(f.path(), dir_ / f.path().filename());
        winsize ws{Screen::kRows, Screen::kColumns, 0, 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) _exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("LC_ALL");
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Pty() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return pid_ > 0 && master_ >= 0; }
    void write(const std::string& bytes) const {
        [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
    }
    // Everything the program writes until it has been quiet for `quietMs`.
    std::string readQuiet(int quietMs) const {
        std::string out;
        char buffer[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) return out;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int master_ = -1;
};

std::string bytesOf(const KeyPress& k) {
    if (k.isCharacter()) return std::string(1, static_cast<char>(k.code));
    if (k.isExtended(key::kPageDown)) return "\033[6~";
    if (k.isExtended(key::kPageUp)) return "\033[5~";
    return {};
}

KeyPress ch(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }

struct Script {
    const char* what;  // the change the last key makes
    std::vector<KeyPress> keys;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: replay_least DATA_DIR PROGRAM\n");
        return 2;
    }
    const fs::path data = fs::absolute(argv[1]);
    const Script scripts[] = {
        {"one PgDn", {KeyPress::character(key::kEnter), KeyPress::extended(key::kPageDown)}},
        {"one PgUp", {KeyPress::character(key::kEnter), KeyPress::extended(key::kPageUp)}},
        {"one typed character at a prompt", {KeyPress::character(key::kEnter), ch('E'), ch('1')}},
        {"one typed character in the field editor",
         {KeyPress::character(key::kEnter), ch('E'), ch('1'), KeyPress::character(key::kEnter), ch('x')}},
        {"notice to main screen", {KeyPress::character(key::kEnter)}},
    };
    int failures = 0;
    for (const Script& script : scripts) {
        const std::vector<Screen> model = screensAtWaits(data, script.keys);
        Pty pty(data, fs::absolute(argv[2]).string());
        if (!pty.ok() || model.size() < script.keys.size() + 1) {
            std::printf("%s: could not run\n", script.what);
            ++failures;
            continue;
        }
        Emulator emulator;
        emulator.feed(pty.readQuiet(300));
        Shot before = emulator.shot();
        std::string mismatch = differences(model[0], before);
        std::size_t sent = 0;
        for (std::size_t k = 0; k < script.keys.size(); ++k) {
            before = emulator.shot();
            pty.write(bytesOf(script.keys[k]));
            const std::string out = pty.readQuiet(200);
            emulator.feed(out);
            sent = out.size();
            const std::string d = differences(model[k + 1], emulator.shot());
            if (!d.empty() && mismatch.empty()) mismatch = "after key " + std::to_string(k + 1) + ":" + d;
        }
        const long least = leastBytes(before, emulator.shot());
        std::printf("%s: sent %zu, least %ld, %.2fx; the emulator shows the model's screen: %s\n", script.what, sent,
                    least, least > 0 ? static_cast<double>(sent) / static_cast<double>(least) : 0.0,
                    mismatch.empty() ? "yes" : ("no," + mismatch).c_str());
        if (!mismatch.empty()) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
