/*
 * Turns settings text into a FaxSettings and back, with the names taken from the same tables both
 * ways. Parsing goes on past a bad line: it notes the line's number and leaves that setting as it
 * was. An unknown fax line also fills `unusable`, which a caller must look at before using the
 * settings. Loading is a limited read followed by the parse; saving formats the whole text before
 * the file is replaced.
 */
#include "fax/settings/conf_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "common/file_io.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

namespace {

// Dropping "\r" lets files with CRLF line ends read the same. Text of blanks alone gives an empty
// string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

SettingsRead parseFaxSettings(std::string_view text, std::span<const LineSettings> lines) {
    SettingsRead read;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and remarks are skipped, so a problem names the line an
        // editor shows.
        ++number;
        const std::string content = trim(line);
        // A "#" starts a remark only at the front of a line; after a value it is part of the
        // value.
        if (content.empty() || content[0] == '#') continue;
        // The first "=" divides, so "x = a=b" gives the value "a=b".
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            read.problems.push_back("line " + std::to_string(number) + ": no \"=\"");
            continue;
        }
        const std::string name = trim(std::string_view(content).substr(0, equals));
        const std::string value = trim(std::string_view(content).substr(equals + 1));
        // "backend" was the line's first name: files written then still read.
        if (name == "line" || name == "backend") {
            if (findLine(value, lines) != nullptr) {
                read.settings.line = value;
            } else {
                // Once set, this stays set, even if a later "line" names a known one.
                read.unusable = "line " + std::to_string(number) + ": unknown fax line \"" + value + "\"";
                read.problems.push_back(read.unusable);
            }
            continue;
        }
        if (const Setting* setting = findSetting(name, lines)) {
            // A value the office settings cannot use leaves the default, said.
            if (const std::string problem = officeValueProblem(name, value); !problem.empty()) {
                read.problems.push_back("line " + std::to_string(number) + ": " + problem);
                continue;
            }
            // When a name is repeated, the last usable value wins. officeValueProblem is silent
            // about names it does not check, so those values arrive here as written.
            setSettingValue(read.settings, *setting, value);
        } else {
            read.problems.push_back("line " + std::to_string(number) + ": unknown setting \"" + name + "\"");
        }
    }
    return read;
}

std::string formatFaxSettings(const FaxSettings& settings, std::span<const LineSettings> lines) {
    std::string out = "# Settings of the VESTRAL fax utility; FAX options edits them.\n";
    out += "line = " + settings.line + "\n";
    const auto write = [&](const Setting& setting) {
        out += std::string(setting.conf) + " = " + settingValue(settings, setting) + "\n";
    };
    // Every line's, not the chosen one's alone: a switch back finds them.
    for (const LineSettings& line : lines) {
        for (const Setting& setting : line.settings) write(setting);
    }
    for (const Setting& setting : officeSettings()) write(setting);
    return out;
}

SettingsRead loadFaxSettings(const std::filesystem::path& path, std::span<const LineSettings> lines) {
    std::string bytes;
    std::string error;
    if (!readRegularFile(path.string(), kSettingsLimit, bytes, error)) {
        SettingsRead read;
        struct stat st {};
        // Only a path that does not exist gives plain defaults. lstat does not follow links, so a
        // link to nowhere counts as present and makes the settings unusable, as does a directory
        // that may not be searched.
        if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) {
            read.unusable = "cannot be read: " + error;
            read.problems.push_back(read.unusable);
        }
        return read;
    }
    return parseFaxSettings(bytes, lines);
}

void saveFaxSettings(const std::filesystem::path& path, const FaxSettings& settings,
                     std::span<const LineSettings> lines) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The error code becomes an exception that names the directory. A directory that is already
    // there is no error.
    if (ec) throw std::runtime_error(path.parent_path().string() + ": " + ec.message());
    // Mode 0600 lets only the file's owner read and write it.
    fileio::replaceFile(path.string(), formatFaxSettings(settings, lines), 0600);
}

}  // namespace vestral::fax
