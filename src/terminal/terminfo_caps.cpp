#include "terminal/terminfo_caps.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace vestral {

namespace {

// CSI n final, and CSI n ; m final.
std::string csi(int n, char final) { return "\033[" + std::to_string(n) + final; }
std::string csi(int n, char separator, int m, char final) {
    return "\033[" + std::to_string(n) + separator + std::to_string(m) + final;
}

std::string expand(const std::string& format, int n) { return withoutPadding(tiparm(format.c_str(), n)); }
std::string expand(const std::string& format, int n, int m) { return withoutPadding(tiparm(format.c_str(), n, m)); }

std::function<std::string(int)> parameterised1(const char* name) {
    std::string format = terminfoString(name);
    if (format.empty()) return {};
    return [format = std::move(format)](int n) { return expand(format, n); };
}

// Most terminals move the cursor as ECMA-48 has it. Where this one's
// strings say so for every sample, they are made without the terminfo
// interpreter, which is slow for the many moves a screen is planned from.
std::function<std::string(int)> csiMove(const char* name, int offset, char final) {
    std::string format = terminfoString(name);
    if (format.empty()) return {};
    for (int n : {1, 9, 10, 79})
        if (expand(format, n) != csi(n + offset, final))
            return [format = std::move(format)](int k) { return expand(format, k); };
    return [offset, final](int k) { return csi(k + offset, final); };
}

// Another program may leave insert or origin mode on, autowrap changed,
// another character set in place (ESC ( 0, or SO with line drawing in G1),
// mouse reports on and more; these put back what the writer and the shell
// assume. From the entry's own strings where it has them; the DEC modes it
// has no string for (origin mode, G0 and SI, the mouse) only where the
// terminal places the cursor as ECMA-48 has it, which such terminals share
// with DEC's modes. A piece that sgr0, sent with them, or an earlier piece
// does already is left out.
class Pieces {
public:
    explicit Pieces(const std::string& sgr0) : sgr0_(sgr0) {}
    void add(const std::string& piece) {
        if (!piece.empty() && sgr0_.find(piece) == std::string::npos && all_.find(piece) == std::string::npos) {
            all_ += piece;
            out_ += piece;
        }
    }
    std::string take() { return std::exchange(out_, {}); }

private:
    const std::string& sgr0_;
    std::string all_, out_;
};

// The DEC private modes that several strings set or reset, each once and
// each in a sequence of its own: libvterm (vim's and neovim's terminals)
// takes only the first mode of ESC [ ? 1006 ; 1000 l. The rest of the
// strings as they stand, each piece once.
class DecModes {
public:
    void add(std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t end = privateModeEnd(piece);
            if (end == 0) {
                const std::size_t next = piece.find('\033', 1);
                if (other_.find(piece.substr(0, next)) == std::string::npos) other_ += piece.substr(0, next);
                if (next == std::string_view::npos) return;
                piece.remove_prefix(next);
                continue;
            }
            const char final = piece[end - 1];
            for (std::string_view modes = piece.substr(3, end - 4); !modes.empty();) {
                const std::size_t semicolon = modes.find(';');
                const std::string mode(modes.substr(0, semicolon));
                if (seen_.find(";" + mode + ";") == std::string::npos) {
                    seen_ += ";" + mode + ";";
                    modes_ += "\033[?" + mode + final;
                }
                modes = semicolon == std::string_view::npos ? std::string_view{} : modes.substr(semicolon + 1);
            }
            piece.remove_prefix(end);
        }
    }
    std::string take() const { return other_ + modes_; }

private:
    // The length of an ESC [ ? digits ; ... l or h at the start, else 0.
    static std::size_t privateModeEnd(std::string_view s) {
        if (!s.starts_with("\033[?")) return 0;
        std::size_t i = 3;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
        if (i == 3 || i >= s.size() || (s[i] != 'l' && s[i] != 'h')) return 0;
        return i + 1;
    }
    std::string other_, modes_, seen_;
};

