// The real terminal on its terminfo description: the screen written by
// ScreenWriter, the loop that reads and waits for keys (decoded by
// KeyDecoder), and the terminal handed to a child and taken back. The entry
// is read in terminfo_caps, the only file that includes <curses.h>;
// signals and the way back to the shell live in terminal_signals, children
// in child_process.
#include "terminal/curses_terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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

#include "common/cp437.hpp"
#include "common/error.hpp"
#include "common/file_io.hpp"
#include "console/child_process.hpp"
#include "console/child_signals.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/screen_writer.hpp"
#include "terminal/terminal_signals.hpp"
#include "terminal/terminfo_caps.hpp"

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

void writeAll(int fd, std::string_view bytes) {
    // What the terminal does not take is not retried: it is gone.
    [[maybe_unused]] const int error = fileio::writeAll(fd, bytes);
}

}  // namespace

struct CursesTerminal::Impl {
    tty::UndoList undo;
    int fd = -1;
    bool asciiOnly = false;
    bool tooSmall = false;
    bool haveShown = false;
    bool dirty = false;     // `latest` is not on the terminal yet
    bool bellOwed = false;  // a bell refused during a burst, rung with the next draw
    int rows = Screen::kRows;
    int columns = Screen::kColumns;
    Clock::time_point lastDraw{};
    Screen latest;
    std::optional<ScreenWriter> writer;
    std::string enterSequence;  // the program's screen
    std::string leaveSequence;  // and back
    std::string home;           // may be empty
    ApplicationKeypad keypad = ApplicationKeypad::Digits;
    termios programModes{};
    termios shellModes{};
    // Made when the first byte arrives: reading the key strings is not on
    // the way to the first screen.
    KeyDecoder decoder;
    bool decoderReady = false;
    bool utf8 = true;

    ~Impl() { undo.undoAll(); }

    [[noreturn]] void endBySignal(int sig) { tty::endBySignal(sig, undo); }

    void write(std::string_view bytes) const { writeAll(fd, bytes); }

