// The command-line options of the import and export runs.
#pragma once

#include <iosfwd>
#include <optional>

namespace vestral::exchange {

// Lines for the program's --help.
inline constexpr const char* kOptionsHelp =
    "  --import FILE        add the contacts with a fax number to the blank entries\n"
    "                       (\"-\": standard input); read: vCard 2.1/3.0/4.0, CSV\n"
    "                       (a header row, or abook's csv and palmcsv), LDIF,\n"
    "                       abook's file, mutt aliases, pine's address book,\n"
    "                       efax's dialling directory\n"
    "  --import FOLDER      the same from a folder of vCards (khard's, vdirsyncer's)\n"
    "  --dry-run            with --import: list what it would do, write nothing\n"
    "  --update             with --import: overwrite an entry of the same name\n"
    "                       whose fax number changed\n"
    "  --export csv|vcard|vcard4|abook|ldif\n"
    "                       write the entries to standard output (the CSV with\n"
    "                       their record numbers: a backup --import restores;\n"
    "                       vcard is 3.0)\n"
    "  --export vdir FOLDER one vCard file per entry, named by its UID\n"
    "  --sync FOLDER        keep the book and a folder of vCards in step both\n"
    "                       ways (FAXNAMES.SYN keeps what joins them)\n"
    "  --query TEXT         the entries whose name or number holds TEXT, in\n"
    "                       mutt's query format\n"
    "  --export-locations   write the dialling locations as CSV\n"
    "  --import-locations FILE  read them back into the blank locations";

// The exit status of the run the arguments ask for (2 for a wrong use of
// the options); none when they ask for neither, and the screens start.
std::optional<int> runExchangeOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
