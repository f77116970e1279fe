#include "console/curses_terminal.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "console/child_signals.hpp"
#include "console/cp437.hpp"

extern char** environ;

namespace vestral {

namespace {

// --- Signals: flags and a self-pipe that the key wait notices; an
// async-signal-safe reset for crashes.

volatile std::sig_atomic_t g_endSignal = 0;
int g_signalPipe[2] = {-1, -1};
int g_ttyFd = -1;
termios g_savedTermios{};
bool g_haveSavedTermios = false;

void onEndSignal(int sig) {
    g_endSignal = sig;
    const int saved = errno;
    if (g_signalPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onCrashSignal(int sig) {
    if (g_ttyFd >= 0) {
        if (g_haveSavedTermios) ::tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
        static const char reset[] = "\033[0m\033[?25h\033[?1049l\r\n";
        [[maybe_unused]] const ssize_t n = ::write(g_ttyFd, reset, sizeof reset - 1);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installSignalHandlers() {
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_signalPipe[0] = g_signalPipe[1] = -1;
    struct sigaction end {};
    end.sa_handler = onEndSignal;
    sigemptyset(&end.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &end, nullptr);
    struct sigaction crash {};
    crash.sa_handler = onCrashSignal;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &crash, nullptr);
}

// Where tputs sends the sequences written for a child.
FILE* g_childOutput = nullptr;
int putToChildOutput(int c) { return std::fputc(c, g_childOutput); }

// --- Keys.

constexpr int kCodeCtrlLeft = KEY_MAX + 1;
constexpr int kCodeCtrlRight = KEY_MAX + 2;
constexpr int kCodeCtrlEnd = KEY_MAX + 3;
constexpr int kCodeCtrlHome = KEY_MAX + 4;
constexpr int kCodeCtrlPageUp = KEY_MAX + 5;
constexpr int kCodeCtrlPageDown = KEY_MAX + 6;

struct KeyMapping {
    int curses;
    KeyPress key;
};

const KeyMapping kKeyTable[] = {
    {KEY_BACKSPACE, KeyPress::character(key::kBackspace)},
    {KEY_ENTER, KeyPress::character(key::kEnter)},
    {KEY_HOME, KeyPress::extended(key::kHome)},
    {KEY_A1, KeyPress::extended(key::kHome)},
    {KEY_UP, KeyPress::extended(key::kUp)},
    {KEY_PPAGE, KeyPress::extended(key::kPageUp)},
    {KEY_A3, KeyPress::extended(key::kPageUp)},
    {KEY_LEFT, KeyPress::extended(key::kLeft)},
    {KEY_B2, KeyPress::extended(76)},
    {KEY_RIGHT, KeyPress::extended(key::kRight)},
    {KEY_END, KeyPress::extended(key::kEnd)},
    {KEY_C1, KeyPress::extended(key::kEnd)},
    {KEY_DOWN, KeyPress::extended(key::kDown)},
    {KEY_NPAGE, KeyPress::extended(key::kPageDown)},
    {KEY_C3, KeyPress::extended(key::kPageDown)},
    {KEY_IC, KeyPress::extended(key::kIns)},
    {KEY_DC, KeyPress::extended(key::kDel)},
    {kCodeCtrlLeft, KeyPress::extended(key::kCtrlLeft)},
    {kCodeCtrlRight, KeyPress::extended(key::kCtrlRight)},
    {kCodeCtrlEnd, KeyPress::extended(key::kCtrlEnd)},
    {kCodeCtrlHome, KeyPress::extended(key::kCtrlHome)},
    {kCodeCtrlPageUp, KeyPress::extended(key::kCtrlPageUp)},
    {kCodeCtrlPageDown, KeyPress::extended(key::kCtrlPageDown)},
};

std::optional<KeyPress> mapKeyCode(int code) {
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return KeyPress::extended(static_cast<std::uint8_t>(key::kF1 + code - KEY_F(1)));
    if (code == KEY_F(11)) return KeyPress::extended(key::kF11);
    if (code == KEY_F(12)) return KeyPress::extended(key::kF12);
    for (const KeyMapping& m : kKeyTable) {
        if (m.curses == code) return m.key;
    }
    return std::nullopt;
}

std::optional<KeyPress> mapCharacter(wint_t wc) {
    if (wc == 127 || wc == 8) return KeyPress::character(key::kBackspace);
    if (wc == '\n' || wc == '\r') return KeyPress::character(key::kEnter);
    if (wc < 128) return KeyPress::character(static_cast<std::uint8_t>(wc));
    if (auto code = cp437FromUnicode(static_cast<char32_t>(wc))) return KeyPress::character(*code);
    return std::nullopt;  // no code page 437 code: dropped
}

// Sequences common terminals send that their terminfo entries often lack.
void defineMissingKeys() {
    const std::pair<const char*, int> sequences[] = {
        {"\033[1~", KEY_HOME},
        {"\033[7~", KEY_HOME},
        {"\033OH", KEY_HOME},
        {"\033[H", KEY_HOME},
        {"\033[4~", KEY_END},
        {"\033[8~", KEY_END},
        {"\033OF", KEY_END},
        {"\033[F", KEY_END},
        {"\033[5~", KEY_PPAGE},
        {"\033[6~", KEY_NPAGE},
        {"\033[2~", KEY_IC},
        {"\033[3~", KEY_DC},
        {"\033OA", KEY_UP},
        {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},
        {"\033OD", KEY_LEFT},
        {"\033[A", KEY_UP},
        {"\033[B", KEY_DOWN},
        {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},
        {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},
        {"\033OR", KEY_F(3)},
        {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)},
        {"\033[12~", KEY_F(2)},
        {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)},
        {"\033[15~", KEY_F(5)},
        {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)},
        {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)},
        {"\033[23~", KEY_F(11)},
        {"\033[24~", KEY_F(12)},
        {"\033[1;5D", kCodeCtrlLeft},
        {"\033[5D", kCodeCtrlLeft},
        {"\033Od", kCodeCtrlLeft},
        {"\033O5D", kCodeCtrlLeft},
        {"\033[1;5C", kCodeCtrlRight},
        {"\033[5C", kCodeCtrlRight},
        {"\033Oc", kCodeCtrlRight},
        {"\033O5C", kCodeCtrlRight},
        {"\033[1;5F", kCodeCtrlEnd},
        {"\033[4;5~", kCodeCtrlEnd},
        {"\033[8^", kCodeCtrlEnd},
        {"\033O5F", kCodeCtrlEnd},
        {"\033[1;5H", kCodeCtrlHome},
        {"\033[1;5~", kCodeCtrlHome},
        {"\033[7^", kCodeCtrlHome},
        {"\033O5H", kCodeCtrlHome},
        {"\033[5;5~", kCodeCtrlPageUp},
        {"\033[5^", kCodeCtrlPageUp},
        {"\033[6;5~", kCodeCtrlPageDown},
        {"\033[6^", kCodeCtrlPageDown},
    };
    // The terminal's own names for the Ctrl keys, looked up by name: their
    // numbers differ from one terminal type to the next.
    const std::pair<const char*, int> named[] = {
        {"kLFT5", kCodeCtrlLeft}, {"kRIT5", kCodeCtrlRight},  {"kEND5", kCodeCtrlEnd},
        {"kHOM5", kCodeCtrlHome}, {"kPRV5", kCodeCtrlPageUp}, {"kNXT5", kCodeCtrlPageDown},
    };
    for (const auto& [name, code] : named) {
        char* value = tigetstr(name);
        if (value != nullptr && value != reinterpret_cast<char*>(-1) && key_defined(value) != code)
            define_key(value, code);
    }
    for (const auto& [sequence, code] : sequences) {
        if (key_defined(sequence) == 0) define_key(sequence, code);
    }
}

// --- Glyphs and colours.

wchar_t asciiGlyph(std::uint8_t code) {
    switch (code) {
    case 201:
    case 187:
    case 200:
    case 188:
    case 204:
    case 185:
        return L'+';
    case 205:
        return L'=';
    case 186:
        return L'|';
    case 176:
    case 177:
    case 178:
    case 219:
        return L'#';
    default:
        return code >= 32 && code < 127 ? static_cast<wchar_t>(code) : L'?';
    }
}

constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

}  // namespace

