// The interactive shell's start-up: EXIT in upper case, the user's own
// ENV file, the start-up file removed afterwards.
#include "console/interactive_shell.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "handover/shell_line.hpp"

using namespace vestral;

namespace {

// Runs `script` in an interactive shell fed from a pipe, with the
// environment of an interactive start-up; returns the exit status.
int interactiveExit(const char* shell, const std::string& input, const InteractiveShellStartup& startup) {
    std::string line = "printf '%s' " + shellQuote(input) + " | env";
    for (const std::string& entry : startup.environment()) line += " " + shellQuote(entry);
    line += std::string(" ") + shell + " -i >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(InteractiveShellTest, ExitInUpperCaseLeavesShAndBashAndTheFileGoesAfterwards) {
    std::string file;
    {
        InteractiveShellStartup startup;
        file = startup.startupFile();
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(std::filesystem::exists(file));
        for (const char* shell : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
            ASSERT_TRUE(std::filesystem::exists(shell)) << shell;
            EXPECT_EQ(interactiveExit(shell, "EXIT 7\necho not reached\nexit 1\n", startup), 7) << shell;
            EXPECT_EQ(interactiveExit(shell, "exit 6\n", startup), 6) << shell;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << "the start-up file is removed with its owner";
}

TEST(InteractiveShellTest, TheUsersOwnEnvFileIsStillRead) {
    const std::filesystem::path own =
        std::filesystem::temp_directory_path() / ("vestral-own-env-" + std::to_string(::getpid()));
    std::ofstream(own) << "OWN_ENV_READ=yes\n";
    const char* saved = std::getenv("ENV");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("ENV", own.c_str(), 1);
    {
        InteractiveShellStartup startup;
        // The user's variable came in, EXIT still works, and ENV is the user's again.
        EXPECT_EQ(interactiveExit("/bin/sh",
                                  "[ \"$OWN_ENV_READ\" = yes ] && [ \"$ENV\" = " + shellQuote(own.string()) +
                                      " ] && EXIT 5\nexit 1\n",
                                  startup),
                  5);
    }
    if (saved != nullptr) {
        ::setenv("ENV", savedValue.c_str(), 1);
    } else {
        ::unsetenv("ENV");
    }
    std::filesystem::remove(own);
    EXPECT_EQ(shellStartupScript(std::nullopt), "EXIT() { exit \"$@\"; }\nunset ENV\n");
}
