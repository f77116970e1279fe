// The import and export runs of the command line: contacts from a vCard or
// CSV file into the blank entries of FAXNAMES.DAT, and the filled entries
// out as CSV or vCard. Both work in the current directory, without a
// terminal.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "exchange/contact.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

enum class SkipReason { none, noFaxNumber, unusable };

struct NewEntry {
    FaxEntry entry;
    SkipReason skip = SkipReason::none;
    std::string problem;  // the words for the report when skipped
};

// The name in code page 437, cut to the field's 25 characters.
std::string bookName(std::string_view utf8);

// The entry a contact becomes, or why it cannot become one.
NewEntry entryFromContact(const Contact& contact);

// A blank entry (blank name and blank phone) is the only kind an import fills.
bool isBlankEntry(const FaxEntry& entry);

// The format is told by the content: a vCard begins with BEGIN:VCARD,
// anything else is read as CSV.
ContactFile readContacts(std::string_view bytes);
// The same, each contact handed to `sink` as it is read; the error, or
// empty (contacts before an error have been handed on).
std::string readContacts(std::string_view bytes, const ContactSink& sink);

// 0 when the file was read (contacts skipped or not); 1 when it could not
// be read (nothing is written then) or a write failed.
int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err);

// `format` is "csv" or "vcard"; 1 when there is no phone book here or the
// output could not be written.
int runExport(std::string_view format, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
