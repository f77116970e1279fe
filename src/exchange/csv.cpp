#include "exchange/csv.hpp"

#include <algorithm>
#include <array>
#include <optional>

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

CsvTable parseCsv(std::string_view text) {
    const char separator = guessSeparator(text);
    CsvTable table;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, wasQuoted = false, rowStarted = false;
    std::size_t quoteRow = 0;
    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endField();
        table.rows.push_back(std::move(row));
        row.clear();
        rowStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = rowStarted = true;
            quoteRow = table.rows.size() + 1;
        } else if (c == separator) {
            endField();
            rowStarted = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            // A quote inside an unquoted field, or text after a closing
            // quote, is taken as it stands.
            field += c;
            rowStarted = true;
        }
    }
    if (quoted) {
        table.error = "row " + std::to_string(quoteRow) + ": a quoted field is not closed";
        return table;
    }
    if (rowStarted || !field.empty()) endRow();
    return table;
}

ContactFile readCsvContacts(std::string_view text) {
    ContactFile file;
    const CsvTable table = parseCsv(text);
    if (!table.error.empty()) {
        file.error = table.error;
        return file;
    }
    std::size_t headerRow = 0;
    while (headerRow < table.rows.size() && isBlankRow(table.rows[headerRow])) ++headerRow;
    // An empty file (an empty book's export) holds no contacts.
    if (headerRow == table.rows.size()) return file;
    std::vector<std::string> header;
    for (const auto& name : table.rows[headerRow]) header.push_back(normalisedHeader(name));

    const auto organisation = columnsOf(header, Column::organisation);
    const auto fullName = columnsOf(header, Column::fullName);
    const auto firstName = columnsOf(header, Column::firstName);
    const auto lastName = columnsOf(header, Column::lastName);
    const auto fax = faxColumns(header);
    const auto areaCode = columnsOf(header, Column::areaCode);
    const auto record = columnsOf(header, Column::record);
    const auto pairs = phonePairs(header);
    const bool hasName = !organisation.empty() || !fullName.empty() || !firstName.empty() || !lastName.empty();
    const bool hasFax = !fax.empty() || !pairs.empty();
    if (!hasName || !hasFax) {
        file.error = std::string("not a vCard, and the first row of the CSV names no ") +
                     (!hasName ? "name column (such as \"Company\" or \"Name\")"
                               : "fax column (such as \"Fax\" or \"Business Fax\")");
        return file;
    }
    // The phone book's own backup: its record numbers and its fields as
    // they were stored.
    const bool backup = !record.empty() && !organisation.empty() && !areaCode.empty() && !fax.empty();

    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        if (isBlankRow(row)) continue;
        Contact c;
        c.where = "row " + std::to_string(r + 1);
        if (backup) {
            c.record = recordNumber(cell(row, record.front()), PhoneBook::kSize);
            if (c.record == 0)
                c.problem = "the record number is not one of 1 to " + std::to_string(PhoneBook::kSize);
            c.name = cell(row, organisation.front());
            c.separateAreaCode = true;
            c.areaCode = cell(row, areaCode.front());
            c.faxNumber = cell(row, fax.front());
            file.contacts.push_back(std::move(c));
            continue;
        }
        c.name = firstFilled(row, organisation);
        const std::string person = !trim(firstFilled(row, fullName)).empty()
                                       ? firstFilled(row, fullName)
                                       : tidyName(firstFilled(row, firstName) + " " + firstFilled(row, lastName));
        if (trim(c.name).empty())
            c.name = person;
        else
            c.otherNames.push_back(tidyName(person));
        // A name cell is taken as it stands, but line ends in it are blanks.
        if (c.name.find_first_of("\r\n\t") != std::string::npos) c.name = tidyName(c.name);
        // The most wanted fax of the row, from its columns or its phone pairs.
        int best = -1;
        for (const auto column : fax) {
            if (trim(cell(row, column)).empty()) continue;
            c.faxNumber = trim(cell(row, column));
            best = *faxRank(header[column]);
            break;
        }
        for (const auto& pair : pairs) {
            const auto rank = faxRank(foldedForMatching(cell(row, pair.type)));
            if (!rank || *rank <= best) continue;
            // Several numbers of one type stand in one cell, " ::: " apart.
            const std::string value = cell(row, pair.value);
            const std::string number = trim(value.substr(0, value.find(":::")));
            if (number.empty()) continue;
            c.faxNumber = number;
            best = *rank;
        }
        if (!areaCode.empty()) {
            c.separateAreaCode = true;
            c.areaCode = trim(cell(row, areaCode.front()));
        }
        file.contacts.push_back(std::move(c));
    }
    return file;
}

std::string writeCsv(const std::vector<NumberedEntry>& entries) {
    std::string out = std::string(kCsvHeader) + "\r\n";
    for (const auto& [n, e] : entries) {
        out += std::to_string(n) + "," + csvField(exportedField(e.companyName)) + "," +
               csvField(exportedField(e.areaCode)) + "," + csvField(exportedField(e.faxPhone)) + "\r\n";
    }
    return out;
}

std::string csvField(std::string_view text) { return quotedField(text); }

}  // namespace vestral::exchange
