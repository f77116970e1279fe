#include "fax/settings/fax_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/file_io.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path("/");
}

// XDG variables count only when they hold an absolute path.
std::filesystem::path xdgDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    return homeDirectory() / fallback;
}

constexpr std::pair<LineKind, const char*> kLineNames[] = {
    {LineKind::Spool, "spool"},
    {LineKind::Hylafax, "hylafax"},
    {LineKind::Efax, "efax"},
};

}  // namespace

std::string_view lineName(LineKind line) {
    for (const auto& [kind, name] : kLineNames) {
        if (kind == line) return name;
    }
    return "spool";
}

std::optional<LineKind> lineNamed(std::string_view name) {
    for (const auto& [kind, known] : kLineNames) {
        if (name == known) return kind;
    }
    return std::nullopt;
}

SettingsRead parseFaxSettings(std::string_view text) {
    SettingsRead read;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            read.problems.push_back("line " + std::to_string(number) + ": no \"=\"");
            continue;
        }
        const std::string name = trim(std::string_view(content).substr(0, equals));
        const std::string value = trim(std::string_view(content).substr(equals + 1));
        if (name == "backend") {
            if (const std::optional<LineKind> kind = lineNamed(value)) {
                read.settings.line = *kind;
            } else {
                read.unusable = "line " + std::to_string(number) + ": unknown backend \"" + value + "\"";
                read.problems.push_back(read.unusable);
            }
            continue;
        }
        if (const Setting* setting = findSetting(name)) {
            // A value the office settings cannot use leaves the default, said.
            if (const std::string problem = officeValueProblem(name, value); !problem.empty()) {
                read.problems.push_back("line " + std::to_string(number) + ": " + problem);
                continue;
            }
            read.settings.*setting->member = value;
        } else {
            read.problems.push_back("line " + std::to_string(number) + ": unknown setting \"" + name + "\"");
        }
    }
    return read;
}

bool fineResolution(const FaxSettings& settings) { return settings.resolution != "normal"; }
bool strictStationCheck(const FaxSettings& settings) { return settings.stationCheck == "strict"; }
bool confirmNewNumbers(const FaxSettings& settings) { return settings.confirmNew == "yes"; }

namespace {

bool allDigits(const std::string& value, std::size_t most) {
    return !value.empty() && value.size() <= most && value.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

KeepBound keepBound(const FaxSettings& settings) {
    KeepBound bound;
    if (allDigits(settings.keepDays, 5)) bound.days = std::stoi(settings.keepDays);
    if (allDigits(settings.keepMegabytes, 6)) bound.megabytes = std::stoul(settings.keepMegabytes);
    return bound;
}

std::string officeValueProblem(std::string_view name, const std::string& value) {
    if (name == "resolution" && value != "fine" && value != "normal") {
        return "resolution is fine or normal, not \"" + value + "\"";
    }
    if (name == "cover" && value != "never" && value != "always" && value != "ask") {
        return "cover is never, always or ask, not \"" + value + "\"";
    }
    if (name == "station-check" && value != "on" && value != "strict") {
        return "station-check is on or strict, not \"" + value + "\"";
    }
    if (name == "confirm-new" && value != "no" && value != "yes") {
        return "confirm-new is no or yes, not \"" + value + "\"";
    }
    if (name == "keep.days" && !allDigits(value, 5)) return "keep.days is a number of days, not \"" + value + "\"";
    if (name == "keep.megabytes" && !allDigits(value, 6)) {
        return "keep.megabytes is a number of megabytes, not \"" + value + "\"";
    }
    return {};
}

std::string formatFaxSettings(const FaxSettings& settings) {
    std::string out = "# Settings of the VESTRAL fax utility; FAX options edits them.\n";
    out += "backend = " + std::string(lineName(settings.line)) + "\n";
    for (const Setting& setting : settingsTable()) {
        out += std::string(setting.conf) + " = " + settings.*setting.member + "\n";
    }
    return out;
}

std::filesystem::path settingsPath() { return xdgDirectory("XDG_CONFIG_HOME", ".config") / "vestral" / "fax.conf"; }

std::filesystem::path defaultOutbox() { return xdgDirectory("XDG_DATA_HOME", ".local/share") / "vestral" / "outbox"; }

std::filesystem::path stateDirectory() { return xdgDirectory("XDG_STATE_HOME", ".local/state") / "vestral"; }

std::filesystem::path efaxReceiveDirectory() {
    return xdgDirectory("XDG_DATA_HOME", ".local/share") / "vestral" / "received";
}

std::filesystem::path outboxDirectory(const FaxSettings& settings) {
    return settings.outbox.empty() ? defaultOutbox() : std::filesystem::path(settings.outbox);
}

SettingsRead loadFaxSettings(const std::filesystem::path& path) {
    std::string bytes;
    std::string error;
    if (!readRegularFile(path.string(), kSettingsLimit, bytes, error)) {
        SettingsRead read;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) {
            read.unusable = "cannot be read: " + error;
            read.problems.push_back(read.unusable);
        }
        return read;
    }
    return parseFaxSettings(bytes);
}

void saveFaxSettings(const std::filesystem::path& path, const FaxSettings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw std::runtime_error(path.parent_path().string() + ": " + ec.message());
    fileio::replaceFile(path.string(), formatFaxSettings(settings), 0600);
}

std::vector<std::string> splitWords(std::string_view text, bool keepQuotes) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            if (keepQuotes) word += c;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace vestral::fax
