// The import and export runs of the command line: contacts from a vCard or
// CSV file into the blank entries of FAXNAMES.DAT, and the filled entries
// out as CSV or vCard. Both work in the current directory, without a
// terminal.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.hpp"
#include "exchange/new_entry.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

// The current location (VESTRAL.CFG, LOCATION.DAT): a number written
// without its area code is one of this area's. Number 0 when there is none.
struct LocalArea {
    int location = 0;
    std::string name;      // without its fill blanks
    std::string areaCode;  // likewise
};
LocalArea currentLocalArea();

// The name in code page 437, cut to the field's 25 characters.
std::string bookName(std::string_view utf8);

// The entry a contact becomes, or why it cannot become one.
NewEntry entryFromContact(const Contact& contact, const LocalArea& local = {});
// A backup row's entry: the fields as they stand, blanks kept.
NewEntry entryAsStored(const Contact& contact);

// A blank entry (blank name and blank phone) is the only kind an import fills.
bool isBlankEntry(const FaxEntry& entry);

// The format is told by the content: a vCard begins with BEGIN:VCARD, LDIF
// with version: or dn:, abook's file has its [format] section, efax's
// directory its fax(NAME): lines; anything else is read as CSV. An empty
// file holds no contacts.
ContactFile readContacts(std::string_view bytes);
// The same, each contact handed to `sink` as it is read; the error, or
// empty (contacts before an error have been handed on).
std::string readContacts(std::string_view bytes, const ContactSink& sink);

// A file's text as its reader takes it (UTF-8, or a vCard's bytes), and
// which reader: worked out once for an import that reads it twice.
struct ContactText {
    enum class Format { empty, vCard, ldif, abook, faxDirectory, muttAliases, pine, csv };
    Format format = Format::empty;
    std::string text;
    std::string error;  // why it is not a text file; empty when it is
};
ContactText contactText(std::string bytes);
std::string readContacts(const ContactText& file, const ContactSink& sink);

// The names of a folder's vCards (*.vcf, not hidden), sorted; the error
// when it cannot be read.
std::vector<std::string> cardFilesOf(const std::string& dir, std::string& error);

// `path` may be a folder of vCards, one contact a file.
// 0 when the file was read (contacts skipped or not); 1 when it could not
// be read (nothing is written then) or a write failed. With `update`, an
// entry of the same name with another fax number is overwritten in place.
int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err, bool update = false);

// `format` is "csv" (a backup: every record that holds anything, with its
// record number) or "vcard" (the entries with a fax number); 1 when there
// is no phone book here or the output could not be written.
int runExport(std::string_view format, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
