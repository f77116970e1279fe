#include "exchange/locations.hpp"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <ostream>

#include "common/error.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/exchange_run.hpp"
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

std::string failure(const std::string& file, const RunTimeError& e) {
    return "vestral: " + file + ": " + errorMessage(e.number()) + " (error " + std::to_string(e.number()) + ")";
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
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
            if (!name || !area || !local || !longDistance)
                headerProblem = "the first row does not name the columns " + std::string(kLocationsHeader.substr(7));
            return;
        }
        bool blank = true;
        for (const auto& c : row) blank = blank && trim(c).empty();
        if (blank) return;
        LocationRow out;
        out.where = "row " + std::to_string(number);
        if (record) {
            out.record = recordNumber(cell(row, *record), LocationTable::kSize);
            if (out.record == 0 && !trim(cell(row, *record)).empty())
                out.problem = "the record number is not one of 1 to " + std::to_string(LocationTable::kSize);
        }
        const auto field = [&](std::size_t c, std::size_t width, const char* what) {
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
            err << failure(name, e) << "\n";
        }
        return 1;
    }
    out << writeLocationsCsv(kept);
    out.flush();
    if (!out) {
        err << "vestral: the export could not be written to standard output\n";
        return 1;
    }
    return 0;
}

int runImportLocations(const std::string& path, bool dryRun, bool update, std::ostream& out, std::ostream& err) {
    std::string bytes, error;
    if (!readImportFile(path, bytes, error)) {
        err << "vestral: cannot read " << path << ": " << error << "\n";
        return 1;
    }
    // Read through once before anything is written: a file that turns out
    // unreadable at its end stores nothing.
    std::size_t count = 0;
    if (const std::string problem = readLocationsCsv(bytes, [&](LocationRow&&) { ++count; }); !problem.empty()) {
        err << "vestral: cannot read " << path << ": " << problem << "\n";
        return 1;
    }
    const std::string name = resolveFileName(kLocationFileName);
    RecordFile table;
    try {
        struct stat st {};
        const bool exists = ::stat(name.c_str(), &st) == 0;
        if (!exists && !dryRun) {
            out << "Creating file " << name << "\n";
            RecordFile::create(name, LocationTable::kSize);
        }
        if (exists || !dryRun) table.open(name);
    } catch (const RunTimeError& e) {
        err << failure(name, e) << "\n";
        return 1;
    }
    int stored = 0, updated = 0, skipped = 0;
    // The table as read, with each record's bytes: every location stored
    // is one compare and write, so that one another copy saved meanwhile
    // is never written over.
    std::vector<std::string> records(LocationTable::kSize, std::string(kRecordSize, ' '));
    std::vector<LocationEntry> now(LocationTable::kSize);
    const auto slot = [](int n) { return static_cast<std::size_t>(n - 1); };
    const auto note = [&](int n, const std::string& record) {
        records[slot(n)] = record;
        now[slot(n)] = LocationEntry::fromRecord(record);
    };
    std::optional<RunTimeError> failed;
    try {
        if (table.isOpen()) {
            const std::string all = table.readFirst(LocationTable::kSize);
            for (int n = 1; n <= LocationTable::kSize; ++n) note(n, all.substr(slot(n) * kRecordSize, kRecordSize));
        }
        int next = 1;
        readLocationsCsv(bytes, [&](LocationRow&& row) {
            if (failed) return;
            if (!row.problem.empty()) {
                ++skipped;
                out << row.where << ": skipped, " << row.problem << "\n";
                return;
            }
            try {
                while (true) {
                    int n = row.record;
                    bool isUpdate = false;
                    if (n == 0) {
                        while (next <= LocationTable::kSize && !isBlankLocation(now[slot(next)])) ++next;
                        if (next > LocationTable::kSize) {
                            ++skipped;
                            out << row.where << ": skipped, no location is blank: " << shownLocation(row.location)
                                << "\n";
                            return;
                        }
                        n = next;
                    }
                    const LocationEntry& there = now[slot(n)];
                    if (there == row.location) {
                        ++skipped;
                        out << row.where << ": skipped, already location " << n << ": " << shownLocation(row.location)
                            << "\n";
                        return;
                    }
                    if (!isBlankLocation(there)) {
                        const bool same = trimRight(there.locationName) == trimRight(row.location.locationName);
                        if (!(same && update)) {
                            ++skipped;
                            out << row.where << ": skipped, location " << n
                                << (same ? " has that name with other numbers: " : " is not blank: ")
                                << shownLocation(there) << "\n";
                            return;
                        }
                        isUpdate = true;
                    }
                    const std::string record = row.location.toRecord();
                    if (!dryRun) {
                        if (const auto found = table.writeIf(n, records[slot(n)], record)) {
                            // Another copy wrote it meanwhile: decide again on what it holds.
                            note(n, *found);
                            continue;
                        }
                    }
                    note(n, record);
                    ++(isUpdate ? updated : stored);
                    out << row.where << ": " << (isUpdate ? "updated" : "stored as") << " location " << n << ": "
                        << shownLocation(row.location) << "\n";
                    return;
                }
            } catch (const RunTimeError& e) {
                failed = e;
            }
        });
    } catch (const RunTimeError& e) {
        failed = e;
    }
    if (failed) {
        out.flush();
        err << failure(name, *failed) << "\n";
        return 1;
    }
    out << plural(static_cast<int>(count), "location", "locations") << " read from " << path << ": " << stored
        << " stored, ";
    if (updated > 0) out << updated << " updated, ";
    out << skipped << " skipped.\n";
    if (dryRun) out << "Dry run: nothing was written.\n";
    out.flush();
    return 0;
}

}  // namespace vestral::exchange