struct CursesTerminal::Impl {
    FILE* tty = nullptr;
    SCREEN* screen = nullptr;
    int fd = -1;
    bool asciiOnly = false;
    bool colors = false;
    bool tooSmall = false;
    bool fullRepaint = true;
    bool haveShown = false;
    Screen shown;
    Screen latest;
    CursorShape shownShape = CursorShape::Hidden;
    std::map<std::pair<short, short>, short> pairs;
    std::deque<KeyPress> pending;
    int idleReadable = 0;

    ~Impl() {
        if (screen != nullptr) {
            if (shownShape != CursorShape::Hidden) {
                const std::string reset = capability("Se");
                if (!reset.empty()) putp(reset.c_str());
            }
            endwin();
            delscreen(screen);
        }
        if (tty != nullptr) std::fclose(tty);
        g_ttyFd = -1;
    }

    attr_t attributesFor(std::uint8_t attr, short& pair) {
        const int fg = attr & 15;
        const int bg = (attr >> 4) & 7;
        attr_t a = A_NORMAL;
        if (attr & 128) a |= A_BLINK;
        pair = 0;
        if (!colors) {
            if (fg >= 8) a |= A_BOLD;
            return a;
        }
        short fgColor = kPcToAnsi[fg & 7];
        if (fg >= 8) {
            if (COLORS >= 16)
                fgColor = static_cast<short>(fgColor + 8);
            else
                a |= A_BOLD;
        }
        const short bgColor = kPcToAnsi[bg];
        auto it = pairs.find({fgColor, bgColor});
        if (it == pairs.end()) {
            const auto next = static_cast<short>(pairs.size() + 1);
            if (next >= COLOR_PAIRS) return a;
            init_pair(next, fgColor, bgColor);
            it = pairs.emplace(std::make_pair(fgColor, bgColor), next).first;
        }
        pair = it->second;
        return a;
    }

