// The phone book's names for numbers: FAX runs in the phone book's
// directory, and where FAXNAMES.DAT is there it names the recipient by the
// entry whose dial string from the current location (VESTRAL.CFG and
// LOCATION.DAT) gives the number. The files are only read, never locked or
// written: the phone book may be open in the program beside, and FAX reads
// them again when it has written them (BookReader).
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/record_file.hpp"
#include "storage/tables.hpp"

namespace vestral::fax {

class PhoneNames {
public:
    // From the three files' bytes (any of them may be short or empty); a
    // "+" in an entry dialled as `accessCode`, as FAX dials it.
    static PhoneNames fromFiles(const std::string& settings, const std::string& locations, const std::string& book,
                                const std::string& accessCode);
    // The entry's name (UTF-8, trailing blanks gone) for a cleaned number;
    // empty when no entry dials it.
    std::string nameFor(const std::string& number) const;
    // The entry's name for a calling station's number as the fax gives it
    // ("+1 212 555 0102"): the entry whose own number (its area code and
    // phone, or a "+" phone alone) ends in the station's digits or is the
    // end of them, seven digits at the least; empty when none is.
    std::string nameForStation(const std::string& station) const;
    // The recipient's own number for a cleaned one, without the current
    // location's outside line: the entry's area code and phone as written
    // ("609 555 0177"), else the number without the location's
    // long-distance or local prefix it starts with; the number as it is
    // without a phone book.
    std::string ownNumberFor(const std::string& number) const;
    // The cleaned number of the entry named `name` (case and runs of
    // blanks aside; "." and "_" stand for blanks, as in a mail address's
    // local part); empty when no entry has that name.
    std::string numberNamed(const std::string& name) const;
    bool empty() const { return names_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> names_;     // number, name
    std::vector<std::pair<std::string, std::string>> owns_;      // number, its own number as written
    std::vector<std::string> prefixes_;                          // the location's, longest first
    std::vector<std::pair<std::string, std::string>> stations_;  // its own digits, name
};

// The names of the phone book in the current directory as its three files
// hold them now: read once, and again only when one of them is another
// file, or was written, since. That is told by each file's identity, size
// and times, looked at before each use (three stat calls). A change within
// the clock tick of the look would leave the same stamp: the files are read
// again at each use until they were last changed `settle` before the look.
// A book missing or unreadable has no names.
class BookReader {
public:
    explicit BookReader(std::chrono::nanoseconds settle = std::chrono::seconds(3)) : settle_(settle) {}

    // The names with `accessCode` dialled for a "+" (kept while the files
    // are unchanged; a caller may hold them across a later refresh).
    std::shared_ptr<const PhoneNames> names(const std::string& accessCode);
    // How often the files were read, for the tests and the bench.
    int reads() const { return reads_; }

private:
    using Stamps = std::array<FileStamp, 3>;
    static Stamps stampsNow();
    std::chrono::nanoseconds settle_;
    bool read_ = false;
    bool unsettled_ = false;
    Stamps stamps_{};
    std::array<std::string, 3> bytes_;  // settings, locations, book
    std::map<std::string, std::shared_ptr<const PhoneNames>> byAccessCode_;
    int reads_ = 0;
};

// The names of the phone book in the current directory, through FAX's one
// BookReader.
std::shared_ptr<const PhoneNames> namesInBook(const std::string& accessCode);

// The name in the phone book of the current directory for a calling
// station (nameForStation).
std::string stationNameInBook(const std::string& station);

// "Branch North, 5550102", or the number alone when there is no name.
std::string withName(const std::string& name, const std::string& number);

}  // namespace vestral::fax
