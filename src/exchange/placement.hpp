// Where an imported entry goes in the book: the next blank entry, the
// entry a backup row names, or nowhere (already there; the same name with
// another fax number, which --update overwrites in place).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/new_entry.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

struct Placement {
    enum class Kind { store, update, already, otherNumber, taken, full };
    Kind kind = Kind::full;
    int entry = 0;  // the entry written, or the one that kept it out
};

// The book's entries with the entry that holds each contents and each
// name found by a look-up: an import of a million rows must not go
// through all 200 entries for every one of them.
class BookIndex {
public:
    // `book` holds entries 1 to N (book[0] is entry 1).
    explicit BookIndex(std::vector<FaxEntry> book);
    int size() const { return static_cast<int>(entries_.size()); }
    const FaxEntry& at(int n) const { return entries_[static_cast<std::size_t>(n - 1)]; }
    void set(int n, const FaxEntry& entry);
    // The first entry equal to `entry`, or 0.
    int holding(const FaxEntry& entry) const;
    // The first entry with the name of `entry` (when it has one), or 0.
    int named(const FaxEntry& entry) const;

private:
    using Entries = std::unordered_map<std::string, std::vector<int>>;  // in order
    static void add(Entries& entries, const std::string& key, int n);
    static void remove(Entries& entries, const std::string& key, int n);
    static int first(const Entries& entries, const std::string& key);
    std::vector<FaxEntry> entries_;
    Entries holders_, names_;
};

// `book` holds entries 1 to 200 as they are now (book[0] is entry 1).
// `next` is the first entry a contact without a record number may fill;
// entries are filled in order and never gone back to.
Placement placeEntry(const std::vector<FaxEntry>& book, const NewEntry& made, bool update, int& next);
// The same on a book kept as an index.
Placement placeEntry(const BookIndex& book, const NewEntry& made, bool update, int& next);

// Two entries name the same company (the fill aside), and it is not blank.
bool sameName(const FaxEntry& a, const FaxEntry& b);

}  // namespace vestral::exchange
