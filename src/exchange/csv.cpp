#include "exchange/csv.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "exchange/address_files.hpp"
#include "exchange/header_names.hpp"
#include "exchange/latin_names.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

char guessSeparator(std::string_view text) {
    bool quoted = false, semicolon = false, tab = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        if (c == ',') return ',';
        semicolon = semicolon || c == ';';
        tab = tab || c == '\t';
    }
    return semicolon ? ';' : tab ? '\t' : ',';
}

std::string normalisedHeader(std::string_view name) { return foldedForMatching(name); }

std::vector<std::size_t> columnsOf(const std::vector<std::string>& header, Column column) {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (columnNamed(header[i]) == column) columns.push_back(i);
    return columns;
}

// Fax columns, the most wanted first (the work fax before the home fax).
std::vector<std::size_t> faxColumns(const std::vector<std::string>& header) {
    std::vector<std::size_t> columns = columnsOf(header, Column::fax);
    std::stable_sort(columns.begin(), columns.end(),
                     [&](std::size_t a, std::size_t b) { return *faxRank(header[a]) > *faxRank(header[b]); });
    return columns;
}

struct PhonePair {
    std::size_t type, value;
};

// "Phone 1 - Type" (or, in newer exports, "Phone 1 - Label") with its
// "Phone 1 - Value", in any of the languages Google writes.
std::vector<PhonePair> phonePairs(const std::vector<std::string>& header) {
    std::vector<PhonePair> pairs;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto value = phoneValueColumn(header[i]);
        if (!value) continue;
        for (std::size_t j = 0; j < header.size(); ++j)
            if (isPhoneValueColumn(header[j], *value)) pairs.push_back({i, j});
    }
    return pairs;
}

std::string cell(const std::vector<std::string>& row, std::size_t column) {
    return column < row.size() ? row[column] : std::string{};
}

std::string firstFilled(const std::vector<std::string>& row, const std::vector<std::size_t>& columns) {
    for (const auto c : columns)
        if (!trim(cell(row, c)).empty()) return cell(row, c);
    return {};
}

bool isBlankRow(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return trim(c).empty(); });
}

std::string quotedField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string parseCsv(std::string_view text,
                     const std::function<void(const std::vector<std::string>& row, std::size_t number)>& take) {
    const char separator = guessSeparator(text);
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, wasQuoted = false, rowStarted = false;
    std::size_t rows = 0, quoteRow = 0;
    const auto endField = [&] {
        if (row.size() < kMostCsvFields) row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endField();
        take(row, ++rows);
        row.clear();
        rowStarted = false;
    };
    // Fields past the last one kept are read, not kept, and so is a field's
    // text past the longest value (no UTF-8 character cut in two).
    const auto keep = [&](char c) {
        if (row.size() >= kMostCsvFields) return;
        if (field.size() < kLongestValue || (field.size() < kLongestValue + 3 && (c & 0xC0) == 0x80)) field += c;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                keep(c);
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                keep('"');
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = rowStarted = true;
            quoteRow = rows + 1;
        } else if (c == separator) {
            endField();
            rowStarted = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            // A quote inside an unquoted field, or text after a closing
            // quote, is taken as it stands.
            keep(c);
            rowStarted = true;
        }
    }
    if (quoted) return "row " + std::to_string(quoteRow) + ": a quoted field is not closed";
    if (rowStarted || !field.empty()) endRow();
    return {};
}

CsvTable parseCsv(std::string_view text) {
    CsvTable table;
    table.error = parseCsv(text, [&](const std::vector<std::string>& row, std::size_t) { table.rows.push_back(row); });
    if (!table.error.empty()) table.rows.clear();
    return table;
}

