/*
 * Keeps a tab-separated table of dialled numbers with the identities that answered them, and
 * judges whether a new answer fits the one kept. A change goes through updateStations, which
 * locks, reads, lets the caller alter the list and replaces the file; readStations by itself takes
 * no lock. noteStationReached is such an alteration, made on the list in memory. Comparison is by
 * digits where both identities have some, else by their text without blanks.
 */
#include "fax/records/stations.hpp"

#include <algorithm>
#include <cctype>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/records/journal.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStationsLimit = 4 * 1024 * 1024;
constexpr std::size_t kLeastDigits = 7;
// readStations skips the header by its first column and tab, so a new name for that column must be
// changed there too.
constexpr const char* kHeader = "number\tstation\tlearned\tname";

// A field stays one field of one line whatever a station calls itself.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The backslash is doubled too, so that a backslash and "t" in a name can be told from an
        // escaped tab.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> fields(std::string_view line) {
    // Starts with one field, so a line with n tabs gives n + 1 fields, empty ones included.
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == '\t') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Without blanks, for identities that have no digits to compare.
std::string squeezed(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

}  // namespace

std::string stationDigits(std::string_view identity) {
    std::string digits;
    for (const char c : identity) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

StationMatch compareStations(std::string_view expected, std::string_view answered, bool strict) {
    const StationMatch unsure = strict ? StationMatch::Different : StationMatch::Unknown;
    const std::string heard = stationDigits(answered);
    std::string kept = stationDigits(expected);
    if (heard.empty() || kept.empty()) {
        // No digits to compare: the same text, else not known.
        const std::string text = squeezed(answered);
        // Two blank identities do not count as the same.
        return !text.empty() && text == squeezed(expected) ? StationMatch::Same : unsure;
    }
    // A copy, because its zeros are cut off below; the longer one stays as it is.
    std::string shorter = heard.size() < kept.size() ? heard : kept;
    const std::string& longer = heard.size() < kept.size() ? kept : heard;
    if (shorter == longer) return StationMatch::Same;
    // A trunk 0 (or an access code's zeros) before the shorter one.
    shorter.erase(0, std::min(shorter.find_first_not_of('0'), shorter.size()));
    // Counted after the zeros are gone. 02125550102 against 0012125550102 becomes 2125550102, ten
    // digits that end the longer one: the same station. A shorter one of zeros alone ends up empty
    // and so differs.
    if (shorter.size() < kLeastDigits) return StationMatch::Different;
    return longer.ends_with(shorter) ? StationMatch::Same : StationMatch::Different;
}

std::string wrongStationWords(const std::string& answered, const std::string& expected) {
    const std::string said = squeezed(answered).empty() ? "without an identity" : "as " + printable(answered);
    return "answered " + said + ", not as " + printable(expected) + ", the station this number answered with before";
}

fs::path stationsPath() { return stateDirectory() / "stations.tsv"; }

bool readStations(const fs::path& file, std::vector<KnownStation>& stations, std::string& error) {
    stations.clear();
    std::error_code ec;
    // The link itself is looked at, so a link to nothing is not taken for a missing file.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return true;
    std::string bytes;
    if (!readRegularFile(file.string(), kStationsLimit, bytes, error)) return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line = std::string_view(bytes).substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.starts_with("number\t")) continue;
        std::vector<std::string> f = fields(line);
        // A line with fewer columns is filled up with empty ones; columns past the fourth are
        // ignored.
        f.resize(std::max<std::size_t>(f.size(), 4));
        // A line skipped here is also gone from the file after the next updateStations, which
        // writes back just what was read.
        if (f[0].empty()) continue;
        // Unescaped after the split, so that a tab inside a value does not make a new column.
        stations.push_back({unescapeField(f[0]), unescapeField(f[1]), unescapeField(f[2]), unescapeField(f[3])});
    }
    return true;
}

bool updateStations(const fs::path& file, const std::function<void(std::vector<KnownStation>&)>& change,
                    std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    FileLock lock(file);
    if (!lock.ok()) {
        error = lock.error();
        return false;
    }
    std::vector<KnownStation> stations;
    // A file that cannot be read ends the update here; going on would replace it with a nearly
    // empty list.
    if (!readStations(file, stations, error)) return false;
    change(stations);
    std::string text = std::string(kHeader) + "\n";
    for (const KnownStation& s : stations) {
        text +=
            escaped(s.number) + "\t" + escaped(s.station) + "\t" + escaped(s.learned) + "\t" + escaped(s.name) + "\n";
    }
    return replaceOwnFile(file.string(), text, error);
}

// Gives a copy: changing it does not change the list. The number must match character for
// character.
std::optional<KnownStation> findStation(const std::vector<KnownStation>& stations, std::string_view number) {
    for (const KnownStation& s : stations) {
        if (s.number == number) return s;
    }
    return std::nullopt;
}

void noteStationReached(std::vector<KnownStation>& stations, const std::string& number, const std::string& station,
                        const std::string& name, const std::string& now) {
    const bool given = !squeezed(station).empty();
    for (KnownStation& s : stations) {
        if (s.number != number) continue;
        // An identity already kept is not replaced by a different one, and `learned` stays the
        // time of that first identity.
        if (s.station.empty() && given) {
            s.station = station;
            s.learned = now;
        }
        // The name follows the last fax, even when it is now empty.
        s.name = name;
        return;
    }
    stations.push_back({number, given ? station : "", given ? now : "", name});
}

}  // namespace vestral::fax
