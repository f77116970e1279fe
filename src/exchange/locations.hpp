// The dialling locations of LOCATION.DAT out as CSV and back in, so that
// an office's set-up moves to another machine with the phone book.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/tables.hpp"

namespace vestral::exchange {

inline constexpr std::string_view kLocationsHeader = "Record,Location Name,Area Code,Local Prefix,Long Distance Prefix";

using NumberedLocation = std::pair<int, LocationEntry>;

// kLocationsHeader and one row per location that holds anything.
std::string writeLocationsCsv(const std::vector<NumberedLocation>& locations);

struct LocationRow {
    std::string where;  // "row 3"
    int record = 0;     // 0: the next blank location
    LocationEntry location;
    std::string problem;
};

struct LocationFile {
    std::vector<LocationRow> rows;
    std::string error;
};

// A CSV with the export's columns (case and accents aside); the fields as
// they stand, blanks kept.
LocationFile readLocationsCsv(std::string_view bytes);
// The same, each row handed to `take` as it is read (the memory of one
// row, whatever the file); the error, or empty.
std::string readLocationsCsv(std::string_view bytes, const std::function<void(LocationRow&&)>& take);

// 1 when there is no LOCATION.DAT here or the output could not be written.
int runExportLocations(std::ostream& out, std::ostream& err);

// Each row into the location its record number names when that one is
// blank (a row without a number: the next blank one); a location of the
// same name with other numbers is overwritten with `update`, else listed.
int runImportLocations(const std::string& path, bool dryRun, bool update, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
