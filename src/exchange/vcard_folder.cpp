/*
 * Keeps a folder of vCard files and the phone book's 200 records in step, writes the whole book
 * out as such a folder, and looks entries up by name or number. Export and sync share the sync
 * state, which ties a record's number to a card's UID, and both take the hold before loading it. A
 * sync compares the record and the card's bytes with what the link remembers, so it can tell which
 * side changed. It settles linked entries first, then places new cards in blank entries, then
 * writes cards for entries still unlinked; the state is saved last. When both sides changed, the
 * book's entry wins.
 */
#include "exchange/vcard_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <system_error>
#include <vector>

#include "common/error.hpp"
#include "common/file_io.hpp"
#include "exchange/charset.hpp"
#include "exchange/exchange_run.hpp"
#include "exchange/import_driver.hpp"
#include "exchange/latin_names.hpp"
#include "exchange/placement.hpp"
#include "exchange/text_tools.hpp"
#include "exchange/vcard.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_file.hpp"
#include "storage/sync_state.hpp"
#include "storage/tables.hpp"

namespace vestral::exchange {

namespace {

// Another sync of the same book waits this long for the one running.
constexpr int kSyncWaitMillis = 30'000;

// The links keep these digests between runs to tell whether a card has changed. A change to the
// arithmetic or the format would make cards already in step look edited.
std::string digestOf(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Goes from the top four bits down to the lowest, so there are 16 digits with leading zeros
    // kept.
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(h >> shift) & 15];
    return out + "-" + std::to_string(bytes.size());
}

// The name goes through CP437 and back, so messages show it in the characters of that set. Area
// 212 and phone 5551234 give "Name (fax 212 5551234)"; with no area it is "Name (fax 5551234)".
std::string shown(const FaxEntry& e) {
    const std::string area = exportedField(e.areaCode), phone = exportedField(e.faxPhone);
    std::string name = trimRight(cp437ToUtf8(utf8ToCp437(exportedField(e.companyName))));
    if (name.empty()) name = "(no name)";
    return name + " (fax " + (area.empty() ? phone : area + " " + phone) + ")";
}

// Resolves links and relative parts, so that two spellings of one folder compare equal in the sync
// state. A path that cannot be resolved is used as given.
std::string absolute(const std::string& dir) {
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real) != nullptr) return real;
    return dir;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be looked
// up gives false.
bool isFolder(const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The book's 200 records as they are now.
std::optional<std::vector<std::string>> readRecords(RecordFile& book, std::ostream& err) {
    const std::string name = resolveFileName(kPhoneBookFileName);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        err << "vestral: there is no " << kPhoneBookFileName << " in this directory\n";
        return std::nullopt;
    }
    try {
        book.open(name);
        // One read fetches the whole book; record n starts at (n - 1) * kRecordSize, so record 1
        // is at offset 0.
        const std::string all = book.readFirst(PhoneBook::kSize);
        std::vector<std::string> records;
        for (int n = 1; n <= PhoneBook::kSize; ++n)
            records.push_back(all.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize));
        return records;
    } catch (const RunTimeError& e) {
        err << "vestral: " << name << ": " << errorMessage(e.number()) << " (error " << e.number() << ")\n";
        return std::nullopt;
    }
}

// An entry with a name but no number does not count: export, new cards and queries pass it over.
bool hasFax(const FaxEntry& e) { return !isBlankField(e.faxPhone); }

// One file of the folder as read at the start of a sync. Its contact is the first card in the
// file; further cards there are ignored.
struct Card {
    std::string file;  // its name in the folder
    std::string bytes;
    // Taken over the raw bytes, so an edit to a line the book has no field for still counts as a
    // change.
    std::string digest;
    Contact contact;
    bool readable = false;
};

// Writes `bytes` as the folder's file `name`, whole or not at all.
bool writeCard(const std::string& dir, const std::string& name, const std::string& bytes, std::string& error) {
    try {
        fileio::replaceFile(dir + "/" + name, bytes, 0666);
        return true;
    } catch (const std::system_error& e) {
        error = dir + "/" + name + ": " + std::strerror(e.code().value());
        return false;
    }
}

// Tells whether a UID can serve as a file name. A slash would lead to another folder, and a
// leading dot would allow ".." or a hidden file. The limit of 200 leaves room for endings: with
// ".vcf.conflict" the name has at most 213 characters.
bool safeFileName(const std::string& uid) {
    if (uid.empty() || uid.size() > 200 || uid.front() == '.') return false;
    for (const char c : uid)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '@'))
            return false;
    return true;
}

