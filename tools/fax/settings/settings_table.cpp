#include "fax/settings/settings_table.hpp"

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

std::string outboxDefault() { return defaultOutbox().string(); }
std::string numberDefault() { return "+1 800 555 5555 (efax's default)"; }
std::string nameDefault() { return "Put Your Name Here (efax's default)"; }
std::string classDefault() { return "(efax asks the modem; 1, 2 or 2.0)"; }

constexpr Setting kSettings[] = {
    {"outbox", &FaxSettings::outbox, "Outbox:", 54, nullptr, outboxDefault},
    {"hylafax.host", &FaxSettings::hylafaxHost, "HylaFAX Host:", 40, hostProblem, nullptr},
    {"hylafax.port", &FaxSettings::hylafaxPort, "HylaFAX Port:", 5, portProblem, nullptr},
    {"hylafax.user", &FaxSettings::hylafaxUser, "HylaFAX User:", 30, userProblem, nullptr},
    {"hylafax.sendfax-options", &FaxSettings::sendfaxOptions, "sendfax Options:", 54, nullptr, nullptr},
    {"efax.device", &FaxSettings::efaxDevice, "efax Device:", 54, deviceCheck, nullptr},
    {"efax.station-number", &FaxSettings::efaxFrom, "Station Number:", 20, numberCheck, numberDefault},
    {"efax.station-name", &FaxSettings::efaxName, "Station Name:", 40, nameCheck, nameDefault},
    {"efax.class", &FaxSettings::efaxClass, "Modem Class:", 3, classCheck, classDefault},
    {"efax.options", &FaxSettings::efaxOptions, "efax Options:", 54, optionsCheck, nullptr},
};

}  // namespace

std::span<const Setting> settingsTable() { return kSettings; }

const Setting* findSetting(std::string_view conf) {
    for (const Setting& setting : kSettings) {
        if (conf == setting.conf) return &setting;
    }
    return nullptr;
}

std::string settingProblem(const Setting& setting, const std::string& value) {
    return setting.check != nullptr ? setting.check(value) : std::string();
}

}  // namespace vestral::fax
