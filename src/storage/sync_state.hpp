// What joins the phone book's entries to the cards of another address book
// (a folder of vCards, an export another program reads): each linked
// entry's UID and what the entry and its card looked like when they were
// last in step. It lives in a small text file of its own beside the phone
// book, FAXNAMES.SYN, never in the 48-byte records.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vestral {

inline constexpr const char* kSyncStateFileName = "FAXNAMES.SYN";

struct SyncLink {
    std::string uid;
    // The 48 bytes of the record when the link was last in step; empty
    // when the entry has not been in step with a card yet (a UID given by
    // an export).
    std::string record;
    // What tells the card's content at the last sync (a digest of its
    // bytes); empty when there was none.
    std::string card;
};

class SyncState {
public:
    // The folder the cards' states are of (its absolute name); a sync with
    // another folder starts afresh from the UIDs alone.
    std::string folder;
    // By record number (1 to 200).
    std::map<int, SyncLink> links;

    // The file in the current directory (any case), or an empty state when
    // there is none. False with the reason when it cannot be read.
    bool load(std::string& error);
    // Replaces the file whole (a temporary file and a rename); false with
    // the reason when it cannot be written.
    bool save(std::string& error) const;

    // The entry's UID, a new one (random, as RFC 4122's version 4) when it
    // has none; `made` tells which.
    const std::string& uidOf(int record, bool& made);
    // The record linked to `uid`, if any.
    std::optional<int> recordOf(const std::string& uid) const;
};

// A random UID in RFC 4122's form.
std::string newUid();

// An exclusive hold on the state file for one sync (another copy syncing
// at once waits for it, up to `waitMillis`). Let go when destroyed.
class SyncHold {
public:
    SyncHold() = default;
    SyncHold(const SyncHold&) = delete;
    SyncHold& operator=(const SyncHold&) = delete;
    ~SyncHold();
    // False with the reason when the hold could not be had in time.
    bool take(int waitMillis, std::string& error);

private:
    int fd_ = -1;
};

}  // namespace vestral
