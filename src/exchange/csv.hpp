// CSV files (RFC 4180) from spreadsheets and mail programs, and the CSV the
// phone book is exported as.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/contact.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

// The record number makes the export a backup: imported into an empty
// book it gives the same file.
inline constexpr std::string_view kCsvHeader = "Record,Company Name,Area Code,Fax Phone #";

// An entry with its record number.
using NumberedEntry = std::pair<int, FaxEntry>;

struct CsvTable {
    std::vector<std::vector<std::string>> rows;
    // Why the text is not CSV (a quoted field never closed); empty when it is.
    std::string error;
};

// Quoted fields with "" for a quote, separators and line ends (CR LF, LF or
// CR) inside quotes; the separator is ',' unless the first line has none
// and has ';' or a tab (as spreadsheets of some countries write).
CsvTable parseCsv(std::string_view text);

// A row has at most this many fields kept; the rest are read past (no
// address book has a thousand columns; a row of commas must not cost a
// string each).
inline constexpr std::size_t kMostCsvFields = 1024;

// The same, a row at a time (the row's fields, its number from 1): the
// memory of one row. The error, or empty.
std::string parseCsv(std::string_view text,
                     const std::function<void(const std::vector<std::string>& row, std::size_t number)>& take);

// The header row names the columns, matched ignoring case and accents in
// the languages of header_names.hpp: the export's own names, "Company",
// "Organization", "Name", "Display Name", "First Name" and "Last Name",
// any fax column (the work fax taken first, the home fax last), "Area
// Code", and a contacts export's "Phone 1 - Type" / "Phone 1 - Value"
// pairs. With a "Record" column beside the export's own three, the rows
// are a backup's: numbered, fields as stored.
ContactFile readCsvContacts(std::string_view text);
// The same, each contact handed to `sink` as its row is read; the error,
// or empty. Contacts before an error have been handed on already.
std::string readCsvContacts(std::string_view text, const ContactSink& sink);

// kCsvHeader and one row per entry, fields quoted where needed, CR LF.
std::string writeCsv(const std::vector<NumberedEntry>& entries);

// A stored field as the phone book's own CSV files write it: a text a
// spreadsheet would take as a formula (beginning with =, +, -, @, or a tab
// or CR) gets a "'" in front, which spreadsheets show as text, and so
// does one beginning with "'" itself, so that textFromCsv gives back the
// same; then quoted where needed.
std::string csvText(std::string_view text);
// The stored text of such a field: the "'" put in front taken off.
std::string textFromCsv(std::string_view field);

// A field quoted where CSV needs it (separators, quotes, line ends, a
// blank at either end, which a reader would drop).
std::string csvField(std::string_view text);

}  // namespace vestral::exchange
