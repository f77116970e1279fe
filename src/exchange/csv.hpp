// CSV files (RFC 4180) from spreadsheets and mail programs, and the CSV the
// phone book is exported as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

inline constexpr std::string_view kCsvHeader = "Company Name,Area Code,Fax Phone #";

struct CsvTable {
    std::vector<std::vector<std::string>> rows;
    // Why the text is not CSV (a quoted field never closed); empty when it is.
    std::string error;
};

// Quoted fields with "" for a quote, separators and line ends (CR LF, LF or
// CR) inside quotes; the separator is ',' unless the first line has none
// and has ';' or a tab (as spreadsheets of some countries write).
CsvTable parseCsv(std::string_view text);

// The header row names the columns, matched ignoring case: the export's own
// names, "Company", "Organization", "Name", "Display Name", "First Name"
// and "Last Name", "Fax", "Business Fax", "Home Fax", "Area Code", and a
// contacts export's "Phone 1 - Type" / "Phone 1 - Value" pairs.
ContactFile readCsvContacts(std::string_view text);

// kCsvHeader and one row per entry, fields quoted where needed, CR LF.
std::string writeCsv(const std::vector<FaxEntry>& entries);

}  // namespace vestral::exchange
