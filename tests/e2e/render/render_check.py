"""The built program drawn in another terminal emulator, every screen held
cell for cell against the program's own model of it.

  render_check.py EMULATOR TERM VESTRAL MODEL

EMULATOR is pyte, screen, xterm or xterm-no-alternate-screen (xterm told
to ignore the alternate screen, as screen does by default); MODEL is the
render_model helper, which writes the data directory and prints the screens
the program holds on the fake terminal after each key of the same script.
Quitting is held against a cleared screen with the cursor at the top-left,
or, where the terminal has an alternate screen, the shell's screen back.

A cell is compared by its glyph and, where the emulator lets it be read, by
its colours: the background must be black (set, not the terminal's own
default), and a glyph that is not blank must show the foreground's colour,
its brightness (a bright colour or bold, whichever the terminal took) and
its blinking. The cursor is compared where the emulator shows it.
"""

import array
import collections
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
# The PC's colour order (blue first) to the terminal's (red first).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
# The script: every key, then the screen after it is checked. Tokens are
# the model helper's; what each sends is the terminal's own key string.
SCRIPT = ["Enter", "PgDn", "F2", "F2", "F1", "E", "9", "9", "9", "Enter", "1", "Ins", "2", "Enter", "x", "y",
          "Enter", "Enter", "Enter"]
# What each command started by F1 leaves the terminal in when it ends, in
# turn: after each, a page turn, the record prompt typed into and a field
# edited must land in the right cells.
CHILD_LEAVES = [
    ("nothing", b""),
    ("a scroll region", b"\033[5;10r"),
    ("insert mode", b"\033[4h"),
    ("origin mode in a scroll region", b"\033[5;10r\033[?6h"),
    ("line drawing in G0", b"\033(0"),
    ("line drawing in G1, shifted out", b"\033)0\016"),
    ("autowrap off", b"\033[?7l"),
    ("bold, blink, reverse, yellow on blue", b"\033[1;5;7;33;44m"),
    ("the cursor hidden", b"\033[?25l"),
    ("the cursor keys and keypad in application mode", b"\033[?1h\033="),
    ("all of these", b"\033[5;10r\033[?6h\033[4h\033)0\016\033(0\033[?7l\033[1;5;7;33;44m\033[?25l"),
    ("nothing", b""),
]
AFTER_CHILD = ["PgDn", "E", "3", "Enter", "x", "Enter", "Enter", "Enter"]
# On a terminal with a real keypad (xterm, urxvt, typed with xdotool): its
# keys with NumLock off ("kp:") are the cursor block's, with NumLock on
# ("kp#:") digits and Enter, whatever mode the terminal's keypad is in.
KEYPAD = ["kp:Next", "kp:Next", "kp:Prior", "kp:End", "kp:Home", "E", "kp#:End", "kp#:Next", "kp#:Enter",
          "Enter", "Enter", "Enter"]
KEYPAD_MODEL = {"kp:Next": "PgDn", "kp:Prior": "PgUp", "kp:End": "End", "kp:Home": "Home", "kp#:End": "1",
                "kp#:Next": "3", "kp#:Home": "7", "kp#:Prior": "9", "kp#:Enter": "Enter"}


# What is typed to a command the program hands the terminal to (F1's
# interpreter, a stub that ends at the first line).
CHILD_INPUT = ["EXIT", "Enter"]


def build_script(keypad):
    """The whole script: the screens, a child for each leftover, the
    keypad where the terminal has one, and Q."""
    script = list(SCRIPT)
    for _ in CHILD_LEAVES[1:]:
        script += ["F1"] + AFTER_CHILD
    if keypad:
        script += KEYPAD
    return script + ["Q"]


# What the screen after so many keys is, for the report.
NAMES = {
    0: "the start notice",
    1: "the main screen with a full book",
    2: "the main screen after PgDn",
    3: "the setup screen (F2)",
    4: "back from setup (F2)",
    5: "back from the shell (F1)",
    6: "the record prompt",
    9: "the record prompt with \"999\" typed",
    10: "the prompt again after the blinking range message",
    12: "the record prompt in insert mode (Ins)",
    13: "the record prompt with \"12\" typed",
    14: "the field editor",
    16: "the field editor with \"xy\" typed",
    19: "the main screen after the edit",
}

