// fax.conf, read and written: one "name = value" a line, the names from
// the settings table and the lines' own rows: the line first, then every
// line's own settings, then the office's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fax/settings/fax_settings.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

// Problems met while reading (line number and what was wrong); the rest of
// the file still counts.
struct SettingsRead {
    FaxSettings settings;
    std::vector<std::string> problems;
    // Why the file cannot say which fax line to use (a "line" setting naming
    // no known line, a file that cannot be read): nothing may be sent or
    // fetched on a guess. Empty when the settings are usable.
    std::string unusable;
};

// `lines`: the lines fax.conf may name, with their own rows (the line
// table's, knownLines() in fax/lines/fax_line.hpp).
SettingsRead parseFaxSettings(std::string_view text, std::span<const LineSettings> lines);
std::string formatFaxSettings(const FaxSettings& settings, std::span<const LineSettings> lines);

// A missing file gives the defaults (no line: the outbox). Only a regular
// file of at most kSettingsLimit bytes is read; anything else is a problem.
SettingsRead loadFaxSettings(const std::filesystem::path& path, std::span<const LineSettings> lines);
// Written to a temporary file and renamed over the old one. Throws
// std::runtime_error with the reason on failure.
void saveFaxSettings(const std::filesystem::path& path, const FaxSettings& settings,
                     std::span<const LineSettings> lines);

}  // namespace vestral::fax
