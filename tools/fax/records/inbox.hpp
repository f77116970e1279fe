// The inbox: every received fax from either line, stored once in a
// directory the people who handle faxes share (inbox.tsv and faxes/).
// Each change is made under a lock on the directory, re-reading the file
// and writing a whole new one beside it that replaces it only when synced;
// a change to an entry is made only when the entry is still as the one
// who changes it saw it (compare and write), so that two people marking
// the same fax both learn what became of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestral::fax {

inline constexpr const char* kInboxNew = "new";
inline constexpr const char* kInboxSeen = "seen";
inline constexpr const char* kInboxDone = "done";

struct InboxEntry {
    std::string id;        // "17": its number in this inbox
    std::string received;  // ISO 8601 to the minute, local time
    std::string source;    // the line ("efax", "hylafax HOST:PORT")
    std::string remote;    // its name on that line (a recvq file, an efax base name)
    int pages = 0;
    std::string station;  // the calling station's identity as it gave it
    std::string name;     // the phone book's entry for it, when one matches
    std::string file;     // the fax's pages, one TIFF, under faxes/
    std::string state = kInboxNew;
    std::string by;  // who set the state, and when
    std::string at;
    std::string mailed;  // when it was handed to sendmail, and to whom
    std::string mailedTo;
    std::string mailError;  // why the last hand-over failed
    std::string reminded;   // when the reminder went
    std::string cutShort;   // why the line says the whole fax did not come

    bool operator==(const InboxEntry&) const = default;
};

// "ACME FAX, +1 555 123 4567", "Head Office" (an identity of no number),
// or "unknown caller".
std::string callerOf(const InboxEntry& entry);

// The header and one line a fax, tab-separated, for FAX inbox and scripts.
std::string inboxHeader();
std::string formatInboxLine(const InboxEntry& entry);

class Inbox {
public:
    explicit Inbox(std::filesystem::path dir, std::chrono::milliseconds patience = std::chrono::seconds(30));

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path faxPath(const InboxEntry& entry) const;

    // Oldest first; a missing inbox is empty. Lines that are no fax are
    // left out (their line numbers in `strayLines`) and kept in the file.
    bool read(std::vector<InboxEntry>& entries, std::string& error,
              std::vector<std::size_t>* strayLines = nullptr) const;

    // Whether the line's fax `remote` is in the inbox already.
    bool holds(const std::vector<InboxEntry>& entries, const std::string& source, const std::string& remote) const;

    enum class Added { Added, AlreadyIn, Failed };
    // Moves the TIFF `pagesFile` (in the inbox's directory or on its file
    // system) into faxes/ and adds `entry` with a new id, unless the line's
    // fax is in the inbox already (then `pagesFile` is removed).
    Added add(InboxEntry entry, const std::string& pagesFile, InboxEntry& stored, std::string& error);

    enum class Changed { Changed, Meanwhile, Gone, Failed };
    // Applies `apply` to the entry `id` when `asSeen` finds the part of it
    // the change is about as the caller saw it; `now` is the entry as it
    // stands after (with Meanwhile: as someone else left it).
    Changed change(const std::string& id, const std::function<bool(const InboxEntry&)>& asSeen,
                   const std::function<void(InboxEntry&)>& apply, InboxEntry& now, std::string& error);
    // A new state (seen, done) by this user now, when it is still `seenState`.
    Changed setState(const InboxEntry& seen, const std::string& state, InboxEntry& now, std::string& error);

    // A scratch name in faxes/ for a fax being fetched (faxes/ made when
    // needed; empty, with `error`, when it cannot be).
    std::string scratchName(const std::string& hint, std::string& error) const;

private:
    bool locked(const std::function<bool(std::vector<InboxEntry>&, bool& write, std::string& error)>& work,
                std::string& error);

    std::filesystem::path dir_;
    std::chrono::milliseconds patience_;
};

// What is said of the lines read() left out ("Line 4 of DIR/inbox.tsv is
// no fax; it is kept as it stands."); empty when there are none.
std::string strayLinesNote(const Inbox& inbox, const std::vector<std::size_t>& strayLines);

// Who does something here: the login name.
std::string userName();

// The local time as the inbox keeps it ("2027-01-05 10:42").
std::string inboxTime(std::time_t when);

}  // namespace vestral::fax