WAIT_SECONDS = 5
START_SECONDS = 10


def name_of(index):
    if index in NAMES:
        return NAMES[index]
    token = SCRIPT[index - 1]
    children = [i for i in range(index) if SCRIPT[i] == "F1"]
    after = (" after a command that left %s" % CHILD_LEAVES[len(children) - 1][0]) if len(children) > 1 else ""
    return "the screen after key %d (%s)%s" % (index, token, after)


def program_argv(vestral):
    """The program as a shell would run it, the shell then waiting, so the
    terminal stays open on what the program left when it ends."""
    return ["/bin/sh", "-c", '"$0"; read line', vestral]


class Cell:
    __slots__ = ("glyph", "fg", "bg", "bold", "blink")

    def __init__(self, glyph, fg=None, bg=None, bold=False, blink=False):
        self.glyph, self.fg, self.bg, self.bold, self.blink = glyph, fg, bg, bold, blink

    def bright(self):
        return self.bold or (self.fg is not None and self.fg >= 8)

    def describe(self, colours):
        text = repr(self.glyph)
        if colours:
            text += " fg %s bg %s%s%s" % (self.fg, self.bg, " bright" if self.bright() else "",
                                         " blink" if self.blink else "")
        return text


class Shot:
    """What an emulator shows: 25 rows of cells (colours None where the
    emulator's dump has none), and the cursor when it can be read."""

    def __init__(self, cells, colours, cursor="unread", low_byte=False):
        self.cells, self.colours, self.cursor = cells, colours, cursor
        # The dump keeps only the low 8 bits of each character.
        self.low_byte = low_byte
        # "block" or "underline" where the emulator shows it, and the shape
        # the terminal has of its own.
        self.cursor_shape = None
        self.own_shape = None

    def text(self, row):
        return "".join(c.glyph for c in self.cells[row])


def cleared():
    """Quitting leaves a cleared screen: every cell blank, the cursor at
    the top-left (in the terminal's own colours, which are not compared)."""
    return [[Cell(" ", 7, 0) for _ in range(COLUMNS)] for _ in range(ROWS)], (1, 1, "own")


def shell_screen(children):
    """On a terminal with an alternate screen, quitting brings back the
    shell's own screen: as F1's interpreter left it, the message and what
    was typed to it, echoed after the message."""
    cells, cursor = children[max(children)]
    cells = [[Cell(c.glyph, c.fg, c.bg) for c in row] for row in cells]
    row, column = cursor[:2]
    for i, ch in enumerate(CHILD_INPUT[0]):
        cells[row - 1][column - 1 + i] = Cell(ch, 7, 0)
    # Enter ends the line; the shell's cursor stands at the next one.
    return cells, (row + 1, 1, "own")


def parse_model(text):
    """The model's screens: {keys: screen} at the waits, {keys: screen}
    for the commands started; a screen is (cells, cursor)."""
    screens, children = {}, {}
    lines = text.split("\n")
    i = 0
    while i < len(lines) and lines[i].split(" ")[0] in ("screen", "child"):
        glyphs = lines[i + 1:i + 1 + ROWS]
        attrs = lines[i + 1 + ROWS:i + 1 + 2 * ROWS]
        cursor_line = lines[i + 1 + 2 * ROWS].split()
        cursor = None if cursor_line[1] == "hidden" else (int(cursor_line[1]), int(cursor_line[2]), cursor_line[3])
        cells = []
        for r in range(ROWS):
            row = []
            for c in range(COLUMNS):
                a = int(attrs[r][2 * c:2 * c + 2], 16)
                fg = a & 15
                row.append(Cell(glyphs[r][c], PC_TO_ANSI[fg & 7] + (8 if fg >= 8 else 0),
                                PC_TO_ANSI[(a >> 4) & 7], False, bool(a & 128)))
            cells.append(row)
        kind, keys = lines[i].split()
        (screens if kind == "screen" else children)[int(keys)] = (cells, cursor)
        i += 2 + 2 * ROWS
    return screens, children


