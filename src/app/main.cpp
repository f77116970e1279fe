// Builds the real terminal and runs the program; nothing else.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "app/program.hpp"
#include "common/file_io.hpp"
#include "exchange/exchange_options.hpp"
#include "terminal/curses_terminal.hpp"
#include "vestral_version.hpp"

namespace {

// An ostream on a file descriptor, made only when an import or export runs:
// the standard streams' start-up (with their locale) would cost every start
// of the screens most of a megabyte.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~DescriptorBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        const int error =
            vestral::fileio::writeAll(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(buffer_, buffer_ + sizeof buffer_);
        return error == 0 ? 0 : -1;
    }

private:
    int fd_;
    char buffer_[4096];
};

bool namesExchangeOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("--import") || arg.starts_with("--export") || arg.starts_with("--sync") ||
            arg.starts_with("--query") || arg == "--dry-run" || arg == "--update")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts(
                "Usage: vestral\n"
                "       vestral --import FILE [--dry-run] [--update]\n"
                "       vestral --import FOLDER [--dry-run] [--update]\n"
                "       vestral --export csv|vcard|vcard4|abook|ldif\n"
                "       vestral --export vdir FOLDER\n"
                "       vestral --sync FOLDER\n"
                "       vestral --query TEXT\n"
                "       vestral --import-locations FILE [--dry-run] [--update]\n"
                "       vestral --export-locations\n"
                "A full-screen phone book of fax recipients and dialling locations that\n"
                "runs the FAX command to receive, send and view faxes. It keeps its files\n"
                "(VESTRAL.CFG, FAXNAMES.DAT, LOCATION.DAT) in the current directory.\n"
                "Other arguments are ignored. See vestral(1).");
            std::puts(vestral::exchange::kOptionsHelp);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vestral %s\n", vestral::kVersion);
            return 0;
        }
    }
    // A full disk under a file size limit must be error 61, not a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    // Import and export work on the files alone, with no terminal.
    if (namesExchangeOption(argc, argv)) {
        DescriptorBuffer outBuffer(STDOUT_FILENO), errBuffer(STDERR_FILENO);
        std::ostream out(&outBuffer), err(&errBuffer);
        if (const auto status = vestral::exchange::runExchangeOptions(argc, argv, out, err)) return *status;
    }
    vestral::ProgramResult result;
    {
        auto terminal = vestral::CursesTerminal::open();
        if (!terminal) return 1;
        result = vestral::runProgram(*terminal);
    }
    if (!result.errorReport.empty()) std::fputs(result.errorReport.c_str(), stderr);
    return result.exitStatus;
}
