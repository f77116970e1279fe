// The real terminal's output on ncursesw, and the loop that reads its keys:
// the only file that includes <curses.h>. Keys are decoded by KeyDecoder,
// children started by the child-process module, signals and the way back
// to the shell live in terminal_signals.
#include "console/curses_terminal.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include "console/child_process.hpp"
#include "console/child_signals.hpp"
#include "console/cp437.hpp"
#include "console/key_decoder.hpp"
#include "console/terminal_signals.hpp"

namespace vestral {

namespace {

using Clock = std::chrono::steady_clock;

// How long the rest of an escape sequence may take to arrive.
constexpr int kEscDelayMs = 25;
// During a long burst of keys the screen still shows progress this often.
constexpr auto kBurstRepaint = std::chrono::milliseconds(50);
constexpr std::size_t kReadChunk = 4096;
// Bytes read in one go before the keys are handed out.
constexpr std::size_t kReadLimit = 64 * 1024;

constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// A capability with its padding removed, for writing without tputs.
std::string plain(std::string sequence) {
    std::string out;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i] == '$' && i + 1 < sequence.size() && sequence[i + 1] == '<') {
            const std::size_t end = sequence.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += sequence[i];
    }
    return out;
}

std::vector<KeySequence> terminalKeySequences() {
    std::vector<KeySequence> keys;
    for (const auto& [name, key] : terminfoKeyNames()) {
        const std::string value = capability(name.c_str());
        if (!value.empty()) keys.push_back({value, key});
    }
    return keys;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

struct CursesTerminal::Impl {
    tty::UndoList undo;
    FILE* tty = nullptr;
    SCREEN* screen = nullptr;
    int fd = -1;
    bool asciiOnly = false;
    bool colors = false;
    bool tooSmall = false;
    bool fullRepaint = true;
    bool haveShown = false;
    bool dirty = false;     // `latest` is not on the terminal yet
    bool bellOwed = false;  // a bell refused during a burst, rung with the next draw
    Clock::time_point lastDraw{};
    Screen shown;
    Screen latest;
    CursorShape shownShape = CursorShape::Hidden;
    std::string cursorShapeFormat;  // Ss, when the terminal has it
    std::map<std::pair<short, short>, short> pairs;
    KeyDecoder decoder;

    ~Impl() { undo.undoAll(); }

    bool shownBlank() const {
        for (int r = 1; r <= Screen::kRows; ++r) {
            for (int c = 1; c <= Screen::kColumns; ++c) {
                if (glyphFor(shown.cell(r, c).code) != L' ') return false;
            }
        }
        return true;
    }

    [[noreturn]] void endBySignal(int sig) { tty::endBySignal(sig, undo); }

    // --- Output.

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

    wchar_t glyphFor(std::uint8_t code) const {
        if (code == 0 || isControlCode(code)) return L' ';
        return asciiOnly ? static_cast<wchar_t>(asciiGlyph(code)) : static_cast<wchar_t>(kCp437ToUnicode[code]);
    }

    void drawCell(int row, int column, const Cell& cell) {
        wchar_t glyph[2] = {glyphFor(cell.code), L'\0'};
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
        if (!tooSmall && haveShown) draw();
    }

    // Written on the terminal device after ncurses has flushed, so that it
    // lands in order with the screen (never on standard output).
    void writeCursorShape(CursorShape shape) {
        if (cursorShapeFormat.empty() || shape == CursorShape::Hidden) return;
        // Underline for typing over, a block for inserting.
        writeAll(fd, plain(tiparm(cursorShapeFormat.c_str(), shape == CursorShape::Tall ? 1 : 3)));
    }

    void draw() {
        const Screen& s = latest;
        dirty = false;
        lastDraw = Clock::now();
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
        const bool shapeChanged = s.cursorShape() != shownShape;
        if (shapeChanged)
            curs_set(s.cursorShape() == CursorShape::Hidden ? 0 : s.cursorShape() == CursorShape::Tall ? 2 : 1);
        if (bellOwed) {
            bellOwed = false;
            beep();
        }
        wrefresh(stdscr);
        if (shapeChanged) writeCursorShape(s.cursorShape());
        shownShape = s.cursorShape();
    }

    void show(const Screen& s) {
        latest = s;
        haveShown = true;
        // A key already waiting will change the screen again: draw once
        // the burst is over, or now and then during a long one.
        if (inputWaiting() && Clock::now() - lastDraw < kBurstRepaint) {
            dirty = true;
            return;
        }
        draw();
    }

    void drawIfBehind() {
        if (dirty || bellOwed) draw();
    }

    // The child starts on a cleared normal screen showing what the program
    // showed (the shell's message of F1) in grey on black, with the cursor
    // where the program left it. Written straight to the terminal.
    void writeForChild(const Screen& s) {
        std::string out;
        auto emit = [&](const std::string& sequence) { out += plain(sequence); };
        if (colors) {
            const std::string setaf = capability("setaf"), setab = capability("setab");
            if (!setaf.empty() && !setab.empty()) {
                emit(tiparm(setaf.c_str(), COLOR_WHITE));
                emit(tiparm(setab.c_str(), COLOR_BLACK));
            }
        }
        emit(capability("clear"));
        const std::string cup = capability("cup");
        if (haveShown && !cup.empty()) {
            auto blank = [&](int r, int c) { return glyphFor(s.cell(r, c).code) == L' '; };
            for (int r = 1; r <= Screen::kRows; ++r) {
                // Never the bottom-right cell: writing it could scroll.
                int last = r == Screen::kRows ? Screen::kColumns - 1 : Screen::kColumns;
                while (last >= 1 && blank(r, last)) --last;
                if (last < 1) continue;
                emit(tiparm(cup.c_str(), r - 1, 0));
                for (int c = 1; c <= last; ++c) {
                    char bytes[MB_LEN_MAX];
                    std::mbstate_t state{};
                    const std::size_t n = std::wcrtomb(bytes, glyphFor(s.cell(r, c).code), &state);
                    out.append(n == static_cast<std::size_t>(-1) ? std::string("?") : std::string(bytes, n));
                }
            }
            const int column = s.cursorColumn() > Screen::kColumns ? Screen::kColumns : s.cursorColumn();
            emit(tiparm(cup.c_str(), s.cursorRow() - 1, column - 1));
        }
        writeAll(fd, out);
    }

    // --- Input.

    void handleSignals() {
        if (const int sig = tty::pendingEndSignal(); sig != 0) endBySignal(sig);
        if (tty::takeResize()) {
            winsize size{};
            if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
                resize_term(size.ws_row, size.ws_col);
            checkSize();
        }
        if (tty::takeResume()) {
            // The shell had the terminal: take it back and draw it all.
            endwin();
            reset_prog_mode();
            fullRepaint = true;
            shownShape = CursorShape::Normal;
            if (!tooSmall && haveShown) draw();
        }
    }

    bool terminalReadable(int timeoutMs) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    bool inputWaiting() const { return decoder.hasKey() || decoder.holdsPartial() || terminalReadable(0); }

    // Reads what the terminal has, without waiting.
    void readAvailable() {
        char buffer[kReadChunk];
        std::size_t total = 0;
        while (total < kReadLimit && terminalReadable(0)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
            if (n <= 0) endBySignal(SIGHUP);  // the terminal is gone
            decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            total += static_cast<std::size_t>(n);
        }
    }

    // Blocks until the terminal or one of `watch` is readable, a signal
    // came, or the timeout (-1: none) ends; returns the ready descriptor,
    // `fd` for the terminal, or -1.
    int waitInput(int timeoutMs, std::span<const int> watch = {}) {
        std::vector<pollfd> fds;
        fds.reserve(watch.size() + 2);
        fds.push_back({fd, POLLIN, 0});
        fds.push_back({tty::wakeFd(), POLLIN, 0});
        for (int w : watch) fds.push_back({w, POLLIN, 0});
        const int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
        if (n <= 0) return -1;
        if (fds[1].revents != 0) tty::drainWake();
        if (fds[0].revents != 0) return fd;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents != 0) return fds[i].fd;
        }
        return -1;
    }

    // A key if one is complete; waits out the Esc delay for a partial one.
    std::optional<KeyPress> takeKey() {
        for (;;) {
            handleSignals();
            readAvailable();
            if (tooSmall) return std::nullopt;
            if (auto k = decoder.next()) return k;
            if (!decoder.holdsPartial()) return std::nullopt;
            if (waitInput(kEscDelayMs) != fd) decoder.expire();
        }
    }

    WaitResult waitEvent(bool wait, std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout) {
        const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
        for (;;) {
            if (auto k = takeKey()) return {*k};
            if (!wait) {
                drawIfBehind();
                return {};
            }
            drawIfBehind();
            int timeoutMs = -1;
            if (deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) return {{}, -1, true};
                timeoutMs = static_cast<int>(left.count()) + 1;
            }
            const int ready = waitInput(timeoutMs, watch);
            if (ready >= 0 && ready != fd) return {{}, ready, false};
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
    // A terminal whose locale names another encoding gets the plain-ASCII
    // glyphs rather than UTF-8 bytes it would show as something else.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    GlyphOutput output = glyphOutputFor(ctype != nullptr ? ctype : "C", nl_langinfo(CODESET));
    if (output == GlyphOutput::SwitchToUtf8 && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        output = GlyphOutput::Ascii;
    const bool utf8 = output != GlyphOutput::Ascii;
    impl->asciiOnly = !utf8;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return fail("TERM is not set; the screen needs a terminal type");
    impl->tty = std::fopen("/dev/tty", "r+e");
    if (impl->tty == nullptr)
        return fail(std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")");
    Impl& t = *impl;
    t.undo.push([&t] { std::fclose(t.tty); });
    t.fd = fileno(t.tty);
    tty::SignalSetup signals;
    signals.ttyFd = t.fd;
    if (::tcgetattr(t.fd, &signals.shellModes) == 0) {
        const termios saved = signals.shellModes;
        // Whatever state ncurses is in, the modes found at start come back.
        t.undo.push([&t, saved] { ::tcsetattr(t.fd, TCSADRAIN, &saved); });
    }
    signals.leaveSequence = "\033[0m\033[?25h\033[?1049l\r\n";
    // Ours before ncurses starts, so that it installs none of its own.
    tty::installSignals(signals, t.undo);
    t.screen = newterm(term, t.tty, t.tty);
    if (t.screen == nullptr) return fail(std::string("unknown terminal type '") + term + "'");
    set_term(t.screen);
    t.undo.push([&t] {
        if (t.screen == nullptr) return;
        const bool blankAtEnd = t.haveShown && t.shownBlank();
        endwin();
        std::string after;
        if (!t.cursorShapeFormat.empty()) after += plain(tiparm(t.cursorShapeFormat.c_str(), 0));
        // Without an alternate screen the cleared screen stays: the shell
        // prompt belongs at its top-left, not at its bottom.
        if (blankAtEnd && capability("smcup").empty()) after += plain(capability("home"));
        writeAll(t.fd, after);
        delscreen(t.screen);
        t.screen = nullptr;
    });
    if (capability("cup").empty()) {
        return fail(std::string("terminal type '") + term +
                    "' cannot place the cursor; a full-screen terminal is needed");
    }
    t.cursorShapeFormat = capability("Ss");
    {
        std::string leave = plain(capability("sgr0")) + plain(capability("cnorm")) + plain(capability("rmkx")) +
                            plain(capability("rmcup"));
        if (!t.cursorShapeFormat.empty()) leave += plain(tiparm(t.cursorShapeFormat.c_str(), 0));
        tty::setLeaveSequence(leave + "\r\n");
    }
    raw();
    noecho();
    nonl();
    // Application keypad mode; the keys it sends are decoded here, not by ncurses.
    keypad(stdscr, TRUE);
    typeahead(-1);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        t.colors = true;
    }
    t.decoder = KeyDecoder(terminalKeySequences(), utf8);
    t.checkSize();
    return std::unique_ptr<CursesTerminal>(new CursesTerminal(std::move(impl)));
}