def differences(expected, shot, blank_colours=True):
    """Where the shot differs from the expected screen; with
    `blank_colours` off, blanks are held by glyph alone (a command's screen
    on a terminal that erases in its own colours)."""
    cells, cursor = expected
    out = []
    for r in range(ROWS):
        for c in range(COLUMNS):
            e, g = cells[r][c], shot.cells[r][c]
            ok = (chr(ord(e.glyph) & 0xFF) if shot.low_byte else e.glyph) == g.glyph
            # A cell whose colours the dump leaves out: its glyph alone.
            if ok and shot.colours and g.bg is not None and (blank_colours or e.glyph != " "):
                ok = g.bg == e.bg
                # A foreground the emulator gives no reading of: glyph and background alone.
                if ok and e.glyph != " " and g.fg is not None:
                    ok = (g.fg >= 0 and g.fg & 7 == e.fg & 7 and
                          g.bright() == (e.fg >= 8) and g.blink == e.blink)
            if not ok:
                out.append("(%d,%d) expected %s, shown %s" % (r + 1, c + 1, e.describe(shot.colours),
                                                             g.describe(shot.colours)))
    if shot.cursor != "unread":
        want = None if cursor is None else (cursor[0], cursor[1])
        if shot.cursor != want:
            out.append("cursor expected %s, shown %s" % (want or "hidden", shot.cursor or "hidden"))
        # Typing over shows an underline, inserting a block; elsewhere
        # (a command's screen, after quitting) the terminal's own shape.
        if want and shot.cursor == want and shot.cursor_shape is not None:
            shape = {"normal": "underline", "tall": "block"}.get(cursor[2], shot.own_shape)
            if shot.cursor_shape != shape:
                out.append("cursor shape expected %s, shown %s" % (shape, shot.cursor_shape))
    return out


# --- pyte ------------------------------------------------------------------

def pyte_screen_class(reader=False):
    """pyte's Screen that also keeps blinking: pyte 0.8 has no blink
    attribute, so SGR 5 and 25 are carried in the strikethrough slot, which
    the program never uses. As a reader of another emulator's display
    (`reader`), SGR 90-97 and 100-107 are the bright colours, as terminals
    take them; pyte itself takes them for bold and keeps the bold after
    30-37, which is pyte's own way and is left so where pyte is the
    emulator under test."""
    import pyte

    class BlinkScreen(pyte.Screen):
        def select_graphic_rendition(self, *attrs, **kwargs):
            blink = self.cursor.attrs.strikethrough
            params = list(attrs) or [0]
            chunk = []

            def flush():
                if chunk:
                    super(BlinkScreen, self).select_graphic_rendition(*chunk, **kwargs)
                    chunk.clear()

            i = 0
            while i < len(params):
                p = params[i]
                if p in (38, 48):
                    width = 3 if i + 1 < len(params) and params[i + 1] == 5 else 5
                    chunk.extend(params[i:i + width])
                    i += width
                    continue
                if reader and (90 <= p <= 97 or 100 <= p <= 107):
                    flush()
                    key = "fg" if p < 100 else "bg"
                    self.cursor.attrs = self.cursor.attrs._replace(**{key: "bright-%d" % (p % 10)})
                else:
                    chunk.append(p)
                    if p == 0 or p == 25:
                        blink = False
                    elif p == 5:
                        blink = True
                i += 1
            flush()
            self.cursor.attrs = self.cursor.attrs._replace(strikethrough=blink)

    return pyte, BlinkScreen


NAMED = {"black": 0, "red": 1, "green": 2, "brown": 3, "blue": 4, "magenta": 5, "cyan": 6, "white": 7}


def pyte_colour(pyte, value):
    if value == "default":
        return -1
    if value in NAMED:
        return NAMED[value]
    if value.startswith("bright-"):
        return 8 + int(value[7:])
    value = value.lower()
    if value in pyte.graphics.FG_BG_256:
        return pyte.graphics.FG_BG_256.index(value)
    return -2


def pyte_shot(pyte, screen):
    cells = []
    for r in range(ROWS):
        line = screen.buffer[r]
        row = []
        for c in range(COLUMNS):
            ch = line[c]
            row.append(Cell(ch.data or " ", pyte_colour(pyte, ch.fg), pyte_colour(pyte, ch.bg), ch.bold,
                            ch.strikethrough))
        cells.append(row)
    cursor = None if screen.cursor.hidden else (screen.cursor.y + 1, screen.cursor.x + 1)
    return Shot(cells, True, cursor)


