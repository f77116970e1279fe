// The command lines of the fax utility: the text as composed (what the
// 124-character rule measures) and the same line as the shell runs it.
#pragma once

#include <string>
#include <string_view>

namespace vestral {

struct CommandLine {
    std::string text;
    // The document directory and the dial string come from files that may
    // be copied in from elsewhere: here they are quoted shell words, so no
    // character of theirs changes what the shell does. Typed names are left
    // as shell text.
    std::string shellText;
};

// One single-quoted shell word that stands for `data` literally.
std::string shellQuote(std::string_view data);

// Empty for an empty setting; otherwise the directory without its trailing
// blanks and one "/" (a backslash would be an escape to the shell).
std::string documentPrefix(std::string_view documentDirectory);

CommandLine receiveCommandLine(std::string_view documentDirectory, std::string_view names);
CommandLine sendCommandLine(std::string_view documentDirectory, std::string_view names, std::string_view dialString);
CommandLine viewCommandLine(std::string_view documentDirectory, std::string_view name);

}  // namespace vestral
