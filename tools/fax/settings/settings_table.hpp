// Every setting of fax.conf but the line itself, once: its name in the
// file, where it is kept, how the option screen labels it, how long it may
// be, why a value cannot be kept and what an empty value means. fax.conf is
// read and written from this table and the option screen draws and checks
// its fields from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

struct Setting {
    const char* conf;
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
};

// How the option screen shows a choice's value.
std::string choiceDescription(const std::string& value);

// In the order fax.conf is written.
std::span<const Setting> settingsTable();

// The row of the conf name (or of the name an older fax.conf used), or
// nullptr.
const Setting* findSetting(std::string_view conf);

// Why `value` cannot be kept in `setting`; empty when it can.
std::string settingProblem(const Setting& setting, const std::string& value);

}  // namespace vestral::fax