class Pty:
    """A program on a pseudo-terminal of 25x80 that it has as its
    controlling terminal."""

    def __init__(self, argv, env, cwd, stderr):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.slave = slave

        def own_tty():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=slave, stdout=slave, stderr=stderr,
                                        start_new_session=True, preexec_fn=own_tty)
        os.set_blocking(self.master, False)

    def read(self, seconds):
        """What the program writes within `seconds`."""
        out = b""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return out
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return out
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return out
            if not data:
                return out
            out += data

    def write(self, data):
        os.write(self.master, data)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def key_bytes(term, token):
    """The bytes the terminal sends for a key, from its terminfo entry."""
    caps = {"PgDn": "knp", "PgUp": "kpp", "Ins": "kich1", "F1": "kf1", "F2": "kf2", "F3": "kf3", "F4": "kf4", "F10": "kf10"}
    if token == "Enter":
        return b"\r"
    if token == "Esc":
        return b"\x1b"
    if token in caps:
        out = subprocess.run(["tput", "-T", term, caps[token]], capture_output=True, check=True).stdout
        if not out:
            raise RuntimeError("TERM=%s has no %s" % (term, caps[token]))
        return out
    return token.encode()


def filled_pyte_screen(reader=False):
    """A pyte screen with every cell in place. pyte keeps its rows sparse and
    erases only the cells a row holds, so an erase on a fresh screen would
    leave the rest in the default colours; a terminal has them all."""
    module, cls = pyte_screen_class(reader=reader)
    screen = cls(COLUMNS, ROWS)
    for y in range(ROWS):
        for x in range(COLUMNS):
            screen.buffer[y][x] = screen.default_char
    return module, screen


class PyteDriver:
    """The program's own pseudo-terminal fed straight into pyte."""
    colours = True

    def __init__(self, term, vestral, run_dir, work):
        self.pyte, self.screen = filled_pyte_screen()
        self.stream = self.pyte.ByteStream(self.screen)
        self.term = term
        self.pty = Pty([vestral], program_env(term), run_dir, open(os.path.join(work, "stderr"), "wb"))
        # Answers to the program's queries go back to it.
        self.screen.write_process_input = lambda data: self.pty.write(data.encode())

    def send(self, token):
        self.pty.write(key_bytes(self.term, token))

    def shots(self):
        while True:
            self.stream.feed(self.pty.read(0.05))
            yield [("cells", pyte_shot(self.pyte, self.screen))]

    def close(self):
        self.pty.close()


def program_env(term):
    env = dict(os.environ)
    env.pop("LC_ALL", None)
    env.update(TERM=term, LANG="C.UTF-8", ASAN_OPTIONS=env.get("ASAN_OPTIONS", "detect_leaks=0"))
    return env


