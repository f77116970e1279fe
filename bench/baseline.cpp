// The yardstick: a minimal ncurses program set up like the real one
// (/dev/tty, raw, keypad, short Esc delay). "quit" draws one screen and
// ends; "echo" draws it, shows each key typed, and ends on q; "read" reads
// the keys and shows how many came each time none is waiting (as VESTRAL
// draws once a burst is over), and ends on q.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool echoKeys = argc > 1 && std::strcmp(argv[1], "echo") == 0;
    const bool readKeys = argc > 1 && std::strcmp(argv[1], "read") == 0;
    std::setlocale(LC_ALL, "");
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) return 1;
    SCREEN* screen = newterm(nullptr, tty, tty);
    if (screen == nullptr) return 1;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    mvaddstr(0, 0, "BASELINE READY");
    refresh();
    long count = 0;
    while (readKeys) {
        wint_t key = 0;
        nodelay(stdscr, TRUE);
        if (get_wch(&key) == ERR) {
            mvprintw(12, 0, "%ld keys", count);
            refresh();
            nodelay(stdscr, FALSE);
            if (get_wch(&key) == ERR) break;
        }
        if (key == 'q') break;
        ++count;
    }
    int column = 0;
    while (echoKeys) {
        wint_t key = 0;
        if (get_wch(&key) == ERR) break;
        if (key == 'q') break;
        mvaddch(12, column, key < 128 && key >= 32 ? static_cast<chtype>(key) : '#');
        column = (column + 1) % 80;
        refresh();
    }
    endwin();
    delscreen(screen);
    std::fclose(tty);
    return 0;
}
