// Builds the real terminal and runs the program; nothing else.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/program.hpp"
#include "console/curses_terminal.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts(
                "Usage: vestral\n"
                "A full-screen phone book of fax recipients and dialling locations that\n"
                "runs the FAX command to receive, send and view faxes. It keeps its files\n"
                "(VESTRAL.CFG, FAXNAMES.DAT, LOCATION.DAT) in the current directory.\n"
                "Other arguments are ignored. See vestral(1).");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("vestral 1.0");
            return 0;
        }
    }
    // A full disk under a file size limit must be error 61, not a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    vestral::ProgramResult result;
    {
        auto terminal = vestral::CursesTerminal::open();
        if (!terminal) return 1;
        result = vestral::runProgram(*terminal);
    }
    if (!result.errorReport.empty()) std::fputs(result.errorReport.c_str(), stderr);
    return result.exitStatus;
}