class ScreenDriver:
    """GNU screen on a pseudo-terminal of our own, the program in its one
    window. The glyphs come from screen's own hardcopy of the window (which
    writes each character's low 8 bits only: the box drawing U+2554 comes
    out as "T"), and whole from its display; the
    colours, blinking and cursor from what screen draws on its attached
    display (TERM=xterm, 8 colours, read with pyte). Keys go straight into
    the window with "stuff"."""

    def __init__(self, term, vestral, run_dir, work):
        self.pyte, self.display = filled_pyte_screen(reader=True)
        self.stream = self.pyte.ByteStream(self.display)
        self.term = term
        self.work = work
        self.session = "vestral-render-%d" % os.getpid()
        sockets = os.path.join(work, "screens")
        os.mkdir(sockets, 0o700)
        rc = os.path.join(work, "screenrc")
        with open(rc, "w") as f:
            f.write("startup_message off\nterm %s\ndefutf8 on\nhardstatus off\nmsgwait 0\n"
                    "escape ^]^]\nhardcopy_append off\n" % term)
        self.env = program_env("xterm")
        self.env["SCREENDIR"] = sockets
        self.env.pop("STY", None)
        self.pty = Pty(["screen", "-S", self.session, "-c", rc] + program_argv(vestral), self.env, run_dir,
                       open(os.path.join(work, "stderr"), "wb"))
        self.display.write_process_input = lambda data: self.pty.write(data.encode())
        self.copies = 0

    def command(self, *words):
        subprocess.run(["screen", "-S", self.session, "-X"] + list(words), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def send(self, token):
        data = key_bytes(self.term, token)
        self.command("stuff", "".join(chr(b) if 32 < b < 127 and chr(b) not in "\\^\"'$" else "\\%03o" % b
                                      for b in data))

    def hardcopy(self):
        self.copies += 1
        path = os.path.join(self.work, "hardcopy.%d" % self.copies)
        self.command("hardcopy", path)
        end = time.monotonic() + 2
        while time.monotonic() < end:
            self.stream.feed(self.pty.read(0.02))
            if os.path.exists(path):
                with open(path, "rb") as f:
                    text = f.read().decode("latin-1")
                os.unlink(path)
                rows = text.split("\n")[:ROWS]
                rows += [""] * (ROWS - len(rows))
                return Shot([[Cell(ch) for ch in row[:COLUMNS].ljust(COLUMNS)] for row in rows], False,
                            low_byte=True)
        raise RuntimeError("screen wrote no hardcopy")

    def shots(self):
        while True:
            self.stream.feed(self.pty.read(0.05))
            glyphs = self.hardcopy()
            yield [("glyphs (hardcopy)", glyphs), ("cells (its display)", pyte_shot(self.pyte, self.display))]

    def close(self):
        try:
            self.command("quit")
        except Exception:
            pass
        self.pty.close()


def send_x_key(xdotool, keysyms, token):
    """A token typed with xdotool: a named key, a keypad key with NumLock
    off ("kp:Next") or on ("kp#:Next", the same key with NumLock pressed
    before and after), or text."""
    if token.startswith("kp:") or token.startswith("kp#:"):
        on = token.startswith("kp#:")
        if on:
            xdotool("key", "Num_Lock")
        xdotool("key", "KP_" + token.split(":", 1)[1])
        if on:
            xdotool("key", "Num_Lock")
    elif token in keysyms or re.fullmatch(r"F\d+", token):
        xdotool("key", "--clearmodifiers", keysyms.get(token, token))
    else:
        xdotool("type", "--clearmodifiers", "--delay", "20", token)


class XtermDriver:
    """xterm on an Xvfb display of its own, the program run by -e. Keys are
    typed with xdotool. Each reading is xterm's print-immediate (bound to
    F12, which the program is never sent) into a file with every cell's
    attributes and colours as SGR codes, replayed in pyte taking 90-97 as
    the bright colours; the print leaves out each row's trailing blanks and
    holds no cursor, so a picture of the window (xwd) gives those blanks'
    background and the cursor: the default colours and the cursor's are set
    to colours the program never uses, and the cursor does not blink."""

    DEFAULT_BACKGROUND = "402010"
    CURSOR = "123456"
    keypad = True
    # xterm's own first 16 colours.
    PALETTE = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
               "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]
    KEYSYMS = {"Enter": "Return", "Esc": "Escape", "PgDn": "Next", "PgUp": "Prior", "Ins": "Insert"}

    def __init__(self, term, vestral, run_dir, work, alternate_screen=True):
        self.alternate_screen = alternate_screen
        self.pyte, self.reader = pyte_screen_class(reader=True)
        self.work = work
        self.dump_prefix = os.path.join(work, "print")
        self.log = open(os.path.join(work, "x.log"), "wb")
        self.xvfb = self.xterm = None
        self.start_display(term)
        resources = [
            "XTerm*printModeImmediate: 2",  # every attribute and colour
            "XTerm*printOptsImmediate: 1",  # the screen shown
            "XTerm*printFileImmediate: " + self.dump_prefix,
            "XTerm*VT100.translations: #override <Key>F12: print-immediate()",
            # Off: the terminal ignores the alternate screen, as many do.
            "XTerm*titeInhibit: %s" % ("false" if alternate_screen else "true"),
            "XTerm*background: #" + self.DEFAULT_BACKGROUND,
            "XTerm*foreground: #104020",
            "XTerm*cursorColor: #" + self.CURSOR,
            "XTerm*cursorBlink: never",
            "XTerm*scrollBar: false",
        ]
        argv = ["xterm", "-geometry", "%dx%d" % (COLUMNS, ROWS), "-b", "0", "-u8", "-tn", term]
        for r in resources:
            argv += ["-xrm", r]
        self.xterm = subprocess.Popen(argv + ["-e"] + program_argv(vestral), env=self.env, cwd=run_dir, stdout=self.log,
                                      stderr=self.log, start_new_session=True)
        self.find_window()

    def start_display(self, term):
        number_read, number_write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number_write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(number_write,), stdout=self.log,
                                     stderr=self.log, start_new_session=True)
        os.close(number_write)
        ready, _, _ = select.select([number_read], [], [], 15)
        number = os.read(number_read, 64).decode().strip() if ready else ""
        os.close(number_read)
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = program_env(term)
        self.env["DISPLAY"] = ":" + number

    def find_window(self):
        # Asked again until it shows: on a loaded machine the window can
        # take longer to map than one search waits.
        end = time.monotonic() + 60
        found = []
        while not found and time.monotonic() < end:
            r = subprocess.run(["xdotool", "search", "--pid", str(self.xterm.pid)], env=self.env,
                               capture_output=True, text=True, timeout=15)
            found = r.stdout.split()
            if not found:
                time.sleep(0.2)
        if not found:
            raise RuntimeError("no terminal window")
        self.window = found[0]
        # The focus is refused until the window is viewable: asked again.
        while True:
            r = subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                               capture_output=True, text=True, timeout=15)
            if r.returncode == 0:
                break
            if time.monotonic() >= end:
                raise RuntimeError("the terminal window takes no focus: " + r.stderr.strip())
            time.sleep(0.2)

    def xdotool(self, *words):
        return subprocess.run(["xdotool"] + list(words), env=self.env, check=True, capture_output=True,
                              text=True, timeout=15).stdout

    def send(self, token):
        send_x_key(self.xdotool, self.KEYSYMS, token)

    def dump(self):
        self.xdotool("key", "F12")
        end = time.monotonic() + 10
        directory, base = os.path.split(self.dump_prefix)
        while time.monotonic() < end:
            names = [n for n in os.listdir(directory) if n.startswith(base)]
            if names:
                time.sleep(0.03)  # written whole by now
                path = os.path.join(directory, names[0])
                with open(path, "rb") as f:
                    data = f.read()
                os.unlink(path)
                screen = self.reader(COLUMNS, ROWS)
                for y in range(ROWS):
                    for x in range(COLUMNS):
                        screen.buffer[y][x] = screen.default_char
                # One printed line a row, each put at its row: a line feed
                # after the last would scroll.
                stream = self.pyte.ByteStream(screen)
                printed = []
                for row, line in enumerate(data.split(b"\n")[:ROWS]):
                    stream.feed(b"\x1b[%dH" % (row + 1) + line.rstrip(b"\r"))
                    printed.append(screen.cursor.x)
                shot = pyte_shot(self.pyte, screen)
                printed += [0] * (ROWS - len(printed))
                backgrounds, shot.cursor, shot.cursor_shape = self.picture()
                shot.own_shape = "block"  # xterm's, cursorUnderLine being off
                # The blanks the print leaves out: their background from
                # the picture (unknown under a block cursor).
                for row in range(ROWS):
                    for column in range(printed[row], COLUMNS):
                        cell = shot.cells[row][column]
                        cell.fg = None
                        cell.bg = backgrounds[row][column]
                return shot
            time.sleep(0.02)
        raise RuntimeError("xterm printed no screen")

    def picture(self):
        """Each cell's background (its most common pixel) and the cursor
        (the cell holding the cursor's colour), from xwd's picture."""
        raw = subprocess.run(["xwd", "-id", self.window, "-silent"], env=self.env, check=True,
                             capture_output=True, timeout=15).stdout
        header = struct.unpack(">25I", raw[:100])
        size, depth, width, height, byte_order, bits, per_line, ncolors, border = (
            header[0], header[3], header[4], header[5], header[7], header[11], header[12], header[19], header[24])
        if bits != 32 or depth != 24:
            raise RuntimeError("xwd picture of %d bits a pixel, depth %d" % (bits, depth))
        cell_width, cell_height = (width - 2 * border) // COLUMNS, (height - 2 * border) // ROWS
        if (width - 2 * border) % COLUMNS or (height - 2 * border) % ROWS:
            raise RuntimeError("xterm's window is %dx%d pixels, not whole cells" % (width, height))
        pixels = array.array("I", raw[size + 12 * ncolors:size + 12 * ncolors + per_line * height])
        if (byte_order == 0) != (sys.byteorder == "little"):
            pixels.byteswap()
        if any(v > 0xFFFFFF for v in pixels):
            pixels = array.array("I", (v & 0xFFFFFF for v in pixels))
        stride = per_line // 4
        cursor_colour = int(self.CURSOR, 16)
        cursor = shape = None
        backgrounds = []
        for row in range(ROWS):
            line = []
            for column in range(COLUMNS):
                counts = collections.Counter()
                for y in range(cell_height):
                    start = (border + row * cell_height + y) * stride + border + column * cell_width
                    counts.update(pixels[start:start + cell_width])
                colour = "%06x" % counts.most_common(1)[0][0]
                if cursor_colour in counts:
                    if cursor is None:
                        cursor = (row + 1, column + 1)
                        # A block fills the cell (less its glyph), an underline a line or two.
                        shape = "block" if counts[cursor_colour] * 2 >= cell_width * cell_height else "underline"
                    line.append(None)
                elif colour == self.DEFAULT_BACKGROUND:
                    line.append(-1)
                else:
                    line.append(self.PALETTE.index(colour) if colour in self.PALETTE else -2)
            backgrounds.append(line)
        return backgrounds, cursor, shape

    def shots(self):
        while True:
            time.sleep(0.05)
            yield [("cells (print-immediate and xwd)", self.dump())]

    def close(self):
        for p in (self.xterm, self.xvfb):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.log.close()