    void drawCell(int row, int column, const Cell& cell) {
        wchar_t glyph[2] = {L' ', L'\0'};
        if (cell.code != 0 && !isControlCode(cell.code)) {
            glyph[0] = asciiOnly ? asciiGlyph(cell.code) : static_cast<wchar_t>(kCp437ToUnicode[cell.code]);
        }
        short pair = 0;
        const attr_t a = attributesFor(cell.attr, pair);
        cchar_t cc{};
        setcchar(&cc, glyph, a, pair, nullptr);
        // The bottom-right cell shows without scrolling but reports ERR.
        mvwadd_wch(stdscr, row - 1, column - 1, &cc);
    }

    void checkSize() {
        const bool small = getmaxy(stdscr) < Screen::kRows || getmaxx(stdscr) < Screen::kColumns;
        if (small) {
            werase(stdscr);
            const std::string text = "VESTRAL needs a terminal of 80x25; this one is " +
                                     std::to_string(getmaxx(stdscr)) + "x" + std::to_string(getmaxy(stdscr)) + ".";
            mvwaddnstr(stdscr, 0, 0, text.c_str(), getmaxx(stdscr));
            curs_set(0);
            wrefresh(stdscr);
        }
        if (tooSmall && !small) fullRepaint = true;
        tooSmall = small;
        if (!tooSmall && haveShown) show(latest);
    }

    void setCursorShape(CursorShape shape) {
        if (shape == CursorShape::Hidden) {
            curs_set(0);
        } else {
            curs_set(shape == CursorShape::Tall ? 2 : 1);
            const std::string ss = capability("Ss");
            // Underline for typing over, a block for inserting.
            if (!ss.empty()) putp(tiparm(ss.c_str(), shape == CursorShape::Tall ? 1 : 3));
        }
        shownShape = shape;
    }

