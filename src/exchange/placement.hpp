// Where an imported entry goes in the book: the next blank entry, the
// entry a backup row names, or nowhere (already there; the same name with
// another fax number, which --update overwrites in place).
#pragma once

#include <vector>

#include "exchange/exchange_run.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

struct Placement {
    enum class Kind { store, update, already, otherNumber, taken, full };
    Kind kind = Kind::full;
    int entry = 0;  // the entry written, or the one that kept it out
};

// `book` holds entries 1 to 200 as they are now (book[0] is entry 1).
// `next` is the first entry a contact without a record number may fill;
// entries are filled in order and never gone back to.
Placement placeEntry(const std::vector<FaxEntry>& book, const NewEntry& made, bool update, int& next);

// Two entries name the same company (the fill aside), and it is not blank.
bool sameName(const FaxEntry& a, const FaxEntry& b);

}  // namespace vestral::exchange