class UrxvtDriver(XtermDriver):
    """rxvt-unicode on an Xvfb display of its own, typed with xdotool as
    xterm is. Each reading is urxvt's print (the Print key, into its
    print-pipe: the glyphs, no attributes) and a picture of the window
    (xwd): every cell's background and the cursor. Its sixteen colours are
    set to xterm's, so the picture reads the same."""

    def __init__(self, term, vestral, run_dir, work):
        self.alternate_screen = True
        self.work = work
        self.dump_path = os.path.join(work, "print")
        self.log = open(os.path.join(work, "x.log"), "wb")
        self.xvfb = self.xterm = None
        self.start_display(term)
        resources = ["URxvt.print-pipe: cat >%s.part && mv %s.part %s" % ((self.dump_path,) * 3),
                     "URxvt.cursorBlink: false", "URxvt.cursorUnderline: false", "URxvt.scrollBar: false",
                     "URxvt.internalBorder: 0", "URxvt.externalBorder: 0", "URxvt.saveLines: 0",
                     # Blinking as blinking, not as a bright background.
                     "URxvt.intensityStyles: false"]
        resources += ["URxvt.color%d: #%s" % (i, c) for i, c in enumerate(self.PALETTE)]
        argv = ["urxvt", "-geometry", "%dx%d" % (COLUMNS, ROWS), "-fn", "fixed", "-tn", term,
                "-bg", "#" + self.DEFAULT_BACKGROUND, "-fg", "#104020", "-cr", "#" + self.CURSOR]
        for r in resources:
            argv += ["-xrm", r]
        self.xterm = subprocess.Popen(argv + ["-e"] + program_argv(vestral), env=self.env, cwd=run_dir,
                                      stdout=self.log, stderr=self.log, start_new_session=True)
        self.find_window()

    def dump(self):
        self.xdotool("key", "Print")
        end = time.monotonic() + 3
        while time.monotonic() < end:
            if os.path.exists(self.dump_path):
                with open(self.dump_path, "rb") as f:
                    rows = f.read().decode("utf-8", "replace").split("\n")[:ROWS]
                os.unlink(self.dump_path)
                rows += [""] * (ROWS - len(rows))
                shot = Shot([[Cell(ch) for ch in row[:COLUMNS].ljust(COLUMNS)] for row in rows], True)
                # Its terminfo entry has no cursor shapes (Ss): the place alone.
                backgrounds, shot.cursor, _ = self.picture()
                for row in range(ROWS):
                    for column in range(COLUMNS):
                        cell = shot.cells[row][column]
                        # A shaded block is mostly foreground: its background is not read.
                        cell.bg = None if "\u2580" <= cell.glyph <= "\u259f" else backgrounds[row][column]
                return shot
            time.sleep(0.02)
        raise RuntimeError("urxvt printed no screen")

    def shots(self):
        while True:
            time.sleep(0.05)
            yield [("glyphs (print) and backgrounds (xwd)", self.dump())]


