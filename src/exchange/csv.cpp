#include "exchange/csv.hpp"

#include <algorithm>
#include <array>
#include <optional>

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

std::string normalisedHeader(std::string_view name) { return tidyName(lowerCase(trim(name))); }

// Column names in the order they are preferred within each role.
constexpr std::array<std::string_view, 9> kOrganisationNames = {
    "company name",          "company",       "organization", "organisation", "organization name", "organisation name",
    "organization 1 - name", "business name", "firm"};
constexpr std::array<std::string_view, 6> kFullNames = {"name",         "full name", "display name",
                                                        "contact name", "contact",   "file as"};
constexpr std::array<std::string_view, 2> kFirstNames = {"first name", "given name"};
constexpr std::array<std::string_view, 3> kLastNames = {"last name", "family name", "surname"};
constexpr std::array<std::string_view, 13> kFaxNames = {
    "fax phone #", "fax",        "fax number", "fax phone",  "business fax", "work fax",   "company fax",
    "office fax",  "fax (work)", "home fax",   "fax (home)", "other fax",    "fax (other)"};
constexpr std::array<std::string_view, 1> kAreaCodeNames = {"area code"};

template <std::size_t N>
std::vector<std::size_t> columnsNamed(const std::vector<std::string>& header,
                                      const std::array<std::string_view, N>& names) {
    std::vector<std::size_t> columns;
    for (const auto name : names)
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) columns.push_back(i);
    return columns;
}

struct PhonePair {
    std::size_t type, value;
};

bool isPhoneKind(const std::string& h) {
    return h.starts_with("phone ") && (h.ends_with(" - type") || h.ends_with(" - label"));
}

// "Phone 1 - Type" (or, in newer exports, "Phone 1 - Label") with its
// "Phone 1 - Value".
std::vector<PhonePair> phonePairs(const std::vector<std::string>& header) {
    std::vector<PhonePair> pairs;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string& h = header[i];
        if (!isPhoneKind(h)) continue;
        const std::string value = h.substr(0, h.rfind(" - ")) + " - value";
        for (std::size_t j = 0; j < header.size(); ++j)
            if (header[j] == value) pairs.push_back({i, j});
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

std::string csvField(std::string_view text) {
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
    if (headerRow == table.rows.size()) {
        file.error = "the file is empty";
        return file;
    }
    std::vector<std::string> header;
    for (const auto& name : table.rows[headerRow]) header.push_back(normalisedHeader(name));

    const auto organisation = columnsNamed(header, kOrganisationNames);
    const auto fullName = columnsNamed(header, kFullNames);
    const auto firstName = columnsNamed(header, kFirstNames);
    const auto lastName = columnsNamed(header, kLastNames);
    auto fax = columnsNamed(header, kFaxNames);
    // "Fax No.", "Fax #", "Telefax": any other column that names a fax.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i].find("fax") != std::string::npos && !isPhoneKind(header[i]) &&
            std::find(fax.begin(), fax.end(), i) == fax.end())
            fax.push_back(i);
    const auto areaCode = columnsNamed(header, kAreaCodeNames);
    const auto pairs = phonePairs(header);
    const bool hasName = !organisation.empty() || !fullName.empty() || !firstName.empty() || !lastName.empty();
    const bool hasFax = !fax.empty() || !pairs.empty();
    if (!hasName || !hasFax) {
        file.error = std::string("not a vCard, and the first row of the CSV names no ") +
                     (!hasName ? "name column (such as \"Company\" or \"Name\")"
                               : "fax column (such as \"Fax\" or \"Business Fax\")");
        return file;
    }

    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        if (isBlankRow(row)) continue;
        Contact c;
        c.where = "row " + std::to_string(r + 1);
        c.name = firstFilled(row, organisation);
        if (trim(c.name).empty()) c.name = firstFilled(row, fullName);
        if (trim(c.name).empty()) c.name = tidyName(firstFilled(row, firstName) + " " + firstFilled(row, lastName));
        // A name cell is taken as it stands, but line ends in it are blanks.
        if (c.name.find_first_of("\r\n\t") != std::string::npos) c.name = tidyName(c.name);
        c.faxNumber = trim(firstFilled(row, fax));
        for (std::size_t p = 0; p < pairs.size() && c.faxNumber.empty(); ++p) {
            if (lowerCase(cell(row, pairs[p].type)).find("fax") == std::string::npos) continue;
            // Several numbers of one type stand in one cell, " ::: " apart.
            const std::string value = cell(row, pairs[p].value);
            c.faxNumber = trim(value.substr(0, value.find(":::")));
        }
        if (!areaCode.empty()) {
            c.separateAreaCode = true;
            c.areaCode = trim(cell(row, areaCode.front()));
        }
        file.contacts.push_back(std::move(c));
    }
    return file;
}

std::string writeCsv(const std::vector<FaxEntry>& entries) {
    std::string out = std::string(kCsvHeader) + "\r\n";
    for (const auto& e : entries) {
        out += csvField(exportedField(e.companyName)) + "," + csvField(exportedField(e.areaCode)) + "," +
               csvField(exportedField(e.faxPhone)) + "\r\n";
    }
    return out;
}

}  // namespace vestral::exchange