    void show(const Screen& s) {
        latest = s;
        haveShown = true;
        if (tooSmall) return;
        if (fullRepaint) {
            clearok(curscr, TRUE);
            werase(stdscr);
        }
        for (int r = 1; r <= Screen::kRows; ++r) {
            for (int c = 1; c <= Screen::kColumns; ++c) {
                if (fullRepaint || !(s.cell(r, c) == shown.cell(r, c))) drawCell(r, c, s.cell(r, c));
            }
        }
        shown = s;
        fullRepaint = false;
        if (s.cursorShape() != CursorShape::Hidden) {
            const int column = s.cursorColumn() > Screen::kColumns ? Screen::kColumns : s.cursorColumn();
            wmove(stdscr, s.cursorRow() - 1, column - 1);
        }
        if (s.cursorShape() != shownShape) setCursorShape(s.cursorShape());
        wrefresh(stdscr);
    }

    // The child starts on a cleared normal screen showing what the program
    // showed (the shell's message of F1) as plain text, with the cursor where
    // the program left it. Written straight to the terminal: putp's output
    // would wait in ncurses' buffer until after the child.
    void writeForChild(const Screen& s) {
        g_childOutput = tty;
        auto emit = [](const std::string& sequence) {
            if (!sequence.empty()) tputs(sequence.c_str(), 1, putToChildOutput);
        };
        emit(capability("clear"));
        const std::string cup = capability("cup");
        if (haveShown && !cup.empty()) {
            auto blank = [&](int r, int c) {
                const std::uint8_t code = s.cell(r, c).code;
                return code == 0 || code == ' ' || isControlCode(code);
            };
            for (int r = 1; r <= Screen::kRows; ++r) {
                // Never the bottom-right cell: writing it could scroll.
                int last = r == Screen::kRows ? Screen::kColumns - 1 : Screen::kColumns;
                while (last >= 1 && blank(r, last)) --last;
                if (last < 1) continue;
                emit(tiparm(cup.c_str(), r - 1, 0));
                std::string text;
                for (int c = 1; c <= last; ++c) {
                    const std::uint8_t code = s.cell(r, c).code;
                    const wchar_t glyph = blank(r, c) ? L' '
                                          : asciiOnly ? asciiGlyph(code)
                                                      : static_cast<wchar_t>(kCp437ToUnicode[code]);
                    char bytes[MB_LEN_MAX];
                    std::mbstate_t state{};
                    const std::size_t n = std::wcrtomb(bytes, glyph, &state);
                    text.append(n == static_cast<std::size_t>(-1) ? std::string("?") : std::string(bytes, n));
                }
                std::fputs(text.c_str(), tty);
            }
            const int column = s.cursorColumn() > Screen::kColumns ? Screen::kColumns : s.cursorColumn();
            emit(tiparm(cup.c_str(), s.cursorRow() - 1, column - 1));
        }
        std::fflush(tty);
    }

    [[noreturn]] void endBySignal(int sig) {
        // Every edit is already on disk: restore the terminal and go.
        if (screen != nullptr) {
            endwin();
            delscreen(screen);
            screen = nullptr;
        }
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(sig);
        ::_exit(128 + sig);
    }

    void checkEndSignal() {
        if (g_endSignal != 0) endBySignal(g_endSignal);
    }

    void drainSignalPipe() {
        char buffer[64];
        while (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
    }

    // Blocks until the terminal has input, a signal came, or the timeout ends.
    // Returns false on a timeout.
    bool waitForInput(int timeoutMs, bool watchTerminal) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        const int n = ::poll(watchTerminal ? fds : fds + 1, watchTerminal ? 2 : 1, timeoutMs);
        if (n < 0) return true;  // a signal: look again
        drainSignalPipe();
        checkEndSignal();
        if (watchTerminal && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) endBySignal(SIGHUP);
        return n > 0;
    }

    // One key from ncurses, if any is ready; resizes handled on the way.
    std::optional<KeyPress> nextKey() {
        for (;;) {
            wint_t wc = 0;
            const int r = wget_wch(stdscr, &wc);
            if (r == ERR) return std::nullopt;
            idleReadable = 0;
            if (r == KEY_CODE_YES) {
                if (wc == KEY_RESIZE) {
                    checkSize();
                    continue;
                }
                if (auto k = mapKeyCode(static_cast<int>(wc))) return k;
                continue;
            }
            if (auto k = mapCharacter(wc)) return k;
        }
    }

