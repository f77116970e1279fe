#include "console/interactive_shell.hpp"

namespace vestral {

std::vector<std::string> interactiveShellEnvironment() {
    // bash imports exported functions from the environment.
    return {"BASH_FUNC_EXIT%%=() {  exit \"$@\"\n}"};
}

}  // namespace vestral
