// Saving an edited record beside other copies of the program and other
// programs, for the entry editor and the location editor alike: the wait
// for another program's lock told on the prompt line, and the choice
// between the edit and a record another copy wrote meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "storage/record_lock.hpp"

namespace vestral {

// Waits for a lock on record n; after half a second the prompt line says
// "<kind> <n> is locked by another program; waiting..." (the caller blanks
// it again). Past the longest wait, error 70 as for any locked file.
LockPatience promptLinePatience(Console& console, std::string_view kind, int n);

enum class Keep { mine, theirs };

// Rows 23 and 24: "Theirs:" with the fields another copy wrote, "Mine  :"
// with the edited ones, and the keys T and M after them, over columns 4 to
// 78 (the credit line included). Afterwards both rows are blank there but
// for the credit line, whole again.
Keep askKeepMineOrTheirs(Console& console, const std::vector<std::string>& mine,
                         const std::vector<std::string>& theirs);

// "Entry <n> was taken meanwhile; yours is entry <k>. Press a key" on the
// prompt line, until a key (which it takes); the line is blank after. The
// screen behind is the caller's to bring up to date first.
void tellStoredElsewhere(Console& console, int n, int k);

}  // namespace vestral
