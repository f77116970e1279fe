#include "fax/fax_command.hpp"

#include <filesystem>

#include "fax/dial_cleaner.hpp"
#include "fax/efax_backend.hpp"
#include "fax/fax_settings.hpp"
#include "fax/hylafax_backend.hpp"
#include "fax/options_screen.hpp"
#include "fax/report.hpp"
#include "fax/request.hpp"
#include "fax/spool_backend.hpp"
#include "fax/viewer.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

bool documentsReadable(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::error_code ec;
        if (!fs::exists(name, ec)) {
            say("Cannot send \"" + printable(name) + "\": there is no such file.");
            return false;
        }
        if (!fs::is_regular_file(name, ec)) {
            say("Cannot send \"" + printable(name) + "\": not a regular file.");
            return false;
        }
    }
    return true;
}

SettingsRead settingsForRun() {
    const fs::path path = settingsPath();
    SettingsRead read = loadFaxSettings(path);
    for (const std::string& problem : read.problems) {
        say("Note: " + printable(path.string()) + " " + printable(problem) + " (left out).");
    }
    return read;
}

int send(const Request& request) {
    const CleanNumber number = cleanDialString(request.dialString);
    if (!number.ok()) {
        say(number.problem);
        say("Nothing was sent.");
        return 1;
    }
    if (!documentsReadable(request.names)) return 1;
    const FaxSettings settings = settingsForRun().settings;
    switch (settings.backend) {
    case Backend::Hylafax:
        return sendWithHylafax(settings, request.names, number.number);
    case Backend::Efax:
        return sendWithEfax(settings, request.names, number.number);
    case Backend::Spool:
        break;
    }
    const SpoolResult result =
        queueInOutbox(outboxDirectory(settings), request.names, number.number, request.dialString);
    for (const std::string& line : result.lines) say(line);
    return result.ok ? 0 : 1;
}

int receive(const Request& request) {
    const FaxSettings settings = settingsForRun().settings;
    switch (settings.backend) {
    case Backend::Hylafax:
        return receiveWithHylafax(settings, request.names);
    case Backend::Efax:
        return receiveWithEfax(settings, request.names);
    case Backend::Spool:
        break;
    }
    say("No fax line is configured, so no fax can be received.");
    say("Choose a fax line (a HylaFAX server or an efax modem) with FAX options.");
    return 1;
}

}  // namespace

int runFaxCommand(const std::vector<std::string>& words) {
    const Request request = parseRequest(words);
    switch (request.action) {
    case Action::Send:
        return send(request);
    case Action::Receive:
        return receive(request);
    case Action::View:
        return viewFile(request.names.front()) ? 0 : 1;
    case Action::Options:
        return optionsCommand();
    case Action::Usage:
        break;
    }
    say(printable(request.problem));
    say(usageText());
    return kUsageStatus;
}

}  // namespace vestral::fax