    // On the normal screen, in the terminal's own mode: until Enter, or a
    // hang-up or termination (returned, to end by).
    int holdUntilEnter(std::string line) const {
        // Code-page bytes would not read as the user typed them here.
        for (char& c : line)
            if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) c = '?';
        write("\r\nThis could not be run: " + line + "\r\nPress Enter to return to VESTRAL.");
        // The wake pipe is left full for the key wait after this (a resize
        // meanwhile), so once it has spoken only the end flag is looked at.
        bool watchWake = tty::wakeFd() >= 0;
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
            if (::poll(fds, watchWake ? 2 : 1, watchWake ? -1 : 500) < 0 && errno != EINTR) return 0;
            if (const int sig = tty::pendingEndSignal(); sig != 0) return sig;
            if (watchWake && (fds[1].revents & POLLIN)) watchWake = false;
            if (fds[0].revents & (POLLHUP | POLLERR)) return SIGHUP;
            if (!(fds[0].revents & POLLIN)) continue;
            char c = 0;
            const ssize_t n = ::read(fd, &c, 1);
            if (n == 0) return SIGHUP;
            if (n > 0 && (c == '\n' || c == '\r')) return 0;
        }
    }

    // --- Output.

    void readSize() {
        winsize size{};
        if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            rows = size.ws_row;
            columns = size.ws_col;
        }
    }

    void checkSize() {
        const bool small = rows < Screen::kRows || columns < Screen::kColumns;
        if (small) {
            std::string text = "VESTRAL needs a terminal of 80x25; this one is " + std::to_string(columns) + "x" +
                               std::to_string(rows) + ".";
            text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(columns)));
            write(writer->notice(text));
        }
        tooSmall = small;
        if (!tooSmall && haveShown) draw();
    }

    void draw() {
        dirty = false;
        lastDraw = Clock::now();
        if (tooSmall) return;
        std::string out = writer->update(latest);
        if (bellOwed) {
            bellOwed = false;
            out += writer->bell();
        }
        write(out);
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

    bool shownBlank() const {
        for (int r = 1; r <= Screen::kRows; ++r) {
            for (int c = 1; c <= Screen::kColumns; ++c) {
                const std::uint8_t code = latest.cell(r, c).code;
                if (code != 0 && code != ' ' && !isControlCode(code)) return false;
            }
        }
        return true;
    }

    // The terminal back to the shell's modes and screen, and to the program.
    void leave() {
        write(writer->reset() + leaveSequence);
        ::tcsetattr(fd, TCSADRAIN, &shellModes);
    }
    // Back from another program (a child, the shell after a stop), which
    // may have left any mode set: put back what the writer assumes, and
    // draw everything again.
    void enter() {
        ::tcsetattr(fd, TCSADRAIN, &programModes);
        readSize();
        std::string out = writer->attributesBack() + enterSequence;
        write(out + writer->takeBack(rows));
    }

    // The child starts on a cleared normal screen showing what the program
    // showed (the shell's message of F1) in grey on black, with the cursor
    // where the program left it.
    void writeForChild(const Screen& s) {
        const TerminalCaps& caps = writer->caps();
        std::string out;
        if (caps.setaf && caps.setab && caps.colors >= 8) out += caps.setaf(7) + caps.setab(0);
        out += caps.clear;
        if (haveShown) {
            auto glyph = [&](int r, int c) {
                const std::uint8_t code = s.cell(r, c).code;
                if (code == 0 || isControlCode(code)) return U' ';
                return asciiOnly ? static_cast<char32_t>(asciiGlyph(code)) : kCp437ToUnicode[code];
            };
            for (int r = 1; r <= Screen::kRows; ++r) {
                // Never the bottom-right cell: writing it could scroll.
                int last = r == Screen::kRows ? Screen::kColumns - 1 : Screen::kColumns;
                while (last >= 1 && glyph(r, last) == U' ') --last;
                if (last < 1) continue;
                out += caps.cup(r - 1, 0);
                for (int c = 1; c <= last; ++c) appendUtf8(out, glyph(r, c));
            }
            const int column = s.cursorColumn() > Screen::kColumns ? Screen::kColumns : s.cursorColumn();
            out += caps.cup(s.cursorRow() - 1, column - 1);
        }
        write(out);
    }

    // --- Input.

    void handleSignals() {
        if (const int sig = tty::pendingEndSignal(); sig != 0) endBySignal(sig);
        if (tty::takeResize()) {
            readSize();
            writer->invalidate();
            checkSize();
        }
        if (tty::takeResume()) {
            // The shell had the terminal: take it back and draw it all.
            enter();
            checkSize();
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
            if (!decoderReady) {
                decoder = KeyDecoder(terminfoKeySequences(), utf8, keypad);
                decoderReady = true;
            }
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
        // The FAX command's option screen opens this terminal too.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    // Only the character type: the glyphs' encoding is all the screen needs,
    // and loading every category is most of the start's system calls.
    std::setlocale(LC_CTYPE, "");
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
    Impl& t = *impl;
    t.fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (t.fd < 0) return fail(std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")");
    t.undo.push([&t] { ::close(t.fd); });
    if (!loadTerminfo(term, t.fd)) return fail(std::string("unknown terminal type '") + term + "'");
    t.undo.push([] { unloadTerminfo(); });
    std::optional<TerminfoSetup> entry = readTerminfo(t.asciiOnly);
    if (!entry) {
        return fail(std::string("terminal type '") + term +
                    "' cannot place the cursor; a full-screen terminal is needed");
    }
    const TerminalCaps& caps = entry->caps;
    t.writer.emplace(caps);
    t.enterSequence = entry->enter;
    t.leaveSequence = entry->leave;
    t.home = entry->home;
    t.keypad = applicationKeypadOf(term);

    if (::tcgetattr(t.fd, &t.shellModes) != 0)
        return fail(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
    // Whatever happens after, the modes found at start come back.
    const termios saved = t.shellModes;
    t.undo.push([&t, saved] { ::tcsetattr(t.fd, TCSADRAIN, &saved); });
    tty::SignalSetup signals;
    signals.ttyFd = t.fd;
    signals.shellModes = t.shellModes;
    // A child may have the terminal when the end comes (a hang-up, SIGTERM).
    std::string emergency = caps.sgr0 + caps.charsetBack + caps.terminalModesBack + caps.cnorm;
    if (caps.cursorStyle) emergency += caps.cursorStyle(0);
    signals.leaveSequence = emergency + t.leaveSequence + "\r\n";
    tty::installSignals(signals, t.undo);

    // Keys byte by byte, no echo, no signals from keys, no CR translation.
    t.programModes = t.shellModes;
    t.programModes.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    t.programModes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    // Output as written: a line feed moves down one row and nothing else.
    t.programModes.c_oflag &= static_cast<tcflag_t>(~OPOST);
    t.programModes.c_cflag = (t.programModes.c_cflag & static_cast<tcflag_t>(~CSIZE)) | CS8;
    t.programModes.c_cc[VMIN] = 1;
    t.programModes.c_cc[VTIME] = 0;
    t.undo.push([&t] {
        // Each child's modes went when it ended; these are for what else
        // had the terminal (a stop the program was not resumed from).
        std::string out = t.writer->reset() + t.writer->caps().terminalModesBack;
        // Without an alternate screen the cleared screen stays: the shell
        // prompt belongs at its top-left, not where the cursor was. Homed
        // before leaving, as terminals that ignore their terminfo's
        // alternate screen (screen by default) keep it; one that has it
        // puts its own cursor back.
        if (t.haveShown && t.shownBlank()) out += t.home.empty() ? t.writer->caps().cup(0, 0) : t.home;
        t.write(out + t.leaveSequence);
    });
    // What ran before (a program killed in the same terminal) may have
    // left modes set, as a child may: taken back as after one.
    t.enter();
    t.utf8 = utf8;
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
    impl_->write(impl_->writer->bell());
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
    t.leave();
    // The child starts on a cleared normal screen.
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
        // The interpreter could not find or run the command (an editor or
        // FAX not installed): its one line would vanish under the redraw.
        if (ended.forwardedSignal == 0 && !command.text.empty() && (ended.exitCode == 126 || ended.exitCode == 127))
            ended.forwardedSignal = t.holdUntilEnter(command.text);
    }
    if (ended.forwardedSignal != 0) t.endBySignal(ended.forwardedSignal);

    t.enter();
    t.checkSize();
    if (spawnError != 0)
        throw RunTimeError(spawnError == ENOMEM ? err::kOutOfMemory : err::kIllegalFunctionCall, "runCommand");
}

}  // namespace vestral