DRIVERS = {
    "pyte": PyteDriver,
    "screen": ScreenDriver,
    "xterm": XtermDriver,
    "xterm-no-alternate-screen": lambda *a: XtermDriver(*a, alternate_screen=False),
    "urxvt": UrxvtDriver,
}


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in DRIVERS:
        print("usage: render_check.py %s TERM VESTRAL MODEL" % "|".join(DRIVERS), file=sys.stderr)
        return 2
    emulator, term, vestral, model = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), sys.argv[4]
    work = tempfile.mkdtemp(prefix="vestral-render.")
    failures = checks = 0
    driver = None
    try:
        data, run_dir = os.path.join(work, "data"), os.path.join(work, "run")
        subprocess.run([model, "fixture", data], check=True)
        shutil.copytree(data, run_dir)
        SCRIPT[:] = build_script(getattr(DRIVERS[emulator], "keypad", False))
        model_keys = [KEYPAD_MODEL.get(token, token) for token in SCRIPT]
        text = subprocess.run([model, "screens", data] + model_keys, capture_output=True, check=True,
                              text=True).stdout
        screens, children = parse_model(text)
        f1 = [i + 1 for i, token in enumerate(SCRIPT) if token == "F1"]
        if sorted(screens) != list(range(len(SCRIPT))) or sorted(children) != f1:
            print("not ok - the model holds screens after %s keys and commands after %s, for %d keys"
                  % (sorted(screens), sorted(children), len(SCRIPT)))
            return 1
        stub = os.path.join(work, "interpreter")
        # The n-th run reads its line, then leaves the n-th leftover.
        with open(stub + ".leaves", "wb") as f:
            f.write(b"".join(leaves + b"\n" for _, leaves in CHILD_LEAVES))
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nIFS= read -r line\nn=$(($(cat "$0.count" 2>/dev/null || echo 0) + 1))\n'
                    'echo $n >"$0.count"\nsed -n "${n}p" "$0.leaves" | tr -d "\\n"\n')
        os.chmod(stub, 0o755)
        os.environ["COMSPEC"] = stub
        driver = DRIVERS[emulator](term, vestral, run_dir, work)
        shots = driver.shots()

        def check(expected, name, blank_colours=True, wait=WAIT_SECONDS):
            nonlocal checks, failures
            # Until the emulator shows the model's screen, or the time is up.
            end = time.monotonic() + wait
            while True:
                readings = next(shots)
                found = [(what, differences(expected, shot, blank_colours), shot) for what, shot in readings]
                if all(not d for _, d, _ in found) or time.monotonic() > end:
                    break
            for what, diff, shot in found:
                checks += 1
                label = "%s TERM=%s, %s: %s" % (emulator, term, what, name)
                if not diff:
                    print("ok - " + label)
                    continue
                failures += 1
                print("not ok - " + label)
                for line in diff[:12]:
                    print("   " + line)
                if len(diff) > 12:
                    print("   ... %d more" % (len(diff) - 12))
                rows = sorted({int(m.group(1)) for m in (re.match(r"\((\d+),", d) for d in diff) if m})
                for r in rows[:6]:
                    print("   row %2d expected |%s|" % (r, "".join(c.glyph for c in expected[0][r - 1])))
                    print("   row %2d shown    |%s|" % (r, shot.text(r - 1)))

        for index in range(len(SCRIPT) + 1):
            if index > 0:
                driver.send(SCRIPT[index - 1])
            if index == len(SCRIPT):
                if getattr(driver, "alternate_screen", False):
                    check(shell_screen(children), "the shell's own screen back after quitting (Q)",
                          blank_colours=False)
                else:
                    check(cleared(), "the screen left after quitting (Q)", blank_colours=False)
                break
            if index in children:
                cells, cursor = children[index]
                check((cells, cursor and cursor[:2] + ("own",)),
                      "the shell's screen (%s): its text in grey on black" % SCRIPT[index - 1], blank_colours=False)
                for token in CHILD_INPUT:
                    driver.send(token)
            check(screens[index], name_of(index), wait=START_SECONDS if index == 0 else WAIT_SECONDS)
    except Exception as error:  # a check that cannot run fails
        checks += 1
        failures += 1
        print("not ok - %s TERM=%s could not run: %s" % (emulator, term, error))
    finally:
        if driver is not None:
            driver.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (checks - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
