/*
 * Writes the non-blank locations of LOCATION.DAT as CSV and reads such a CSV back into the table.
 * On export each record is cut from one string, decoded and, unless blank, printed with its
 * number. On import the driver works through a LocationsImport: load keeps the file's bytes,
 * records parses them row by row, and store decides on each row. store judges by now_, a copy of
 * the table that loaded fills and noted keeps current.
 */
#include "exchange/locations.hpp"

#include <functional>
#include <optional>
#include <ostream>

#include "common/error.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/import_driver.hpp"
#include "exchange/latin_names.hpp"
#include "exchange/text_tools.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_file.hpp"

namespace vestral::exchange {

namespace {

bool isBlankLocation(const LocationEntry& l) {
    return isBlankField(l.locationName) && isBlankField(l.areaCode) && isBlankField(l.localPrefix) &&
           isBlankField(l.longPrefix);
}

std::string shownLocation(const LocationEntry& l) {
    const std::string name = trimRight(cp437ToUtf8(utf8ToCp437(exportedField(l.locationName))));
    return (name.empty() ? "(no name)" : name) + " (area code " + exportedField(l.areaCode) + ")";
}

}  // namespace

std::string writeLocationsCsv(const std::vector<NumberedLocation>& locations) {
    std::string out = std::string(kLocationsHeader) + "\r\n";
    for (const auto& [n, l] : locations)
        out += std::to_string(n) + "," + csvText(exportedField(l.locationName)) + "," +
               csvText(exportedField(l.areaCode)) + "," + csvText(exportedField(l.localPrefix)) + "," +
               csvText(exportedField(l.longPrefix)) + "\r\n";
    return out;
}

LocationFile readLocationsCsv(std::string_view bytes) {
    LocationFile file;
    file.error = readLocationsCsv(bytes, [&](LocationRow&& row) { file.rows.push_back(std::move(row)); });
    // Rows read before a parse error were already taken; they are dropped so that a caller sees
    // either rows or an error, not both.
    if (!file.error.empty()) file.rows.clear();
    return file;
}

std::string readLocationsCsv(std::string_view bytes, const std::function<void(LocationRow&&)>& take) {
    const std::string text = withoutByteOrderMark(bytes);
    if (text.find('\0') != std::string::npos) return "not a text file";
    std::optional<std::size_t> record, name, area, local, longDistance;
    bool haveHeader = false;
    std::string headerProblem;
    const auto cell = [](const std::vector<std::string>& row, std::size_t c) {
        return c < row.size() ? row[c] : std::string{};
    };
    const std::string error = parseCsv(textAsUtf8(text), [&](const std::vector<std::string>& row, std::size_t number) {
        if (!headerProblem.empty()) return;
        if (!haveHeader) {
            haveHeader = true;
            // wanted has to be lower case and unaccented, since only the cell is folded; of two
            // columns with one name the first counts.
            const auto column = [&](std::string_view wanted) -> std::optional<std::size_t> {
                for (std::size_t i = 0; i < row.size(); ++i)
                    if (foldedForMatching(row[i]) == wanted) return i;
                return std::nullopt;
            };
            record = column("record");
            name = column("location name");
            area = column("area code");
            local = column("local prefix");
            longDistance = column("long distance prefix");
            // Record may be absent; substr(7) cuts "Record," (7 characters) from the names shown.
            if (!name || !area || !local || !longDistance)
                headerProblem = "the first row does not name the columns " + std::string(kLocationsHeader.substr(7));
            return;
        }
        bool blank = true;
        for (const auto& c : row) blank = blank && trim(c).empty();
        if (blank) return;
        LocationRow out;
        out.where = "row " + std::to_string(number);
        // recordNumber gives 0 both for an empty cell and for a bad one. Empty means the next
        // blank location; "0" or "abc" is reported, or the row would silently land in a blank
        // location.
        if (record) {
            out.record = recordNumber(cell(row, *record), LocationTable::kSize);
            if (out.record == 0 && !trim(cell(row, *record)).empty())
                out.problem = "the record number is not one of 1 to " + std::to_string(LocationTable::kSize);
        }
        const auto field = [&](std::size_t c, std::size_t width, const char* what) {
            // The width is checked after conversion to code page 437, where a character is one
            // byte, and without trailing blanks: "é" counts 1 here, not its 2 bytes of UTF-8.
            const std::string t = trimRight(utf8ToCp437(textFromCsv(cell(row, c))));
            if (t.size() > width && out.problem.empty())
                out.problem = std::string(what) + " is longer than " + std::to_string(width) + " characters";
            return fitField(t, width);
        };
        out.location.locationName = field(*name, LocationEntry::kNameWidth, "the name");
        out.location.areaCode = field(*area, LocationEntry::kAreaWidth, "the area code");
        out.location.localPrefix = field(*local, LocationEntry::kPrefixWidth, "the local prefix");
        out.location.longPrefix = field(*longDistance, LocationEntry::kPrefixWidth, "the long-distance prefix");
        take(std::move(out));
    });
    return error.empty() ? headerProblem : error;
}

int runExportLocations(std::ostream& out, std::ostream& err) {
    const std::string name = resolveFileName(kLocationFileName);
    std::vector<NumberedLocation> kept;
    try {
        RecordFile file;
        file.open(name);
        const std::string records = file.readFirst(LocationTable::kSize);
        for (int n = 1; n <= LocationTable::kSize; ++n) {
            LocationEntry l =
                LocationEntry::fromRecord(records.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize));
            if (!isBlankLocation(l)) kept.emplace_back(n, std::move(l));
        }
    } catch (const RunTimeError& e) {
        if (e.number() == 53) {
            err << "vestral: there is no " << kLocationFileName << " in this directory\n";
        } else {
            err << storageFailure(name, e) << "\n";
        }
        return 1;
    }
    // Nothing is printed until all records are read, so a storage failure leaves the output empty.
    // The flush makes a failed write, such as on a full disk, show in the stream's state before it
    // is tested.
    out << writeLocationsCsv(kept);
    out.flush();
    if (!out) {
        err << "vestral: the export could not be written to standard output\n";
        return 1;
    }
    return 0;
}

