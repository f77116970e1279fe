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
    // Fields past the last one kept are read, not kept.
    const auto keep = [&](char c) {
        if (row.size() < kMostCsvFields) field += c;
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

// The roles of the header's columns.
struct CsvColumns {
    std::vector<std::size_t> organisation, fullName, firstName, lastName, fax, areaCode;
    std::vector<PhonePair> pairs;
};

// Empty when the header names the columns a contact needs; else why not.
std::string columnsOf(const std::vector<std::string>& row, CsvColumns& columns) {
    std::vector<std::string> header;
    for (const auto& name : row) header.push_back(normalisedHeader(name));
    columns.organisation = columnsNamed(header, kOrganisationNames);
    columns.fullName = columnsNamed(header, kFullNames);
    columns.firstName = columnsNamed(header, kFirstNames);
    columns.lastName = columnsNamed(header, kLastNames);
    auto& fax = columns.fax = columnsNamed(header, kFaxNames);
    // "Fax No.", "Fax #", "Telefax": any other column that names a fax.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i].find("fax") != std::string::npos && !isPhoneKind(header[i]) &&
            std::find(fax.begin(), fax.end(), i) == fax.end())
            fax.push_back(i);
    columns.areaCode = columnsNamed(header, kAreaCodeNames);
    columns.pairs = phonePairs(header);
    const bool hasName = !columns.organisation.empty() || !columns.fullName.empty() || !columns.firstName.empty() ||
                         !columns.lastName.empty();
    const bool hasFax = !fax.empty() || !columns.pairs.empty();
    if (hasName && hasFax) return {};
    return std::string("not a vCard, and the first row of the CSV names no ") +
           (!hasName ? "name column (such as \"Company\" or \"Name\")"
                     : "fax column (such as \"Fax\" or \"Business Fax\")");
}

Contact contactOf(const std::vector<std::string>& row, std::size_t number, const CsvColumns& columns) {
    Contact c;
    c.where = "row " + std::to_string(number);
    c.name = firstFilled(row, columns.organisation);
    if (trim(c.name).empty()) c.name = firstFilled(row, columns.fullName);
    if (trim(c.name).empty())
        c.name = tidyName(firstFilled(row, columns.firstName) + " " + firstFilled(row, columns.lastName));
    // A name cell is taken as it stands, but line ends in it are blanks.
    if (c.name.find_first_of("\r\n\t") != std::string::npos) c.name = tidyName(c.name);
    c.faxNumber = trim(firstFilled(row, columns.fax));
    for (std::size_t p = 0; p < columns.pairs.size() && c.faxNumber.empty(); ++p) {
        if (lowerCase(cell(row, columns.pairs[p].type)).find("fax") == std::string::npos) continue;
        // Several numbers of one type stand in one cell, " ::: " apart.
        const std::string value = cell(row, columns.pairs[p].value);
        c.faxNumber = trim(value.substr(0, value.find(":::")));
    }
    if (!columns.areaCode.empty()) {
        c.separateAreaCode = true;
        c.areaCode = trim(cell(row, columns.areaCode.front()));
    }
    return c;
}

}  // namespace

std::string readCsvContacts(std::string_view text, const ContactSink& sink) {
    bool haveHeader = false;
    std::string headerProblem;
    CsvColumns columns;
    const std::string error = parseCsv(text, [&](const std::vector<std::string>& row, std::size_t number) {
        if (!headerProblem.empty() || isBlankRow(row)) return;
        if (!haveHeader) {
            haveHeader = true;
            headerProblem = columnsOf(row, columns);
            return;
        }
        sink(contactOf(row, number, columns));
    });
    if (!error.empty()) return error;
    if (!haveHeader) return "the file is empty";
    return headerProblem;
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
