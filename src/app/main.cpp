// Builds the real terminal and runs the program; nothing else.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/program.hpp"
#include "console/curses_terminal.hpp"
#include "exchange/command_line.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts(
                "Usage: vestral\n"
                "       vestral --import FILE [--dry-run]\n"
                "       vestral --export csv|vcard\n"
                "A full-screen phone book of fax recipients and dialling locations that\n"
                "runs the FAX command to receive, send and view faxes. It keeps its files\n"
                "(VESTRAL.CFG, FAXNAMES.DAT, LOCATION.DAT) in the current directory.\n"
                "Other arguments are ignored. See vestral(1).");
            std::puts(vestral::exchange::kOptionsHelp);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("vestral 1.0");
            return 0;
        }
    }
    // A full disk under a file size limit must be error 61, not a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    // Import and export work on the files alone, with no terminal.
    if (const auto status = vestral::exchange::runExchangeOptions(argc, argv, std::cout, std::cerr)) return *status;
    vestral::ProgramResult result;
    {
        auto terminal = vestral::CursesTerminal::open();
        if (!terminal) return 1;
        result = vestral::runProgram(*terminal);
    }
    if (!result.errorReport.empty()) std::fputs(result.errorReport.c_str(), stderr);
    return result.exitStatus;
}