void CursesTerminal::present(const Screen& screen) {
    impl_->handleSignals();
    impl_->show(screen);
}

KeyPress CursesTerminal::readKey(bool wait) { return impl_->waitEvent(wait, {}, std::nullopt).key; }

WaitResult CursesTerminal::waitEvent(std::span<const int> watch, std::optional<std::chrono::milliseconds> timeout) {
    return impl_->waitEvent(true, watch, timeout);
}

void CursesTerminal::bell() {
    // One bell for a burst of refused keys.
    if (impl_->inputWaiting()) {
        impl_->bellOwed = true;
        return;
    }
    impl_->drawIfBehind();
    beep();
    wrefresh(stdscr);
}

void CursesTerminal::pause(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    for (;;) {
        impl_->handleSignals();
        // A key already waiting (typed ahead, pasted) ends the pause; it stays queued.
        if (impl_->inputWaiting()) return;
        impl_->drawIfBehind();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        impl_->waitInput(static_cast<int>(left.count()) + 1);
    }
}

void CursesTerminal::discardTypeahead() {
    impl_->decoder.clear();
    ::tcflush(impl_->fd, TCIFLUSH);
}

bool CursesTerminal::stdioRedirected() const { return !::isatty(0) || !::isatty(1); }

void CursesTerminal::runChild(const ChildCommand& command) {
    Impl& t = *impl_;
    t.drawIfBehind();
    def_prog_mode();
    endwin();
    // endwin leaves the alternate screen; the child starts on a cleared one.
    t.writeForChild(t.latest);

    child::Options options;
    options.argv = command.argv;
    options.environment = command.environment;
    options.stdioOnTerminal = stdioRedirected();
    int spawnError = 0;
    child::Ended ended;
    {
        const IgnoreInterruptsWhileChildRuns guard;
        pid_t pid = -1;
        spawnError = child::spawn(options, pid);
        // A hang-up or SIGTERM meanwhile goes on to the child; we end after it.
        if (spawnError == 0) ended = child::waitFor(pid, tty::pendingEndSignal, tty::wakeFd());
    }
    if (ended.forwardedSignal != 0) t.endBySignal(ended.forwardedSignal);

    reset_prog_mode();
    t.fullRepaint = true;
    t.shownShape = CursorShape::Normal;
    t.checkSize();
    if (spawnError != 0)
        throw RunTimeError(spawnError == ENOMEM ? err::kOutOfMemory : err::kIllegalFunctionCall, "runCommand");
}

}  // namespace vestral
