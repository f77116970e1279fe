// What a run shows on the terminal: lines of text, and the closing
// "Press Enter to return" that keeps the result up until the phone book
// redraws its own screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

// Names and numbers come from files and other machines and may hold
// anything; the terminal must not act on them. Text is kept, UTF-8
// included ("Müller"); a control character (C0, DEL, C1), an invisible
// format character that could turn text around (bidi overrides, zero
// widths) and each byte of malformed UTF-8 become '?'.
std::string printable(std::string_view text);

// Whether a terminal shows `cp` as a character, without acting on it.
bool printableCodePoint(char32_t cp);

inline constexpr std::size_t kReportWidth = 80;

// `line` in rows of at most `width` columns, broken at blanks; the rows
// after the first are indented by two.
std::vector<std::string> wrapWords(std::string_view line, std::size_t width);

// One line for the user, wrapped at word boundaries within kReportWidth.
void say(std::string_view line);

// The same on standard error: why a command line or a run was refused.
// What became of the faxes stays on standard output, for scripts.
void sayError(std::string_view line);

// Every line said from now on is also written to `fd` (-1: no longer):
// a call's own record, for a run that finds the call cut off.
void copySaidTo(int fd);

// The local time now in strftime's `format`: for file names and messages.
std::string timestamp(const char* format);

// Reads a line from /dev/tty; returns at once when there is no terminal.
// `where` goes after "Press Enter to return" (" to the options").
void pressEnterToReturn(const char* where = nullptr);

}  // namespace vestral::fax
