// The phone book and a folder of vCards, one contact a file, as khard and
// vdirsyncer keep them (vdirsyncer keeps such a folder in step with a
// CardDAV server): written once, or kept in step both ways.
#pragma once

#include <iosfwd>
#include <string>

namespace vestral::exchange {

// One card a filled entry with a fax number, named by its UID
// ("<uid>.vcf"); other files in the folder stay. 1 when there is no
// phone book here or a card could not be written.
int runExportFolder(const std::string& dir, std::ostream& out, std::ostream& err);

// Since the last sync (what FAXNAMES.SYN says each side looked like), an
// entry created, changed or emptied here creates, changes or removes its
// card, and a card created, changed or removed in the folder does the
// same to its entry. When both sides changed one entry, the book's stays
// and the folder's card is kept beside as "<card>.conflict". Entries are
// written as an import writes them (another copy sees each at once, and
// an entry another copy wrote meanwhile is left for the next sync). 0
// when the sync ran (conflicts and cards without an entry said), 1 when
// it could not.
int runSync(const std::string& dir, std::ostream& out, std::ostream& err);

// The entries whose name or number holds `text` (any case; digits matched
// whatever blanks and dashes stand between them) in mutt's query format:
// a first line, then "number<TAB>name<TAB>" each. 0 when any is found, 1
// when none is (mutt says so), as mutt's query_command expects.
int runQuery(const std::string& text, std::ostream& out, std::ostream& err);

}  // namespace vestral::exchange