namespace {

// The locations' import: each row into the location its record number
// names, or the next blank one.
class LocationsImport final : public ImportSide {
public:
    explicit LocationsImport(bool update) : update_(update) {
        words_.file = resolveFileName(kLocationFileName);
        words_.records = LocationTable::kSize;
        words_.one = "location";
        words_.many = "locations";
        // Skips are counted, not told apart.
        words_.reasons = {""};
    }

    const ImportWords& words() const override { return words_; }

    bool load(const std::string& path, std::string& /*what*/, std::string& why) override {
        return readImportFile(path, bytes_, why);
    }

    // The closure given to each holds row by reference, so it is valid only until this callback
    // returns.
    std::string records(const Each& each) override {
        return readLocationsCsv(bytes_, [&](LocationRow&& row) {
            each([&](ImportTable& table, std::ostream& line) { return store(row, table, line); });
        });
    }

    void loaded(const std::string& all) override {
        for (int n = 1; n <= LocationTable::kSize; ++n) noted(n, all.substr(slot(n) * kRecordSize, kRecordSize));
    }

    // store does not change now_ itself. After a write, made or refused, this has to bring in the
    // record's present contents; else store would retry on old contents or offer a filled location
    // again.
    void noted(int n, const std::string& record) override { now_[slot(n)] = LocationEntry::fromRecord(record); }

private:
    // Locations count from 1, now_ and the records from 0: location 3 is slot 2 and starts at byte
    // 2 * kRecordSize.
    static std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }

    ImportOutcome store(const LocationRow& row, ImportTable& table, std::ostream& line) {
        if (!row.problem.empty()) {
            line << row.where << ": skipped, " << row.problem;
            return skippedFor(0);
        }
        // A refused write starts the choice over. Say locations 1 and 2 are filled and a row has
        // no number: next_ stops at 3; if the write to 3 is refused because it was filled
        // meanwhile, the next round moves on to 4, if that is blank.
        while (true) {
            int n = row.record;
            if (n == 0) {
                while (next_ <= LocationTable::kSize && !isBlankLocation(now_[slot(next_)])) ++next_;
                if (next_ > LocationTable::kSize) {
                    line << row.where << ": skipped, no location is blank: " << shownLocation(row.location);
                    return skippedFor(0);
                }
                n = next_;
            }
            const LocationEntry& there = now_[slot(n)];
            if (there == row.location) {
                line << row.where << ": skipped, already location " << n << ": " << shownLocation(row.location);
                return skippedFor(0);
            }
            bool isUpdate = false;
            if (!isBlankLocation(there)) {
                // A row without a number never gets here, its location being blank. If location 4
                // is "Office" with area code 212, a row for 4 with "Office" and 312 needs update_,
                // and one with "Home" is refused either way. Trailing blanks in the name do not
                // count, case does.
                const bool same = trimRight(there.locationName) == trimRight(row.location.locationName);
                if (!(same && update_)) {
                    line << row.where << ": skipped, location " << n
                         << (same ? " has that name with other numbers: " : " is not blank: ") << shownLocation(there);
                    return skippedFor(0);
                }
                isUpdate = true;
            }
            // Another copy wrote it meanwhile: decided again on what it holds.
            if (!table.write(n, row.location.toRecord())) continue;
            line << row.where << ": " << (isUpdate ? "updated" : "stored as") << " location " << n << ": "
                 << shownLocation(row.location);
            return {isUpdate ? ImportOutcome::Kind::updated : ImportOutcome::Kind::stored};
        }
    }

    ImportWords words_;
    bool update_;
    std::string bytes_;
    // Without a table (a dry run where there is none yet) every location is blank.
    std::vector<LocationEntry> now_ = std::vector<LocationEntry>(LocationTable::kSize);
    // Moves forward only, from 1 up to kSize + 1 when none is blank, so all rows together pass
    // over the table once.
    int next_ = 1;
};

}  // namespace

// dryRun goes to the driver alone; LocationsImport decides alike in both cases.
int runImportLocations(const std::string& path, bool dryRun, bool update, std::ostream& out, std::ostream& err) {
    LocationsImport locations(update);
    return runImportOf(locations, path, dryRun, out, err);
}

}  // namespace vestral::exchange
