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
    // A vCard's UID; empty when it has none.
    std::string uid;
    // UTF-8: the organisation when there is one, else the person's name.
    std::string name;
    // The contact's other names (the person's beside the organisation's,
    // a sort string), for a name the code page cannot show; and how the
    // name is said (Apple's X-PHONETIC-*), written in its own script.
    std::vector<std::string> otherNames;
    std::string phoneticName;
    // UTF-8 as written; empty when the contact has no fax number.
    std::string faxNumber;
    // A file with its own area-code column gives the two parts as they
    // stand; otherwise the number is split.
    bool separateAreaCode = false;
    std::string areaCode;
    // A tel: URI's extension (";ext=12"): dialled after a pause.
    std::string extension;
    // A row of the phone book's own backup: its record number (1 to 200),
    // and the fields as they were stored (blanks kept, nothing split).
    int record = 0;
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
