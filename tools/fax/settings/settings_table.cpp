#include "fax/settings/settings_table.hpp"

#include <cctype>

#include "fax/settings/mail_settings.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

std::string deviceCheck(const std::string& value) {
    const std::string problem = efaxDeviceProblem(value);
    return problem.empty() ? problem : "The device " + problem + ".";
}

std::string numberCheck(const std::string& value) { return efaxIdentityProblem("number", value); }
std::string nameCheck(const std::string& value) { return efaxIdentityProblem("name", value); }
std::string classCheck(const std::string& value) { return efaxIdentityProblem("class", value); }

std::string optionsCheck(const std::string& value) {
    for (const std::string& word : splitWords(value, true)) {
        const std::string problem = efaxOptionProblem(word);
        if (!problem.empty()) return word + " " + problem;
    }
    return {};
}

std::string accessCodeCheck(const std::string& value) { return accessCodeProblem(value); }

std::string outboxDefault() { return defaultOutbox().string(); }
std::string numberDefault() { return "+1 800 555 5555 (efax's default)"; }
std::string nameDefault() { return "Put Your Name Here (efax's default)"; }
std::string classDefault() { return "(efax asks the modem; 1, 2 or 2.0)"; }
std::string accessCodeUnset() { return "(not set: no \"+\" can be dialled)"; }

std::string officeCheck(const char* name, const std::string& value) {
    std::string problem = officeValueProblem(name, value);
    if (!problem.empty()) problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return problem.empty() ? problem : "The " + problem + ".";
}
std::string daysCheck(const std::string& value) { return officeCheck("keep.days", value); }
std::string megabytesCheck(const std::string& value) { return officeCheck("keep.megabytes", value); }
std::string yearsCheck(const std::string& value) { return officeCheck("journal.years", value); }

std::string remindCheck(const std::string& value) { return officeCheck("inbox.remind", value); }
std::string sendersCheck(const std::string& value) {
    const std::string problem = sendersProblem(value);
    return problem.empty() ? problem : problem + ".";
}
std::string fromCheck(const std::string& value) {
    return value.empty() || plainAddress(value) ? std::string() : "The From address is not a mail address.";
}
std::string directoryCheck(const std::string& value) {
    return value.empty() || value.front() == '/' ? std::string() : "The directory is a full path (/...).";
}
std::string inboxDefault() { return (stateDirectory() / "inbox").string(); }
std::string remindUnset() { return "(no reminder)"; }
std::string remindToDefault() { return "(mail.to's addresses)"; }

constexpr const char* kResolutions[] = {"fine", "normal", nullptr};
constexpr const char* kCoverChoices[] = {"never", "always", "ask", nullptr};
constexpr const char* kStationChecks[] = {"on", "strict", nullptr};
constexpr const char* kConfirmChoices[] = {"no", "yes", nullptr};

constexpr Setting kSettings[] = {
    {"outbox", &FaxSettings::outbox, "Outbox:", 255, nullptr, outboxDefault},
    {"hylafax.host", &FaxSettings::hylafaxHost, "HylaFAX Host:", 40, hostProblem, nullptr},
    {"hylafax.port", &FaxSettings::hylafaxPort, "HylaFAX Port:", 5, portProblem, nullptr},
    {"hylafax.user", &FaxSettings::hylafaxUser, "HylaFAX User:", 30, userProblem, nullptr},
    {"hylafax.sendfax-options", &FaxSettings::sendfaxOptions, "sendfax Options:", 255, nullptr, nullptr},
    {"efax.device", &FaxSettings::efaxDevice, "efax Device:", 255, deviceCheck, nullptr},
    {"efax.class", &FaxSettings::efaxClass, "Modem Class:", 3, classCheck, classDefault},
    {"efax.options", &FaxSettings::efaxOptions, "efax Options:", 255, optionsCheck, nullptr},
    {"station.number", &FaxSettings::stationNumber, "Station Number:", 20, numberCheck, numberDefault},
    {"station.name", &FaxSettings::stationName, "Station Name:", 40, nameCheck, nameDefault},
    {"access-code", &FaxSettings::accessCode, "Access Code:", 8, accessCodeCheck, accessCodeUnset},
    {"resolution", &FaxSettings::resolution, "Resolution:", 0, nullptr, nullptr, kResolutions},
    {"cover", &FaxSettings::cover, "Cover Page:", 0, nullptr, nullptr, kCoverChoices},
    {"keep.days", &FaxSettings::keepDays, "Keep Days:", 5, daysCheck, nullptr},
    {"keep.megabytes", &FaxSettings::keepMegabytes, "Keep Megabytes:", 6, megabytesCheck, nullptr},
    {"station-check", &FaxSettings::stationCheck, "Station Check:", 0, nullptr, nullptr, kStationChecks},
    {"confirm-new", &FaxSettings::confirmNew, "Confirm New:", 0, nullptr, nullptr, kConfirmChoices},
    {"journal.years", &FaxSettings::journalYears, "Journal Years:", 3, yearsCheck, nullptr},
    {"inbox", &FaxSettings::inbox, "Inbox:", 255, directoryCheck, inboxDefault},
    {"inbox.remind", &FaxSettings::inboxRemind, "Remind After:", 6, remindCheck, remindUnset},
    {"inbox.remind-to", &FaxSettings::inboxRemindTo, "Remind:", 200, addressesProblem, remindToDefault},
    {"efax.answer-dir", &FaxSettings::efaxAnswerDir, "efax Answers:", 255, directoryCheck, nullptr},
    {"efax.answer-logs", &FaxSettings::efaxAnswerLogs, "efax Answer Logs:", 255, directoryCheck, nullptr},
    {"mail.to", &FaxSettings::mailTo, "Mail To:", 400, mailToProblem, nullptr},
    {"mail.from", &FaxSettings::mailFrom, "Mail From:", 254, fromCheck, nullptr},
    {"mail.senders", &FaxSettings::mailSenders, "Mail Senders:", 400, sendersCheck, nullptr},
};

// Names an older fax.conf used, read as the row's; written by the new name.
struct OldName {
    const char* old;
    const char* conf;
};
constexpr OldName kOldNames[] = {
    {"efax.station-number", "station.number"},
    {"efax.station-name", "station.name"},
};

}  // namespace

std::span<const Setting> settingsTable() { return kSettings; }

std::string choiceDescription(const std::string& value) {
    if (value == "fine") return "fine    (204 x 196 dpi, twice normal's time)";
    if (value == "normal") return "normal  (204 x 98 dpi, half fine's time)";
    if (value == "always") return "always  (a line of text is asked for)";
    if (value == "ask") return "ask     (C at each send puts one in front)";
    if (value == "on") return "on      (a station that gives no identity is let through)";
    if (value == "strict") return "strict  (a station that gives no identity is stopped)";
    return value;
}

const Setting* findSetting(std::string_view conf) {
    for (const Setting& setting : kSettings) {
        if (conf == setting.conf) return &setting;
    }
    for (const OldName& name : kOldNames) {
        if (conf == name.old) return findSetting(name.conf);
    }
    return nullptr;
}

std::string settingProblem(const Setting& setting, const std::string& value) {
    return setting.check != nullptr ? setting.check(value) : std::string();
}

}  // namespace vestral::fax
