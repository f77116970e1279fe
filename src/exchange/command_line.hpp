// The command-line options of the import and export runs.
#pragma once

#include <iosfwd>
#include <optional>

namespace vestral::exchange {

// Lines for the program's --help.
inline constexpr const char* kOptionsHelp =
    "  --import FILE        add the contacts with a fax number from a vCard or\n"
    "                       CSV file (\"-\": standard input) to the blank entries\n"
    "  --dry-run            with --import: list what it would do, write nothing\n"
    "  --update             with --import: overwrite an entry of the same name\n"
    "                       whose fax number changed\n"
    "  --export csv|vcard   write the entries to standard output (the CSV with\n"
    "                       their record numbers: a backup --import restores)\n"
    "  --export-locations   write the dialling locations as CSV\n"
    "  --import-locations FILE  read them back into the blank locations";

// The exit status of the run the arguments ask for (2 for a wrong use of
// the options); none when they ask for neither, and the screens start.
std::optional<int> runExchangeOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
