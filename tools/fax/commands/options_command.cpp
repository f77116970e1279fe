// FAX options: the option screen on the real terminal, the settings saved,
// and the faxes chosen on the outbox page sent once the screen is closed.
#include "fax/commands/options_command.hpp"

#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/commands/fax_command.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/options_screen.hpp"
#include "terminal/curses_terminal.hpp"

namespace vestral::fax {

int optionsCommand() {
    const std::string path = settingsPath().string();
    SettingsRead read = loadFaxSettings(path);
    std::string notice;
    // Every problem, not just the first: what the file says is not hidden.
    for (const std::string& problem : read.problems) {
        notice += (notice.empty() ? "fax.conf " : "; ") + problem;
    }
    if (!read.unusable.empty()) notice += " (choose the line with A)";
    // A send from the outbox or journal page returns to the screen after
    // its result, as the page it came from would: Q or Esc leaves.
    for (int status = 0;;) {
        OptionsChoice choice = OptionsChoice::Discard;
        std::vector<std::string> toSend;
        std::vector<Resend> resends;
        {
            std::unique_ptr<CursesTerminal> terminal = CursesTerminal::open();
            if (!terminal) {
                say("The option screen needs a terminal.");
                return 1;
            }
            Console console(*terminal);
            choice = runOptionsScreen(console, read.settings, path, notice, &toSend, nullptr, &resends);
            console.clearScreen();
            console.present();
        }
        // The screen's one message row cuts a long list: here it is whole.
        if (notice.size() > kMessageWidth) say(notice);
        notice.clear();
        if (choice == OptionsChoice::Discard) {
            say("Left the options without saving; " + printable(path) + " is as it was.");
            return status;
        }
        try {
            saveFaxSettings(path, read.settings);
        } catch (const std::exception& e) {
            say(std::string("The settings were not saved: ") + printable(e.what()));
            return 1;
        }
        say("Saved the settings in " + printable(path) + ".");
        say("Fax line: " + std::string(lineName(read.settings.line)) + ".");
        if (toSend.empty() && resends.empty()) return status;
        catchEndSignals();
        status = !resends.empty() ? resendFromJournal(read.settings, resends) : sendFromOutbox(read.settings, toSend);
        if (interrupted()) return status;
        pressEnterToReturn(" to the options");
        if (interrupted()) return status;
    }
}

}  // namespace vestral::fax
