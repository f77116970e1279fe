// What an interactive interpreter needs so that EXIT, as the screens tell
// the user to type, leaves it.
#pragma once

#include <string>
#include <vector>

namespace vestral {

// Environment entries (NAME=value) for an interactive interpreter.
std::vector<std::string> interactiveShellEnvironment();

}  // namespace vestral
