// VESTRAL.CFG: one line of three double-quoted values, read once at start-up
// (streamed: only what the three values need) and rewritten (atomically
// where the directory allows) each time the setup screen is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/tables.hpp"

namespace vestral {

struct Settings {
    std::string documentDirectory;
    std::string editorName;
    std::string currentLocationText;
    std::int16_t currentLocation = 1;

    // The location the header and the dial string use: outside the table
    // (as after a first start's empty text) it falls back to 1.
    int effectiveLocation() const {
        return currentLocation >= 1 && currentLocation <= LocationTable::kSize ? currentLocation : 1;
    }
};

// Parses the file's bytes into the three texts and currentLocation; an empty
// file (or one starting with 0x1A) leaves settings unchanged. Error 62 when
// the file ends before the third value.
void parseSettings(std::string_view bytes, Settings& settings);

// A value longer than this keeps its first characters only.
inline constexpr std::size_t kLongestValue = 32767;

// Error 53 when the file does not exist; 75 when it is no regular file.
void readSettings(Settings& settings);
void writeSettings(const Settings& settings);
void createSettingsFile();

// The bytes writeSettings stores; double quotes are left out of the values
// so that the file always reads back as written.
std::string formatSettings(const Settings& settings);

// The leading decimal number rounded half to even; 0 when there is none.
std::int16_t locationFromText(std::string_view text);

}  // namespace vestral
