// One contact as read from another program's file, before it becomes an
// entry of the phone book.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vestral::exchange {

struct Contact {
    // Where it stands in the file, for the report: "card 3", "row 4".
    std::string where;
    // UTF-8: the organisation when there is one, else the person's name.
    std::string name;
    // UTF-8 as written; empty when the contact has no fax number.
    std::string faxNumber;
    // A file with its own area-code column gives the two parts as they
    // stand; otherwise the number is split.
    bool separateAreaCode = false;
    std::string areaCode;
    // Why the contact cannot be used although it is in the file; empty
    // when it can.
    std::string problem;
};

// Takes each contact as it is read, so that a file of any size costs the
// memory of one contact, not of all of them.
using ContactSink = std::function<void(Contact&&)>;

struct ContactFile {
    std::vector<Contact> contacts;
    // Why the file could not be read; empty when it was.
    std::string error;
};

}  // namespace vestral::exchange