ContactFile readCsvContacts(std::string_view text) {
    ContactFile file;
    file.error = readCsvContacts(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

namespace {

// The header's columns by role, read once from its first row.
struct CsvColumns {
    std::vector<std::string> header;  // the names as matched
    std::vector<std::size_t> organisation, fullName, firstName, lastName, fax, areaCode, record;
    std::vector<int> faxRanks;  // of each fax column, worked out once
    std::vector<PhonePair> pairs;
    // The phone book's own backup: its record numbers and its fields as
    // they were stored.
    bool backup = false;
};

// Empty when the header names the columns a contact needs; else why not.
std::string headerColumns(const std::vector<std::string>& row, CsvColumns& columns) {
    auto& header = columns.header;
    for (const auto& name : row) header.push_back(normalisedHeader(name));
    columns.organisation = columnsOf(header, Column::organisation);
    columns.fullName = columnsOf(header, Column::fullName);
    columns.firstName = columnsOf(header, Column::firstName);
    columns.lastName = columnsOf(header, Column::lastName);
    columns.fax = faxColumns(header);
    for (const auto column : columns.fax) columns.faxRanks.push_back(*faxRank(header[column]));
    columns.areaCode = columnsOf(header, Column::areaCode);
    columns.record = columnsOf(header, Column::record);
    columns.pairs = phonePairs(header);
    const bool hasName = !columns.organisation.empty() || !columns.fullName.empty() || !columns.firstName.empty() ||
                         !columns.lastName.empty();
    // Without a fax column the rows are contacts without a fax number, as
    // the cards of a vCard file without one are.
    if (!hasName)
        return "not a vCard, and the first row of the CSV names no name column (such as \"Company\" or \"Name\")";
    columns.backup =
        !columns.record.empty() && !columns.organisation.empty() && !columns.areaCode.empty() && !columns.fax.empty();
    return {};
}

// What a phone pair's type cell ("Work Fax", "Mobile") says, looked up once
// for each wording: folding a cell for every row would cost the
// transliterator's time for each of a million rows.
class TypeRanks {
public:
    std::optional<int> of(const std::string& type) {
        if (const auto at = known_.find(type); at != known_.end()) return at->second;
        const auto rank = faxRank(foldedForMatching(type));
        // A file with ever new wordings is folded cell by cell, not kept.
        if (known_.size() < 256) known_.emplace(type, rank);
        return rank;
    }

private:
    std::unordered_map<std::string, std::optional<int>> known_;
};

Contact contactOf(const std::vector<std::string>& row, std::size_t number, const CsvColumns& columns,
                  TypeRanks& typeRanks) {
    Contact c;
    c.where = "row " + std::to_string(number);
    if (columns.backup) {
        c.record = recordNumber(cell(row, columns.record.front()), PhoneBook::kSize);
        if (c.record == 0) c.problem = "the record number is not one of 1 to " + std::to_string(PhoneBook::kSize);
        c.name = textFromCsv(cell(row, columns.organisation.front()));
        c.separateAreaCode = true;
        c.areaCode = textFromCsv(cell(row, columns.areaCode.front()));
        c.faxNumber = textFromCsv(cell(row, columns.fax.front()));
        return c;
    }
    c.name = firstFilled(row, columns.organisation);
    const std::string person =
        !trim(firstFilled(row, columns.fullName)).empty()
            ? firstFilled(row, columns.fullName)
            : tidyName(firstFilled(row, columns.firstName) + " " + firstFilled(row, columns.lastName));
    if (trim(c.name).empty())
        c.name = person;
    else
        c.otherNames.push_back(tidyName(person));
    // A name cell is taken as it stands, but line ends in it are blanks.
    if (c.name.find_first_of("\r\n\t") != std::string::npos) c.name = tidyName(c.name);
    // The most wanted fax of the row, from its columns or its phone pairs.
    int best = -1;
    for (std::size_t i = 0; i < columns.fax.size(); ++i) {
        std::string value = trim(cell(row, columns.fax[i]));
        if (value.empty()) continue;
        c.faxNumber = std::move(value);
        best = columns.faxRanks[i];
        break;
    }
    for (const auto& pair : columns.pairs) {
        if (pair.type >= row.size() || row[pair.type].empty()) continue;
        const auto rank = typeRanks.of(row[pair.type]);
        if (!rank || *rank <= best) continue;
        // Several numbers of one type stand in one cell, " ::: " apart.
        const std::string value = cell(row, pair.value);
        const std::string found = trim(value.substr(0, value.find(":::")));
        if (found.empty()) continue;
        c.faxNumber = found;
        best = *rank;
    }
    if (!columns.areaCode.empty()) {
        c.separateAreaCode = true;
        c.areaCode = trim(cell(row, columns.areaCode.front()));
    }
    return c;
}

}  // namespace

namespace {

// abook's csv and palmcsv output have no header row: told by their shape.
enum class AbookShape { none, csv, palm };

AbookShape abookShape(const std::vector<std::string>& row) {
    // name, email, phone, notes, nick
    if (row.size() == 5 && (row[1].empty() || row[1].find('@') != std::string::npos)) return AbookShape::csv;
    // last name, first name, ..., work phone, home phone, fax, mobile, email, ..., "abook"
    if (row.size() == 21 && row[20] == "abook") return AbookShape::palm;
    return AbookShape::none;
}

Contact abookContact(const std::vector<std::string>& row, std::size_t number, AbookShape shape) {
    Contact c;
    c.where = "row " + std::to_string(number);
    if (shape == AbookShape::palm) {
        c.name = tidyName(row[1] + " " + row[0]);
        c.faxNumber = trim(row[6]);
        if (c.faxNumber.empty()) c.faxNumber = faxFromAddresses(row[8]);
    } else {
        c.name = tidyName(row[0]);
        c.faxNumber = faxFromAddresses(row[1]);
    }
    return c;
}

}  // namespace

std::string readCsvContacts(std::string_view text, const ContactSink& sink) {
    bool haveHeader = false;
    std::string headerProblem;
    CsvColumns columns;
    TypeRanks typeRanks;
    AbookShape shape = AbookShape::none;
    const std::string error = parseCsv(text, [&](const std::vector<std::string>& row, std::size_t number) {
        if (!headerProblem.empty() || isBlankRow(row)) return;
        if (shape != AbookShape::none) {
            if (abookShape(row) == shape) sink(abookContact(row, number, shape));
            return;
        }
        if (!haveHeader) {
            haveHeader = true;
            headerProblem = headerColumns(row, columns);
            // No header that names a column: maybe abook's rows.
            if (!headerProblem.empty() && (shape = abookShape(row)) != AbookShape::none) {
                headerProblem.clear();
                sink(abookContact(row, number, shape));
            }
            return;
        }
        sink(contactOf(row, number, columns, typeRanks));
    });
    if (!error.empty()) return error;
    // An empty file (an empty book's export) holds no contacts.
    return headerProblem;
}

std::string writeCsv(const std::vector<NumberedEntry>& entries) {
    std::string out = std::string(kCsvHeader) + "\r\n";
    for (const auto& [n, e] : entries) {
        out += std::to_string(n) + "," + csvText(exportedField(e.companyName)) + "," +
               csvText(exportedField(e.areaCode)) + "," + csvText(exportedField(e.faxPhone)) + "\r\n";
    }
    return out;
}

std::string csvField(std::string_view text) { return quotedField(text); }

namespace {
bool startsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@'\t\r").find(text.front()) != std::string_view::npos;
}
}  // namespace

std::string csvText(std::string_view text) {
    return quotedField(startsFormula(text) ? "'" + std::string(text) : std::string(text));
}

std::string textFromCsv(std::string_view field) {
    if (field.size() >= 2 && field.front() == '\'' && startsFormula(field.substr(1))) field.remove_prefix(1);
    return std::string(field);
}

}  // namespace vestral::exchange
