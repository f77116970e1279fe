// FAX options: the option screen on the real terminal, the settings saved,
// and the faxes chosen on the outbox page sent once the screen is closed.
#include "fax/commands/options_command.hpp"

#include <filesystem>
#include <memory>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/commands/fax_command.hpp"
#include "fax/commands/send_fax.hpp"
#include "fax/documents/dial_cleaner.hpp"
#include "fax/screen/inbox_page.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/options_screen.hpp"
#include "terminal/curses_terminal.hpp"

namespace vestral::fax {

namespace {

std::string selfPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("FAX") : self.string();
}

// The faxes chosen on the inbox page, each sent on to its number.
int forwardFromInbox(const FaxSettings& settings, const std::vector<InboxForward>& forwards) {
    const std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    int status = 0;
    for (const InboxForward& f : forwards) {
        if (interrupted()) return 1;
        const CleanNumber number = cleanDialString(f.dialString, settings.accessCode);
        if (!number.ok()) {
            sayError(number.problem);
            status = 1;
            continue;
        }
        const Recipient recipient = recipientFor(number.number, f.dialString, settings.accessCode);
        say("Sending on " + printable(f.about) + " to " + printable(recipient.label()) + ".");
        SendPlan plan;
        plan.outbox = outboxDirectory(settings);
        if (line->dials()) plan.cover = chooseCover(settings);
        status |= sendToRecipients(settings, *line, {f.file}, {recipient}, plan);
    }
    return status;
}

}  // namespace

int optionsCommand() {
    const std::string path = settingsPath().string();
    SettingsRead read = loadFaxSettings(path);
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
            return 1;
        }
        Console console(*terminal);
        // The fax is shown as FAX VIEW shows it, the terminal handed over.
        const std::string self = selfPath();
        InboxHooks hooks;
        hooks.view = [&](const std::string& file) {
            terminal->runChild({"FAX VIEW " + file, {self, "VIEW", file}, {}});
        };
        hooks.forwards = &forwards;
        setInboxHooks(hooks);
        choice = runOptionsScreen(console, read.settings, path, notice, &toSend, nullptr, &resends);
        console.clearScreen();
        console.present();
    }
    // The screen's one message row cuts a long list: here it is whole.
    if (notice.size() > kMessageWidth) say(notice);
    if (choice == OptionsChoice::Discard) {
        say("Left the options without saving; " + printable(path) + " is as it was.");
        return 0;
    }
    try {
        saveFaxSettings(path, read.settings);
    } catch (const std::exception& e) {
        say(std::string("The settings were not saved: ") + printable(e.what()));
        return 1;
    }
    say("Saved the settings in " + printable(path) + ".");
    say("Fax line: " + std::string(lineName(read.settings.line)) + ".");
    setInboxHooks({});
    if (toSend.empty() && resends.empty() && forwards.empty()) return 0;
    catchEndSignals();
    if (!forwards.empty()) return forwardFromInbox(read.settings, forwards);
    if (!resends.empty()) return resendFromJournal(read.settings, resends);
    return sendFromOutbox(read.settings, toSend);
}

}  // namespace vestral::fax
