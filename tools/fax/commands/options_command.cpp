// FAX options: the option screen on the real terminal and the settings
// saved; what was chosen to send goes back to the command that sends it.
#include "fax/commands/options_command.hpp"

#include <filesystem>
#include <memory>
#include <utility>

#include "fax/base/messages.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/screen/inbox_page.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/options_screen.hpp"
#include "fax/settings/conf_file.hpp"
#include "terminal/curses_terminal.hpp"

namespace vestral::fax {

namespace {

std::string selfPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("FAX") : self.string();
}

}  // namespace

OptionsOutcome optionsCommand() {
    const std::string path = settingsPath().string();
    SettingsRead read = loadFaxSettings(path, knownLines());
    std::string notice;
    // Every problem, not just the first: what the file says is not hidden.
    for (const std::string& problem : read.problems) {
        notice += (notice.empty() ? "fax.conf " : "; ") + problem;
    }
    if (!read.unusable.empty()) notice += " (choose the line with A)";
    OptionsChoice choice = OptionsChoice::Discard;
    std::vector<std::string> toSend;
    std::vector<Resend> resends;
    std::vector<InboxForward> forwards;
    {
        std::unique_ptr<CursesTerminal> terminal = CursesTerminal::open();
        if (!terminal) {
            say("The option screen needs a terminal.");
            return {1, {}, {}, {}, {}};
        }
        Console console(*terminal);
        // The fax is shown as FAX VIEW shows it, the terminal handed over.
        const std::string self = selfPath();
        InboxHooks hooks;
        hooks.view = [&](const std::string& file) {
            // The viewer's last lines are written where the terminal stands
            // after it: on a cleared screen, not over the page's frame.
            console.clearScreen();
            console.present();
            terminal->runChild({"FAX VIEW " + file, {self, "VIEW", file}, {}});
        };
        hooks.forwards = &forwards;
        setInboxHooks(hooks);
        choice = runOptionsScreen(console, read.settings, path, notice, &toSend, nullptr, &resends);
        setInboxHooks({});
        console.clearScreen();
        console.present();
    }
    // The screen's one message row cuts a long list: here it is whole.
    if (notice.size() > kMessageWidth) say(notice);
    if (choice == OptionsChoice::Discard) {
        say("Left the options without saving; " + printable(path) + " is as it was.");
        return {};
    }
    try {
        saveFaxSettings(path, read.settings, knownLines());
    } catch (const std::exception& e) {
        say(std::string("The settings were not saved: ") + printable(e.what()));
        return {1, {}, {}, {}, {}};
    }
    say("Saved the settings in " + printable(path) + ".");
    say("Fax line: " + read.settings.line + ".");
    return {0, read.settings, std::move(toSend), std::move(resends), std::move(forwards)};
}

}  // namespace vestral::fax
