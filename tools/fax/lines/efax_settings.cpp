/*
 * Supplies the table rows for efax's settings, looks their values up, and turns a configured
 * device name into the form efax's script takes. The small checks in the table follow one
 * convention, an empty string for a value that passes and a text otherwise. The device check first
 * asks whether the name can be handed to the script at all, and only then looks at the file
 * system.
 */
#include "fax/lines/efax_settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "fax/settings/setting_checks.hpp"

namespace vestral::fax {

namespace {

// An empty problem goes back untouched; wrapping it too would turn every good device into an
// error.
std::string deviceCheck(const std::string& value) {
    const std::string problem = efaxDeviceProblem(value);
    return problem.empty() ? problem : "The device " + problem + ".";
}

std::string classCheck(const std::string& value) { return efaxIdentityProblem("class", value); }

std::string optionsCheck(const std::string& value) {
    // Stops at the first word refused and puts that word before the problem, so the user sees
    // which of several to change. A value without words passes.
    for (const std::string& word : splitWords(value, true)) {
        const std::string problem = efaxOptionProblem(word);
        if (!problem.empty()) return word + " " + problem;
    }
    return {};
}

std::string classDefault() { return "(efax asks the modem; 1, 2 or 2.0)"; }

// The rows stand in the order of the EfaxSetting enumerators, which efaxSetting uses as indexes: a
// row added or moved here needs the same change there, or lookups silently return another setting.
constexpr Setting kSettings[] = {
    // A name under /dev (ttyS0) or a full path.
    {.conf = "efax.device",
     .member = nullptr,
     .label = "efax Device:",
     .length = 255,
     .check = deviceCheck,
     .whenEmpty = nullptr,
     .fallback = "ttyS0",
     .help = "the modem device, ttyS0 or a full path"},
    {.conf = "efax.class",
     .member = nullptr,
     .label = "Modem Class:",
     .length = 3,
     .check = classCheck,
     .whenEmpty = classDefault,
     .help = "the modem class: 1, 2 or 2.0 (empty: efax asks)"},
    // Extra NAME=value words for the fax script (LOCK= CLASSINIT=-o1 ...).
    {.conf = "efax.options",
     .member = nullptr,
     .label = "efax Options:",
     .length = 255,
     .check = optionsCheck,
     .whenEmpty = nullptr,
     .help = "NAME=value words for efax's fax script, of these:\n"
             "FROM NAME PAGE RES LOCK INIT RESET SPKR CLASSINIT\n"
             "FCINIT TXCAP RXCAP RXINIT TXINIT DIALPREFIX\n"
             "DIALSUFFIX BUSYRETRIES FAILRETRIES VERB VERBLOG\n"
             "ANSRINGS; values of letters, digits and\n"
             "+ - . , : / = _ @ % & # * ^ ~, blanks only inside\n"
             "double quotes: FROM=\"+1 212 555 0100\""},
    // Where `fax answer` stores the faxes it receives, and where its script
    // moves the logs of those calls: R and FAX receive-due read them.
    {.conf = "efax.answer-dir",
     .member = nullptr,
     .label = "efax Answers:",
     .length = 255,
     .check = directoryProblem,
     .whenEmpty = nullptr,
     .fallback = "/var/spool/fax",
     .help = "where efax's answer mode puts faxes (/var/spool/fax)",
     .confOnly = true},
    {.conf = "efax.answer-logs",
     .member = nullptr,
     .label = "efax Answer Logs:",
     .length = 255,
     .check = directoryProblem,
     .whenEmpty = nullptr,
     .fallback = "/var/log/efax",
     .help = "where its script keeps their logs (/var/log/efax)",
     .confOnly = true},
};

}  // namespace

std::span<const Setting> efaxSettings() { return kSettings; }

std::string efaxSetting(const FaxSettings& settings, EfaxSetting which) {
    return settingValue(settings, kSettings[static_cast<std::size_t>(which)]);
}

std::string efaxDeviceSetting(std::string_view device) {
    if (device.empty()) return {};
    const bool safe = std::all_of(device.begin(), device.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-';
    });
    if (!safe) return {};
    // "/dev/ttyS0" becomes "ttyS0", since the script adds the directory itself. A bare "/dev/"
    // leaves nothing, which callers read as unusable.
    if (device.rfind("/dev/", 0) == 0) return std::string(device.substr(5));
    // "/srv/modem" becomes "../../srv/modem", so the script opens "/dev/../../srv/modem": the
    // first ".." leads to the root and the second stays there.
    if (device[0] == '/') return "../.." + std::string(device);
    return std::string(device);
}

std::string efaxDeviceProblem(const std::string& device) {
    // This also guards the index below, as an empty name ends here.
    if (efaxDeviceSetting(device).empty()) return "is not a device name";
    const std::string path = device[0] == '/' ? device : "/dev/" + device;
    struct stat st {};
    // stat follows symbolic links, so a link to a modem is judged by the device it points to.
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "does not exist" : std::string("cannot be checked: ") + std::strerror(errno);
    }
    if (!S_ISCHR(st.st_mode)) return "is not a character device (a modem is one)";
    return {};
}

}  // namespace vestral::fax
