/*
 * Holds the office's settings as one table and gives access to any row, the office's or a line's.
 * A caller finds a row by its conf name with findSetting, tests a value with settingProblem and
 * then stores it with setSettingValue, which does no checking itself. A row with a member pointer
 * lives in that field of FaxSettings; one without lives in lineValues under its conf name. The
 * small functions ahead of the table fit the shared checks and default texts to the rows' function
 * pointers.
 */
#include "fax/settings/settings_table.hpp"

#include <cctype>
#include <utility>

#include "fax/settings/mail_settings.hpp"
#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

// A row's check is a plain pointer to a function of one string, so a shared check that takes a
// further argument needs a wrapper like this one.
std::string numberCheck(const std::string& value) { return efaxIdentityProblem("number", value); }
std::string nameCheck(const std::string& value) { return efaxIdentityProblem("name", value); }

// Needed although a string converts to a string_view: a pointer to a function taking one does not
// convert to a pointer to a function taking the other.
std::string accessCodeCheck(const std::string& value) { return accessCodeProblem(value); }

std::string outboxDefault() { return defaultOutbox().string(); }
// Text for display only. settingValue still returns the empty string, so this never ends up as the
// station's number.
std::string numberDefault() { return "+1 800 555 5555 (efax's default)"; }
std::string nameDefault() { return "Put Your Name Here (efax's default)"; }
std::string accessCodeUnset() { return "(not set: no \"+\" can be dialled)"; }

std::string officeCheck(const char* name, const std::string& value) {
    std::string problem = officeValueProblem(name, value);
    // The empty result must stay empty, since it means the value is fine; it also has no first
    // character to change.
    if (!problem.empty()) problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return problem.empty() ? problem : "The " + problem + ".";
}
std::string daysCheck(const std::string& value) { return officeCheck("keep.days", value); }
std::string megabytesCheck(const std::string& value) { return officeCheck("keep.megabytes", value); }
std::string yearsCheck(const std::string& value) { return officeCheck("journal.years", value); }

std::string remindCheck(const std::string& value) { return officeCheck("inbox.remind", value); }
std::string sendersCheck(const std::string& value) {
    const std::string problem = sendersProblem(value);
    // The full stop is added only to a real problem; added to an empty one it would turn a good
    // value into a refused one.
    return problem.empty() ? problem : problem + ".";
}
std::string fromCheck(const std::string& value) {
    // plainAddress refuses empty text, so the empty value, which leaves the From to sendmail, is
    // let through first.
    return value.empty() || plainAddress(value) ? std::string() : "The From address is not a mail address.";
}
std::string inboxDefault() { return (stateDirectory() / "inbox").string(); }
std::string remindUnset() { return "(no reminder)"; }
std::string remindToDefault() { return "(mail.to's addresses)"; }

// The closing nullptr is the only mark of the end, as a row holds just a pointer to the first
// choice and no count.
constexpr const char* kResolutions[] = {"fine", "normal", nullptr};
constexpr const char* kCoverChoices[] = {"never", "always", "ask", nullptr};
constexpr const char* kStationChecks[] = {"on", "strict", nullptr};
constexpr const char* kConfirmChoices[] = {"no", "yes", nullptr};

// Rows are filled by position, and their order is the order fax.conf is written in. The fields
// after the choices keep their defaults, as they serve only a line's own rows. Some lengths repeat
// a limit in the checks and should change with it: 20 for the station number and 8 for the access
// code in setting_checks.cpp, 254 for an address in mail_settings.cpp.
constexpr Setting kSettings[] = {
    {"outbox", &FaxSettings::outbox, "Outbox:", 255, nullptr, outboxDefault},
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
    {"inbox", &FaxSettings::inbox, "Inbox:", 255, directoryProblem, inboxDefault},
    {"inbox.remind", &FaxSettings::inboxRemind, "Remind After:", 6, remindCheck, remindUnset},
    {"inbox.remind-to", &FaxSettings::inboxRemindTo, "Remind:", 200, addressesProblem, remindToDefault},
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

std::span<const Setting> officeSettings() { return kSettings; }

// Chosen by the value alone, not by its setting, so a new setting with a choice called "on" would
// show the station check's text. Values without a text here, such as "never" or "yes", are shown
// as they are.
std::string choiceDescription(const std::string& value) {
    if (value == "fine") return "fine    (204 x 196 dpi, twice normal's time)";
    if (value == "normal") return "normal  (204 x 98 dpi, half fine's time)";
    if (value == "always") return "always  (a line of text is asked for)";
    if (value == "ask") return "ask     (C at each send puts one in front)";
    if (value == "on") return "on      (a station that gives no identity is let through)";
    if (value == "strict") return "strict  (a station that gives no identity is stopped)";
    return value;
}

// Present names are tried before old ones, and the office's before the lines', so an office row
// hides a line's row of the same name. The pointer leads into the table or into the caller's rows
// and lasts as long as they do.
const Setting* findSetting(std::string_view conf, std::span<const LineSettings> lines) {
    for (const Setting& setting : kSettings) {
        if (conf == setting.conf) return &setting;
    }
    for (const LineSettings& line : lines) {
        for (const Setting& setting : line.settings) {
            if (conf == setting.conf) return &setting;
        }
    }
    for (const OldName& name : kOldNames) {
        // "efax.station-name" is looked up again as "station.name", which the first loop finds.
        // Each `conf` in kOldNames must be the name of a row; two old names pointing at each other
        // would never end.
        if (conf == name.old) return findSetting(name.conf, lines);
    }
    return nullptr;
}

const LineSettings* findLine(std::string_view name, std::span<const LineSettings> lines) {
    for (const LineSettings& line : lines) {
        if (name == line.name) return &line;
    }
    return nullptr;
}

std::string settingValue(const FaxSettings& settings, const Setting& setting) {
    // An office value is returned even when empty; `fallback` is used only for a line's own rows.
    if (setting.member != nullptr) return settings.*setting.member;
    const auto kept = settings.lineValues.find(std::string_view(setting.conf));
    // The fallback stands in for a missing entry, not for an empty one: an efax.device kept as ""
    // comes back as "".
    return kept != settings.lineValues.end() ? kept->second : std::string(setting.fallback);
}

void setSettingValue(FaxSettings& settings, const Setting& setting, std::string value) {
    if (setting.member != nullptr) {
        settings.*setting.member = std::move(value);
    } else {
        // Adds the entry or replaces the one there. Storing an empty value keeps an empty entry,
        // so it does not bring the fallback back.
        settings.lineValues[setting.conf] = std::move(value);
    }
}

std::string settingProblem(const Setting& setting, const std::string& value) {
    return setting.check != nullptr ? setting.check(value) : std::string();
}

}  // namespace vestral::fax