    KeyPress readKey(bool wait) {
        for (;;) {
            checkEndSignal();
            while (auto k = nextKey()) pending.push_back(*k);
            if (!tooSmall && !pending.empty()) {
                const KeyPress k = pending.front();
                pending.pop_front();
                return k;
            }
            if (!wait) return {};
            // Readable over and over with nothing to read: the terminal is gone.
            if (waitForInput(-1, true) && ++idleReadable > 1000) endBySignal(SIGHUP);
        }
    }
};

CursesTerminal::CursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CursesTerminal::~CursesTerminal() = default;

std::unique_ptr<CursesTerminal> CursesTerminal::open() {
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "vestral: %s\n", why.c_str());
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    std::setlocale(LC_ALL, "");
    // ncursesw shows no glyph beyond ASCII outside a UTF-8 locale.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        impl->asciiOnly = true;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return fail("TERM is not set; the screen needs a terminal type");
    impl->tty = std::fopen("/dev/tty", "r+e");
    if (impl->tty == nullptr)
        return fail(std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")");
    impl->fd = fileno(impl->tty);
    if (::tcgetattr(impl->fd, &g_savedTermios) == 0) g_haveSavedTermios = true;
    g_ttyFd = impl->fd;
    impl->screen = newterm(term, impl->tty, impl->tty);
    if (impl->screen == nullptr) return fail(std::string("unknown terminal type '") + term + "'");
    set_term(impl->screen);
    if (capability("cup").empty()) {
        endwin();
        delscreen(impl->screen);
        impl->screen = nullptr;
        return fail(std::string("terminal type '") + term +
                    "' cannot place the cursor; a full-screen terminal is needed");
    }
    installSignalHandlers();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        impl->colors = true;
    }
    defineMissingKeys();
    impl->checkSize();
    return std::unique_ptr<CursesTerminal>(new CursesTerminal(std::move(impl)));
}

void CursesTerminal::present(const Screen& screen) {
    impl_->checkEndSignal();
    impl_->show(screen);
}

KeyPress CursesTerminal::readKey(bool wait) { return impl_->readKey(wait); }

void CursesTerminal::bell() {
    beep();
    std::fflush(impl_->tty);
}

void CursesTerminal::pause(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        impl_->checkEndSignal();
        // A key already waiting (typed ahead, pasted) ends the pause; it stays queued.
        if (!impl_->pending.empty()) return;
        pollfd tty{impl_->fd, POLLIN, 0};
        if (::poll(&tty, 1, 0) > 0 && (tty.revents & POLLIN)) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        impl_->waitForInput(static_cast<int>(left.count()), true);
    }
}

void CursesTerminal::discardTypeahead() {
    impl_->pending.clear();
    flushinp();
}

bool CursesTerminal::stdioRedirected() const { return !::isatty(0) || !::isatty(1); }

void CursesTerminal::runChild(const ChildCommand& command) {
    Impl& t = *impl_;
    def_prog_mode();
    endwin();
    // endwin leaves the alternate screen; the child starts on a cleared one.
    t.writeForChild(t.latest);

    int spawnError = 0;
    {
        const IgnoreInterruptsWhileChildRuns guard;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig :
             {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGWINCH, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
            sigaddset(&defaults, sig);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdioRedirected()) {
            // An interactive shell on /dev/null would end at once.
            for (int target : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, target, "/dev/tty", O_RDWR, 0);
        }

        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
        for (const std::string& extra : command.environment) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(envStrings, [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; });
            envStrings.push_back(extra);
        }
        std::vector<char*> envp;
        for (std::string& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = command.argv;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_t pid = -1;
        spawnError = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (spawnError == 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    reset_prog_mode();
    t.fullRepaint = true;
    t.shownShape = CursorShape::Normal;
    t.checkSize();
    if (spawnError != 0)
        throw RunTimeError(spawnError == ENOMEM ? err::kOutOfMemory : err::kIllegalFunctionCall, "runCommand");
}

}  // namespace vestral