// A UID unfit for a file name changes only the name: the card's text still carries the UID, and
// that is what a sync matches by.
std::string cardFileFor(const std::string& uid) { return (safeFileName(uid) ? uid : newUid()) + ".vcf"; }

}  // namespace

// Writes a card for each entry with a fax number and returns 0, or 1 on failure. It keeps no
// digest in the links, so a later sync joins these cards by UID instead of taking them as already
// in step.
int runExportFolder(const std::string& dir, std::ostream& out, std::ostream& err) {
    RecordFile book;
    const auto records = readRecords(book, err);
    if (!records) return 1;
    // mkdir makes only the last part of the path; the parent folder must exist. The book was read
    // first, so a missing book leaves no empty folder behind.
    if (!isFolder(dir) && ::mkdir(dir.c_str(), 0777) != 0) {
        err << "vestral: cannot make the folder " << dir << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    SyncState state;
    SyncHold hold;
    std::string problem;
    // The hold comes before the load, so the state is read after a running sync has finished with
    // it. If the hold fails, nothing is loaded.
    if (!hold.take(kSyncWaitMillis, problem) || !state.load(problem)) {
        err << "vestral: " << problem << "\n";
        return 1;
    }
    int written = 0;
    for (int n = 1; n <= PhoneBook::kSize; ++n) {
        const FaxEntry e = FaxEntry::fromRecord((*records)[static_cast<std::size_t>(n - 1)]);
        if (!hasFax(e)) continue;
        bool made = false;
        const std::string uid = state.uidOf(n, made);
        if (!writeCard(dir, cardFileFor(uid), writeVCard(e, uid), problem)) {
            err << "vestral: " << problem << "\n";
            return 1;
        }
        ++written;
    }
    // The cards are already in the folder by now, so a state that cannot be saved brings a warning
    // and the export still returns 0.
    if (!state.save(problem)) err << "vestral: " << problem << "; the UIDs are not kept for the next export\n";
    out << written << (written == 1 ? " card" : " cards") << " written to " << dir << ".\n";
    return 0;
}

// Returns 1 when a step failed and 0 otherwise; conflicts, a full book and entries left for the
// next sync are reported but are not failures. The early returns up to the empty-folder check come
// before any card or record is written.
int runSync(const std::string& dir, std::ostream& out, std::ostream& err) {
    if (!isFolder(dir)) {
        err << "vestral: " << dir << ": "
            << (errno == ENOENT ? "no such folder (vdirsyncer discover makes it, or --export vdir)" : "not a folder")
            << "\n";
        return 1;
    }
    SyncHold hold;
    SyncState state;
    std::string problem;
    // Taken before the book is read as well, so the records and the state compared below both date
    // from after any earlier sync.
    if (!hold.take(kSyncWaitMillis, problem) || !state.load(problem)) {
        err << "vestral: " << problem << "\n";
        return 1;
    }
    RecordFile book;
    auto records = readRecords(book, err);
    if (!records) return 1;
    // One flush of the book at the end, as an import's.
    book.holdFlushes();
    // The cards' states belong to one folder: with another, none is known.
    const std::string folder = absolute(dir);
    if (state.folder != folder) {
        // Only the remembered card and record are cleared. The UIDs stay, so entries can still
        // find their cards in the new folder.
        for (auto& [n, link] : state.links) {
            link.card.clear();
            link.record.clear();
        }
        state.folder = folder;
    }

    // The folder's cards by UID (a card without one by its file's name).
    std::map<std::string, Card> cards;
    // Cards that cannot be read now: their entries are left as they are,
    // never emptied as if the card had gone.
    std::set<std::string> unreadable;
    const std::vector<std::string> names = cardFilesOf(dir, problem);
    if (!problem.empty()) {
        err << "vestral: cannot read " << dir << ": " << problem << "\n";
        return 1;
    }
    for (const auto& name : names) {
        Card card;
        card.file = name;
        std::string error;
        // Drops the four characters of the ending: "abc.vcf" gives "abc".
        const std::string stem = name.substr(0, name.size() - 4);
        if (!readImportFile(dir + "/" + name, card.bytes, error)) {
            out << name << ": left alone, it cannot be read (" << error << ")\n";
            // The UID inside is unknown here, so the file's stem stands for it; that matches cards
            // named after their UID by cardFileFor.
            unreadable.insert(stem);
            continue;
        }
        card.digest = digestOf(card.bytes);
        bool first = true;
        // The sink runs once for each card in the file, and only the first contact is kept.
        const std::string readError = readContacts(card.bytes, [&](Contact&& c) {
            if (first) card.contact = std::move(c);
            first = false;
        });
        // A file with no card at all gives no error from the sink, so `first` still being true has
        // to be tested too.
        card.readable = readError.empty() && !first && card.contact.problem.empty();
        std::string uid = card.contact.uid.empty() ? stem : card.contact.uid;
        if (!card.readable) {
            out << name << ": left alone, it is not a vCard the book can read\n";
            // Both names are noted, because a damaged card may have lost its UID line while its
            // link still holds the UID the file is named after.
            unreadable.insert(stem);
            unreadable.insert(uid);
            continue;
        }
        cards.emplace(std::move(uid), std::move(card));  // the first of a UID counts
    }

    // A folder emptied whole (a wrong path, a server gone blank) would empty
    // the book: as vdirsyncer does with an empty side, nothing is done.
    int inStep = 0;
    // Links with only a UID, as after an export or a change of folder, have no card digest and do
    // not count.
    for (const auto& [n, link] : state.links) inStep += link.card.empty() ? 0 : 1;
    // Tests the files found, not the cards read: a folder full of unreadable files goes on, since
    // their entries are protected one by one.
    if (names.empty() && inStep > 0) {
        err << "vestral: " << dir << " holds no card, though " << inStep
            << (inStep == 1 ? " entry was" : " entries were")
            << " in step with it: nothing is changed (to start afresh, remove " << kSyncStateFileName << ")\n";
        return 1;
    }

    const LocalArea local = currentLocalArea();
    const auto entryOf = [&](const Card& card) { return entryFromContact(card.contact, local); };
    // Reads the copy in memory, which storeRecord keeps up to date, so later steps see what
    // earlier ones wrote.
    const auto recordAt = [&](int n) -> const std::string& { return (*records)[static_cast<std::size_t>(n - 1)]; };
    int cardsWritten = 0, cardsRemoved = 0, entriesStored = 0, entriesChanged = 0, entriesEmptied = 0, conflicts = 0,
        homeless = 0, later = 0, failures = 0;
    // An entry is free for a new card only when its record equals this exactly, all spaces.
    const std::string blank(kRecordSize, ' ');

    // Writes record n when it still holds what this sync read; false (said)
    // when another program wrote it meanwhile.
    const auto storeRecord = [&](int n, const std::string& record) {
        try {
            // A returned record is what the other program wrote, and nothing of ours was stored.
            // The copy takes it over, while the link keeps the old record, so the next sync sees
            // the book as changed.
            if (const auto found = book.writeIf(n, recordAt(n), record)) {
                (*records)[static_cast<std::size_t>(n - 1)] = *found;
                ++later;
                out << "entry " << n << ": written by another program meanwhile; left for the next sync\n";
                return false;
            }
        } catch (const RunTimeError& e) {
            ++failures;
            err << "vestral: " << book.name() << ": " << errorMessage(e.number()) << " (error " << e.number() << ")\n";
            return false;
        }
        (*records)[static_cast<std::size_t>(n - 1)] = record;
        return true;
    };
    // A failed write is reported and counted, and the sync goes on with the other entries.
    const auto saveCard = [&](const std::string& file, const std::string& bytes) {
        std::string error;
        if (writeCard(dir, file, bytes, error)) return true;
        ++failures;
        err << "vestral: " << error << "\n";
        return false;
    };
    const auto removeCard = [&](const std::string& file) {
        // A file that is already gone is as good as removed.
        if (::unlink((dir + "/" + file).c_str()) == 0 || errno == ENOENT) return true;
        ++failures;
        err << "vestral: cannot remove " << dir << "/" << file << ": " << std::strerror(errno) << "\n";
        return false;
    };
    const auto keepConflict = [&](const Card& card) {
        // The ending is added after the whole name: "a.vcf" is kept as "a.vcf.conflict", which no
        // longer ends in ".vcf".
        const std::string file = card.file + ".conflict";
        saveCard(file, card.bytes);
        ++conflicts;
        return file;
    };
    // The card's text for entry n: its own lines kept, the entry's name and
    // fax number put in.
    const auto cardText = [&](const Card* card, const FaxEntry& e, const std::string& uid) {
        if (card == nullptr) return writeVCard(e, uid);
        const NewEntry was = entryOf(*card);
        // The name is set only when the card's own name reads as a different one. Otherwise the
        // card keeps its spelling, even where the book's field holds it differently.
        return updatedCard(card->bytes, e, was.skip != SkipReason::none || was.entry.companyName != e.companyName);
    };
    // Entry n's card written (said when `say`) and linked to the entry.
    const auto writeLinkedCard = [&](int n, const FaxEntry& e, const Card* card, SyncLink& link, bool say) {
        // A card from the folder keeps its file name, whatever its UID; only a new card is named
        // after the UID.
        const std::string file = card != nullptr ? card->file : cardFileFor(link.uid);
        const std::string text = cardText(card, e, link.uid);
        // The link stays as it was, so the next sync finds the same difference and tries again.
        if (!saveCard(file, text)) return;
        ++cardsWritten;
        if (say) out << "entry " << n << ": card " << file << " written: " << shown(e) << "\n";
        // Uses the digest of the text just written, not the one read earlier; with the old one the
        // next sync would take our own write for an edit in the folder.
        link = {link.uid, recordAt(n), digestOf(text)};
    };

    std::map<std::string, bool> usedCards;
    // The linked entries first: what changed on either side since the last sync.
    for (auto it = state.links.begin(); it != state.links.end();) {
        // erase already returns the next link, so a branch that erases must not step on; each
        // other branch steps before it continues.
        const int n = it->first;
        SyncLink& link = it->second;
        // The number comes from the state and indexes the records, so one outside 1 to 200 is
        // dropped before use.
        if (n < 1 || n > PhoneBook::kSize) {
            it = state.links.erase(it);
            continue;
        }
        // If another file with the same UID could be read, that card is used and the entry is
        // handled as usual.
        if (unreadable.contains(link.uid) && !cards.contains(link.uid)) {
            ++it;
            continue;
        }
        const FaxEntry now = FaxEntry::fromRecord(recordAt(n));
        const auto found = cards.find(link.uid);
        Card* card = found == cards.end() ? nullptr : &found->second;
        if (card != nullptr) usedCards[link.uid] = true;
        const bool known = !link.card.empty();  // in step with this folder once
        // Example: the link remembers record A and digest d1. Book B with card d1 is a change in
        // the book, A with d2 a change in the folder, B with d2 a conflict, A with d1 nothing to
        // do.
        const bool bookChanged = !known || recordAt(n) != link.record;
        // For a link once in step, a missing card is a change too: it was removed from the folder.
        const bool cardChanged = known && (card == nullptr || card->digest != link.card);
        // Both fields must be blank. An entry that lost only its number keeps its card, and the
        // fax number is taken out of it.
        const bool gone = !hasFax(now) && isBlankField(now.companyName);

        if (!known) {
            // A UID an export gave, or a folder new to this book: the card of
            // the same UID is joined, the book's entry as it stands.
            if (gone) {
                it = state.links.erase(it);
                continue;
            }
            // A name without a number gets no new card, but its UID is kept for when a number is
            // filled in.
            if (!hasFax(now) && card == nullptr) {
                ++it;
                continue;
            }
            // Compares what the card reads as, not its text, so a card that differs only in lines
            // the book does not hold is joined without being rewritten.
            if (card != nullptr && entryOf(*card).entry == now) {
                link = {link.uid, recordAt(n), card->digest};
                ++it;
                continue;
            }
            writeLinkedCard(n, now, card, link, true);
            ++it;
            continue;
        }
        if (!bookChanged && !cardChanged) {
            ++it;
            continue;
        }
        if (bookChanged && cardChanged) {
            // The book's stays; the folder's is kept beside it.
            if (card != nullptr) {
                // The copy has to be made first: below, the card's file is either removed or
                // overwritten with the book's entry.
                const std::string kept = keepConflict(*card);
                out << "entry " << n << ": changed in the book and in " << card->file << "; the book's is kept"
                    << (gone ? " (the entry was emptied)" : ": " + shown(now)) << ", the card's is in " << kept << "\n";
            } else {
                ++conflicts;
                out << "entry " << n << ": changed in the book, its card removed from the folder; the book's is kept"
                    << (gone ? " (the entry was emptied)" : ": " + shown(now)) << "\n";
            }
            if (gone) {
                if (card != nullptr && removeCard(card->file)) ++cardsRemoved;
                it = state.links.erase(it);
                continue;
            }
            // Not announced again, since the conflict line has already shown the entry.
            writeLinkedCard(n, now, card, link, false);
            ++it;
            continue;
        }
        if (bookChanged) {
            if (gone) {
                if (card != nullptr && removeCard(card->file)) {
                    ++cardsRemoved;
                    out << "entry " << n << ": emptied; card " << card->file << " removed\n";
                }
                it = state.links.erase(it);
                continue;
            }
            writeLinkedCard(n, now, card, link, true);
            ++it;
            continue;
        }
        // The card changed or went: the entry follows.
        const NewEntry made = card != nullptr ? entryOf(*card) : NewEntry{};
        // A card that no longer makes an entry, for instance because its fax number was deleted,
        // empties the entry just as a removed card does.
        if (card == nullptr || made.skip != SkipReason::none) {
            if (storeRecord(n, blank)) {
                ++entriesEmptied;
                out << "entry " << n << ": emptied, its card "
                    << (card == nullptr ? "was removed from the folder" : card->file + " has " + made.problem) << "\n";
                it = state.links.erase(it);
                continue;
            }
            // The record was not emptied, so the link stays and the next sync looks at it again.
            ++it;
            continue;
        }
        const std::string record = made.entry.toRecord();
        // An edit to a mail address alone gives the same record: the book is not written, and only
        // the digest in the link moves on.
        if (record == recordAt(n) || storeRecord(n, record)) {
            // Must come before the link is renewed below, as it compares with the record of the
            // last sync.
            if (record != link.record) {
                ++entriesChanged;
                out << card->file << ": changed; entry " << n << " now " << shown(made.entry) << "\n";
            }
            link = {link.uid, recordAt(n), card->digest};
        }
        ++it;
    }

    // Cards new to the book go into blank entries, in order.
    std::vector<FaxEntry> entries;
    // Built after the linked entries are done, so the index knows the records as they were changed
    // or emptied above.
    for (int n = 1; n <= PhoneBook::kSize; ++n) entries.push_back(FaxEntry::fromRecord(recordAt(n)));
    BookIndex index(entries);
    // Never goes back: the entries passed were taken, and nothing in this loop frees one.
    int next = 1;
    int withoutFax = 0;
    for (auto& [uid, card] : cards) {
        // The link of an entry emptied above is already erased, so recordOf alone would miss its
        // card, and the card would be taken in again as new. usedCards prevents that.
        if (usedCards.contains(uid) || state.recordOf(uid)) continue;
        const NewEntry made = entryOf(card);
        if (made.skip == SkipReason::noFaxNumber) {
            // Only counted: these contacts get one total in the closing line, not a message each.
            ++withoutFax;
            continue;
        }
        if (made.skip != SkipReason::none) {
            out << card.file << ": left alone, " << made.problem << "\n";
            continue;
        }
        // The same entry already in the book, not yet joined to a card: joined.
        if (const int same = index.holding(made.entry); same != 0 && !state.links.contains(same)) {
            state.links[same] = {uid, recordAt(same), card.digest};
            continue;
        }
        bool placed = false;
        while (!placed) {
            while (next <= PhoneBook::kSize && (state.links.contains(next) || recordAt(next) != blank)) ++next;
            if (next > PhoneBook::kSize) break;
            const std::string record = made.entry.toRecord();
            std::optional<std::string> taken;
            try {
                // The blank record is the expected content, so an entry filled since the book was
                // read is not overwritten.
                taken = book.writeIf(next, blank, record);
            } catch (const RunTimeError& e) {
                ++failures;
                err << "vestral: " << book.name() << ": " << errorMessage(e.number()) << " (error " << e.number()
                    << ")\n";
                break;
            }
            if (taken) {
                // Another program filled it meanwhile: the next blank one.
                (*records)[static_cast<std::size_t>(next - 1)] = *taken;
                // Lets a later card with this same entry be joined to it instead of being stored
                // twice.
                index.set(next, FaxEntry::fromRecord(*taken));
                continue;
            }
            (*records)[static_cast<std::size_t>(next - 1)] = record;
            ++entriesStored;
            index.set(next, made.entry);
            out << card.file << ": new; stored as entry " << next << ": " << shown(made.entry) << "\n";
            // The link marks the entry as taken and keeps the last loop from writing a second card
            // for it.
            state.links[next] = {uid, record, card.digest};
            placed = true;
        }
        if (!placed) {
            ++homeless;
            out << card.file << ": no entry for it, the phone book is full: " << shown(made.entry) << "\n";
        }
    }

    // Entries new to the folder get a card of their own.
    for (int n = 1; n <= PhoneBook::kSize; ++n) {
        // Runs after the new cards are placed, so an entry that an existing card matched is linked
        // by now and gets no second card.
        const FaxEntry e = FaxEntry::fromRecord(recordAt(n));
        if (!hasFax(e) || state.links.contains(n)) continue;
        bool made = false;
        const std::string uid = state.uidOf(n, made);
        const std::string file = cardFileFor(uid);
        const std::string text = writeVCard(e, uid);
        if (saveCard(file, text)) {
            ++cardsWritten;
            out << "entry " << n << ": new card " << file << ": " << shown(e) << "\n";
            state.links[n] = {uid, recordAt(n), digestOf(text)};
        } else {
            // Without a card there is nothing to be linked to; with the link gone, the next sync
            // takes the entry as new again.
            state.links.erase(n);
        }
    }

    try {
        book.flushHeld();
    } catch (const RunTimeError&) {
    }
    // Saved once, after all cards and records, so the links describe what was really written.
    if (!state.save(problem)) {
        err << "vestral: " << problem << "\n";
        return 1;
    }
    const auto count = [](int k, const char* one, const char* many) {
        return std::to_string(k) + " " + (k == 1 ? one : many);
    };
    out << "Synced with " << dir << ": " << count(cardsWritten, "card", "cards") << " written, " << cardsRemoved
        << " removed; " << count(entriesStored, "entry", "entries") << " stored, " << entriesChanged << " changed, "
        << entriesEmptied << " emptied";
    if (conflicts > 0) out << "; " << count(conflicts, "conflict", "conflicts") << " (the book's kept)";
    if (homeless > 0) out << "; " << count(homeless, "card", "cards") << " without an entry (the book is full)";
    if (later > 0) out << "; " << count(later, "entry", "entries") << " left for the next sync";
    if (withoutFax > 0) out << "; " << count(withoutFax, "card", "cards") << " without a fax number left alone";
    out << ".\n";
    return failures > 0 ? 1 : 0;
}

namespace {

// Reduces a number to ASCII digits, so different ways of writing it compare equal: "(212)
// 555-1234" gives "2125551234".
std::string digitsOf(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The number as a mail to a fax gateway takes it: digits, a "+" and an
// extension's pause.
std::string queryNumber(const FaxEntry& e) {
    // Area 212 and phone "5551234,12" give "2125551234,12"; blanks, dashes and brackets are
    // dropped.
    std::string out;
    for (const char c : exportedField(e.areaCode) + exportedField(e.faxPhone))
        if ((c >= '0' && c <= '9') || c == '+' || c == ',') out += c;
    return out;
}

}  // namespace

// Only reads the book, so it takes no hold. Returns 1 when nothing matches as well as when the
// book cannot be read.
int runQuery(const std::string& text, std::ostream& out, std::ostream& err) {
    RecordFile book;
    const auto records = readRecords(book, err);
    if (!records) return 1;
    // Folded in the same way as the names below, or the two would not compare. If nothing is left
    // of the text, each entry with a fax number matches.
    const std::string wanted = foldedForMatching(trim(text));
    const std::string wantedDigits = digitsOf(text);
    // Digits with blanks, dashes and the like between them are a number.
    const bool number = !wantedDigits.empty() && trim(text).find_first_not_of("0123456789 -./()+") == std::string::npos;
    std::vector<FaxEntry> found;
    for (const auto& record : *records) {
        const FaxEntry e = FaxEntry::fromRecord(record);
        if (!hasFax(e)) continue;
        const std::string name = foldedForMatching(exportedField(e.companyName));
        const bool byName = name.find(wanted) != std::string::npos;
        // Area and phone are joined before the search, so digits that run across both are found:
        // "212-555" becomes "212555", which is part of "2125551234".
        const bool byNumber =
            number &&
            digitsOf(exportedField(e.areaCode) + exportedField(e.faxPhone)).find(wantedDigits) != std::string::npos;
        if (byName || byNumber) found.push_back(e);
    }
    out << "VESTRAL: " << found.size() << (found.size() == 1 ? " entry" : " entries") << " for \"" << trim(text)
        << "\"\n";
    for (const auto& e : found) {
        std::string name = trimRight(cp437ToUtf8(utf8ToCp437(exportedField(e.companyName))));
        // A tab separates the fields of a result line, so one inside the name would shift what
        // follows it.
        for (char& c : name)
            if (c == '\t') c = ' ';
        out << queryNumber(e) << "\t" << name << "\t\n";
    }
    out.flush();
    return found.empty() ? 1 : 0;
}

}  // namespace vestral::exchange
