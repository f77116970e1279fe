// Every setting of fax.conf but the line itself, once: its name in the
// file, where it is kept, how the option screen labels it, how long it may
// be, why a value cannot be kept and what an empty value means. The
// office's rows are here; each line's own rows stand in the line's file
// and come here through the line table (LineSettings). fax.conf is read
// and written from these rows and the option screen draws and checks its
// fields from them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

struct Setting {
    const char* conf;
    // Where an office setting is kept; nullptr for a line's own, kept by
    // its conf name in FaxSettings::lineValues.
    std::string FaxSettings::*member;
    const char* label;
    int length;
    // Why the value cannot be kept, as a sentence; nullptr: any value.
    std::string (*check)(const std::string& value);
    // What an empty value stands for, shown in its place; nullptr: nothing.
    std::string (*whenEmpty)();
    // The values a key steps through, for a choice rather than a text
    // (nullptr-ended); nullptr for a text.
    const char* const* choices = nullptr;
    // A line's own: its value when fax.conf has none.
    const char* fallback = "";
    // A line's own: what FAX --help says of it, lines split by '\n'.
    const char* help = "";
    // A line's own that only fax.conf holds, not the option screen.
    bool confOnly = false;
};

// A line as fax.conf knows it: its name ("line = efax") and its own rows,
// in the order they are written and offered.
struct LineSettings {
    std::string_view name;
    std::span<const Setting> settings;
};

// How the option screen shows a choice's value.
std::string choiceDescription(const std::string& value);

// The office's rows, in the order fax.conf is written.
std::span<const Setting> officeSettings();

// The row of the conf name (or of the name an older fax.conf used) among
// the office's and the lines', or nullptr.
const Setting* findSetting(std::string_view conf, std::span<const LineSettings> lines = {});

// The line of a name, or nullptr.
const LineSettings* findLine(std::string_view name, std::span<const LineSettings> lines);

// A row's value in `settings`: a line's own has its default when unset.
std::string settingValue(const FaxSettings& settings, const Setting& setting);
void setSettingValue(FaxSettings& settings, const Setting& setting, std::string value);

// Why `value` cannot be kept in `setting`; empty when it can.
std::string settingProblem(const Setting& setting, const std::string& value);

}  // namespace vestral::fax