void modesBack(bool ecma, TerminalCaps& caps) {
    Pieces pieces(caps.sgr0);
    pieces.add(withoutPadding(terminfoString("enacs")));
    pieces.add(withoutPadding(terminfoString("rmacs")));
    if (ecma) {
        pieces.add("\033(B");
        pieces.add("\017");
    }
    caps.charsetBack = pieces.take();
    const std::string rmir = withoutPadding(terminfoString("rmir"));
    pieces.add(!rmir.empty() ? rmir : ecma ? "\033[4l" : "");
    // Origin mode off homes the cursor: sent once the alternate screen has
    // saved the child's cursor for the shell (with a whole-screen scroll
    // region, as the writer sets one, origin mode shows nowhere else).
    if (ecma) pieces.add("\033[?6l");
    caps.modesBack = pieces.take();

    // What else a child may leave that the program, its next child or the
    // shell after it must not inherit: the entry's own strings where it has
    // them, the DEC modes the terminals of this kind share otherwise. The
    // full resets (rs1, rs2) are not used: most clear the screen the shell
    // gets back, and xterm's asks for 80 columns.
    DecModes modes;
    const bool am = tigetflag("am") > 0;
    // The writer never lets the terminal wrap where the entry has am (it
    // places the cursor again after the last column); where it has none the
    // last cell is written, and must not wrap or scroll.
    const std::string wrap = withoutPadding(terminfoString(am ? "smam" : "rmam"));
    modes.add(!wrap.empty() ? wrap : !ecma ? "" : am ? "\033[?7h" : "\033[?7l");
    // The keypad and cursor keys in their normal mode, as the program reads them.
    modes.add(withoutPadding(terminfoString("rmkx")));
    if (const std::string mouse = terminfoString("XM"); !mouse.empty())
        modes.add(withoutPadding(tiparm(mouse.c_str(), 0)));
    modes.add(withoutPadding(terminfoString("BD")));  // bracketed paste
    modes.add(withoutPadding(terminfoString("fd")));  // focus reports
    if (ecma) {
        // The cursor keys, reverse screen; mouse reports in each form (9
        // and 1000 to 1003; 1005, 1006, 1015 their encodings); focus
        // reports; bracketed paste; the keypad.
        modes.add("\033[?1;5;9;1000;1002;1003;1005;1006;1015;1004;2004l\033>");
    }
    caps.terminalModesBack = modes.take();
}

}  // namespace

bool loadTerminfo(const char* term, int fd) {
    int error = 0;
    return setupterm(term, fd, &error) == OK;
}

void unloadTerminfo() {
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
}

std::string terminfoString(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

std::string withoutPadding(std::string_view sequence) {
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

std::vector<KeySequence> terminfoKeySequences() {
    std::vector<KeySequence> keys;
    for (const auto& [name, key] : terminfoKeyNames()) {
        std::string value = terminfoString(name.c_str());
        if (!value.empty()) keys.push_back({std::move(value), key});
    }
    return keys;
}

std::optional<TerminfoSetup> readTerminfo(bool asciiOnly) {
    const std::string cup = terminfoString("cup");
    if (cup.empty()) return std::nullopt;
    TerminfoSetup setup;
    TerminalCaps& caps = setup.caps;
    bool ansiCup = true;
    for (const auto& [r, c] : {std::pair{0, 0}, {4, 9}, {9, 79}, {24, 79}})
        ansiCup = ansiCup && expand(cup, r, c) == csi(r + 1, ';', c + 1, 'H');
    if (ansiCup)
        caps.cup = [](int row, int column) { return csi(row + 1, ';', column + 1, 'H'); };
    else
        caps.cup = [cup](int row, int column) { return expand(cup, row, column); };
    caps.cuf = csiMove("cuf", 0, 'C');
    caps.hpa = csiMove("hpa", 1, 'G');
    caps.setaf = parameterised1("setaf");
    caps.setab = parameterised1("setab");
    caps.cursorStyle = parameterised1("Ss");
    if (std::string csr = terminfoString("csr"); !csr.empty())
        caps.csr = [csr = std::move(csr)](int top, int bottom) { return expand(csr, top, bottom); };
    caps.clear = withoutPadding(terminfoString("clear"));
    caps.el = withoutPadding(terminfoString("el"));
    caps.sgr0 = withoutPadding(terminfoString("sgr0"));
    caps.bold = withoutPadding(terminfoString("bold"));
    caps.blink = withoutPadding(terminfoString("blink"));
    caps.civis = withoutPadding(terminfoString("civis"));
    caps.cnorm = withoutPadding(terminfoString("cnorm"));
    caps.bell = withoutPadding(terminfoString("bel"));
    caps.cud1 = withoutPadding(terminfoString("cud1"));
    caps.cuu1 = withoutPadding(terminfoString("cuu1"));
    caps.cub1 = withoutPadding(terminfoString("cub1"));
    if (caps.bell.empty()) caps.bell = "\a";
    caps.colors = std::max(tigetnum("colors"), 0);
    caps.bce = tigetflag("bce") > 0;
    caps.xenl = tigetflag("xenl") > 0 || tigetflag("am") <= 0;
    caps.asciiOnly = asciiOnly;
    modesBack(ansiCup, caps);
    // The keypad stays in its normal mode (no smkx): there the terminals
    // tell the keypad's digits (NumLock on) from its cursor keys (off),
    // where their application modes do not agree on which is which.
    setup.enter = withoutPadding(terminfoString("smcup"));
    setup.leave = withoutPadding(terminfoString("rmcup"));
    setup.home = withoutPadding(terminfoString("home"));
    return setup;
}

}  // namespace vestral
