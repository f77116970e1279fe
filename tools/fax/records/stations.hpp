// The stations FAX has reached: for each number it sent to, the identity
// the answering machine gave the first time it gave one (its CSI), and the
// phone book's name for the number at the last fax. A later send compares
// the identity that answers with the one kept, so that a number one digit
// off, or a number given to someone else, is noticed before the pages go.
// Kept in stateDirectory()/stations.tsv, rewritten whole under a lock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

struct KnownStation {
    std::string number;   // cleaned, as dialled
    std::string station;  // the identity that answered; empty: none given yet
    std::string learned;  // when it was kept, "2026-12-24 14:52:10"
    std::string name;     // the phone book's name for the number at the last fax
};

// The digits of an identity, blanks, "+" and anything else dropped.
std::string stationDigits(std::string_view identity);

enum class StationMatch { Same, Different, Unknown };

// Whether `answered` is the station `expected`: their digits, the longer
// one's leading access or country code left out (and a trunk 0 of the
// shorter), the last seven digits at least. An answer without digits is
// unknown, not a mismatch, unless `strict`; so is a kept identity that has
// none, unless the two read the same.
StationMatch compareStations(std::string_view expected, std::string_view answered, bool strict);

// How a wrong station is said: "answered as ACME 2 (+1 212 555 9999), not
// as +1 212 555 1234, the station this number answered with before".
std::string wrongStationWords(const std::string& answered, const std::string& expected);

std::filesystem::path stationsPath();

// Nothing read is no error: the file does not exist until the first fax.
bool readStations(const std::filesystem::path& file, std::vector<KnownStation>& stations, std::string& error);

// The list changed by `change` and written back, under the file's lock,
// so that two FAX runs do not lose each other's stations.
bool updateStations(const std::filesystem::path& file, const std::function<void(std::vector<KnownStation>&)>& change,
                    std::string& error);

std::optional<KnownStation> findStation(const std::vector<KnownStation>& stations, std::string_view number);

// The send to `number` was answered (as `station`, empty when it gave no
// identity) and it went: the first identity given is kept, the name noted.
void noteStationReached(std::vector<KnownStation>& stations, const std::string& number, const std::string& station,
                        const std::string& name, const std::string& now);

}  // namespace vestral::fax
