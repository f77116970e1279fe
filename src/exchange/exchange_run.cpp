#include "exchange/exchange_run.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "exchange/address_files.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/latin_names.hpp"
#include "exchange/phone_number.hpp"
#include "exchange/placement.hpp"
#include "exchange/text_tools.hpp"
#include "exchange/vcard.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_file.hpp"
#include "storage/settings_file.hpp"
#include "storage/sync_state.hpp"

namespace vestral::exchange {

namespace {

// Larger than any address book; a bigger file is surely something else.
constexpr std::size_t kLargestFile = 64u << 20;

}  // namespace

bool readImportFile(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        if (!standardInput) ::close(fd);
        return false;
    }
    // A file's own size, so that the text is not held in a string grown to
    // twice its size.
    if (known && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= kLargestFile)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kLargestFile) {
            error = "larger than 64 MiB, too large for an address book";
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput) ::close(fd);
    return ok;
}

namespace {

bool fileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

std::string storageFailure(const std::string& file, const RunTimeError& e) {
    return "vestral: " + file + ": " + errorMessage(e.number()) + " (error " + std::to_string(e.number()) + ")";
}

// What the report shows of a name: the code page's characters, so nothing
// from the file reaches the terminal as a control sequence.
std::string shownName(std::string_view utf8) {
    const std::string name = trimRight(cp437ToUtf8(utf8ToCp437(utf8)));
    return name.empty() ? "(no name)" : name;
}

std::string shownEntry(const FaxEntry& e, const std::string& note = {}) {
    const std::string area = exportedField(e.areaCode), phone = exportedField(e.faxPhone);
    return shownName(exportedField(e.companyName)) + " (fax " + (area.empty() ? phone : area + " " + phone) + note +
           ")";
}

// Said of a 7-digit number: the area code was not in the address book.
std::string areaNote(const NewEntry& made, const LocalArea& local) {
    if (!made.areaFromLocation) return {};
    return ", the area code of location " + std::to_string(local.location) +
           (local.name.empty() ? std::string() : ", " + shownName(cp437ToUtf8(local.name)));
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string bookName(std::string_view utf8) {
    const std::string name = utf8ToCp437(utf8);
    return fitField(name, FaxEntry::kNameWidth);
}

LocalArea currentLocalArea() {
    const std::string locations = resolveFileName(kLocationFileName);
    if (!fileExists(locations)) return {};
    Settings settings;  // as the program starts without the file: location 1
    try {
        if (fileExists(resolveFileName(kSettingsFileName))) readSettings(settings);
        RecordFile file;
        file.open(locations);
        const int n = settings.effectiveLocation();
        const LocationEntry l = LocationEntry::fromRecord(file.read(n));
        return {n, trimRight(l.locationName), trimRight(l.areaCode)};
    } catch (const RunTimeError&) {
        return {};  // unreadable: numbers without an area code stay as written
    }
}

NewEntry entryFromContact(const Contact& contact, const LocalArea& local) {
    NewEntry result;
    const auto skip = [&](SkipReason reason, std::string problem) {
        result.skip = reason;
        result.problem = std::move(problem);
        return result;
    };
    if (!contact.problem.empty()) return skip(SkipReason::unusable, contact.problem);
    if (contact.record != 0) return entryAsStored(contact);
    if (trim(utf8ToCp437(contact.faxNumber)).empty()) return skip(SkipReason::noFaxNumber, "no fax number");
    // An extension written after the number ("x12", "ext. 12") is not part of it.
    std::string number = contact.faxNumber, extension = contact.extension;
    if (extension.empty()) {
        WithExtension split = splitExtension(number);
        number = std::move(split.number);
        extension = std::move(split.extension);
    }
    std::string area, phone;
    if (contact.separateAreaCode) {
        // Control characters become blanks first, so they go with the others.
        area = trim(utf8ToCp437(contact.areaCode));
        phone = trim(utf8ToCp437(number));
        if (area.size() > FaxEntry::kAreaWidth)
            return skip(SkipReason::unusable,
                        "the area code is longer than " + std::to_string(FaxEntry::kAreaWidth) + " characters");
        if (phone.size() > FaxEntry::kPhoneWidth)
            return skip(SkipReason::unusable,
                        "the fax number is longer than " + std::to_string(FaxEntry::kPhoneWidth) + " characters");
    } else {
        const SplitNumber split = splitFaxNumber(number, local.areaCode);
        if (!split.ok()) return skip(SkipReason::unusable, split.problem);
        area = split.areaCode;
        phone = split.phone;
        result.areaFromLocation = split.areaFromLocation;
    }
    // An extension is dialled after a pause, where the field has room.
    if (const std::string ext = trim(utf8ToCp437(extension)); !ext.empty()) {
        if (phone.size() + 1 + ext.size() <= FaxEntry::kPhoneWidth)
            phone += "," + ext;
        else
            result.note = "extension " + ext + " dropped, the field has no room";
    }
    result.entry.companyName = bookName(nameForBook(contact));
    result.entry.areaCode = fitField(area, FaxEntry::kAreaWidth);
    result.entry.faxPhone = fitField(phone, FaxEntry::kPhoneWidth);
    return result;
}

NewEntry entryAsStored(const Contact& contact) {
    NewEntry result;
    result.record = contact.record;
    const auto field = [&](const std::string& utf8, std::size_t width, const char* what) -> std::optional<std::string> {
        const std::string text = trimRight(utf8ToCp437(utf8));
        if (text.size() > width) {
            result.skip = SkipReason::unusable;
            result.problem = std::string(what) + " is longer than " + std::to_string(width) + " characters";
            return std::nullopt;
        }
        return fitField(text, width);
    };
    Contact named = contact;
    named.name = trimRight(contact.name);
    const auto name = field(nameForBook(named), FaxEntry::kNameWidth, "the name");
    if (!name) return result;
    const auto area = field(contact.areaCode, FaxEntry::kAreaWidth, "the area code");
    if (!area) return result;
    const auto phone = field(contact.faxNumber, FaxEntry::kPhoneWidth, "the fax number");
    if (!phone) return result;
    result.entry = {*name, *area, *phone};
    return result;
}

bool isBlankEntry(const FaxEntry& entry) { return entry.isBlank(); }

ContactFile readContacts(std::string_view bytes) {
    ContactFile file;
    file.error = readContacts(bytes, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

std::string readContacts(std::string_view bytes, const ContactSink& sink) {
    return readContacts(contactText(std::string(bytes)), sink);
}

ContactText contactText(std::string bytes) {
    using Format = ContactText::Format;
    ContactText result;
    std::string text = withoutByteOrderMark(bytes);
    // Each copy is let go as soon as the next is made: a file near the cap
    // is held at most twice at once.
    std::string().swap(bytes);
    if (text.find('\0') != std::string::npos) {
        result.error = "not a text file";
        return result;
    }
    // An empty file (an empty book's vCard export) holds no contacts.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return result;
    if (looksLikeVCard(text)) {
        result.format = Format::vCard;
        result.text = std::move(text);
        return result;
    }
    result.text = textAsUtf8(text);
    std::string().swap(text);
    result.format = looksLikeLdif(result.text)              ? Format::ldif
                    : looksLikeAbook(result.text)           ? Format::abook
                    : looksLikeFaxDirectory(result.text)    ? Format::faxDirectory
                    : looksLikeMuttAliases(result.text)     ? Format::muttAliases
                    : looksLikePineAddressBook(result.text) ? Format::pine
                                                            : Format::csv;
    return result;
}

std::string readContacts(const ContactText& file, const ContactSink& sink) {
    using Format = ContactText::Format;
    if (!file.error.empty()) return file.error;
    switch (file.format) {
    case Format::empty:
        return {};
    case Format::vCard:
        return readVCards(file.text, sink);
    case Format::ldif:
        return readLdif(file.text, sink);
    case Format::abook:
        return readAbook(file.text, sink);
    case Format::faxDirectory:
        return readFaxDirectory(file.text, sink);
    case Format::muttAliases:
        return readMuttAliases(file.text, sink);
    case Format::pine:
        return readPineAddressBook(file.text, sink);
    case Format::csv:
        break;
    }
    return readCsvContacts(file.text, sink);
}

namespace {

// The phone book as an import sees it: read whole once, and again only
// when its file changed; each entry it stores is one compare and write
// under the record's lock, so an entry another program filled meanwhile is
// never written over (the editor of another copy, open on a blank entry,
// sees the change when it saves).
class BookView {
public:
    // Without a file (a dry run where there is none yet) every entry is blank.
    explicit BookView(RecordFile& book)
        : book_(book),
          records_(static_cast<std::size_t>(PhoneBook::kSize), std::string(kRecordSize, ' ')),
          index_(std::vector<FaxEntry>(static_cast<std::size_t>(PhoneBook::kSize))) {
        if (book_.isOpen()) load();
    }

    const FaxEntry& at(int n) const { return index_.at(n); }

    // Where `made` goes (placeEntry on the book as read), and, when it is
    // to be stored or to overwrite an entry, stored there by compare and
    // write. When another program wrote that entry meanwhile, the entry
    // as found is taken in and the decision made again. A dry run only
    // notes what it would have written.
    Placement place(const NewEntry& made, bool update, int& next, bool dryRun) {
        using Kind = Placement::Kind;
        lookAgainNowAndThen();
        bool lookedAgain = false;
        while (true) {
            const Placement place = placeEntry(index_, made, update, next);
            if (place.kind != Kind::store && place.kind != Kind::update) return place;
            const std::string record = made.entry.toRecord();
            if (!dryRun) {
                if (!lookedAgain && book_.changedOnDisk()) {
                    lookedAgain = true;
                    load();
                    continue;
                }
                const bool current = !book_.changedOnDisk();
                const std::optional<std::string> found =
                    book_.writeIf(place.entry, records_[slot(place.entry)], record);
                if (current) book_.markSeen();
                if (found) {
                    // Another program wrote it meanwhile.
                    note(place.entry, *found);
                    continue;
                }
            }
            note(place.entry, record);
            return place;
        }
    }

private:
    static std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }

    void load() {
        book_.markSeen();
        const std::string all = book_.readFirst(PhoneBook::kSize);
        std::vector<FaxEntry> entries;
        for (int n = 1; n <= PhoneBook::kSize; ++n) {
            records_[slot(n)] = all.substr(slot(n) * kRecordSize, kRecordSize);
            entries.push_back(FaxEntry::fromRecord(records_[slot(n)]));
        }
        index_ = BookIndex(std::move(entries));
        lastLook_ = std::chrono::steady_clock::now();
    }

    void note(int n, const std::string& record) {
        records_[slot(n)] = record;
        index_.set(n, FaxEntry::fromRecord(record));
    }

    // Another program may write the book while a long file is read: its
    // stamp is looked at every tenth of a second, not for every contact.
    void lookAgainNowAndThen() {
        if (!book_.isOpen()) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < std::chrono::milliseconds(100)) return;
        lastLook_ = now;
        if (book_.changedOnDisk()) load();
    }

    RecordFile& book_;
    // The records as read or written (what a compare and write expects).
    std::vector<std::string> records_;
    BookIndex index_;
    std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace

namespace {

// What an import reads: one file, or each vCard of a folder (as khard and
// vdirsyncer keep them, one a file), in the order of their names.
struct ImportSource {
    std::string label;  // the file's name, for the report; empty for one file
    ContactText text;
};

bool isDirectory(const std::string& path) {
    struct stat st {};
    return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> cardFilesOf(const std::string& dir, std::string& error) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        error = std::strerror(errno);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && lowerCase(name.substr(name.size() - 4)) == ".vcf" && name.front() != '.')
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err, bool update) {
    std::vector<ImportSource> sources;
    std::string error;
    if (isDirectory(path)) {
        const std::vector<std::string> names = cardFilesOf(path, error);
        if (error.empty() && names.empty()) error = "the folder holds no vCard file (*.vcf)";
        if (!error.empty()) {
            err << "vestral: cannot read " << path << ": " << error << "\n";
            return 1;
        }
        std::size_t total = 0;
        for (const auto& name : names) {
            std::string bytes;
            if (!readImportFile(path + "/" + name, bytes, error)) {
                err << "vestral: cannot read " << path << "/" << name << ": " << error << "\n";
                return 1;
            }
            total += bytes.size();
            if (total > kLargestFile) {
                err << "vestral: cannot read " << path << ": its cards are larger than 64 MiB together\n";
                return 1;
            }
            sources.push_back({name, contactText(std::move(bytes))});
        }
    } else {
        std::string bytes;
        if (!readImportFile(path, bytes, error)) {
            err << "vestral: cannot read " << path << ": " << error << "\n";
            return 1;
        }
        sources.push_back({{}, contactText(std::move(bytes))});
    }
    // Each contact of a folder is named by its file ("acme.vcf", or
    // "acme.vcf, card 2" where a file holds several).
    const auto readAll = [&](const ContactSink& sink) -> std::string {
        for (const auto& source : sources) {
            int inFile = 0;
            std::vector<Contact> held;
            const std::string problem = readContacts(source.text, [&](Contact&& c) {
                if (source.label.empty()) return sink(std::move(c));
                ++inFile;
                held.push_back(std::move(c));
            });
            if (!problem.empty()) return source.label.empty() ? problem : source.label + ": " + problem;
            for (auto& c : held) {
                c.where = inFile == 1 ? source.label : source.label + ", " + c.where;
                sink(std::move(c));
            }
        }
        return {};
    };
    // Read through once before anything is written: a file that turns out
    // unreadable at its end stores nothing.
    std::size_t count = 0;
    if (const std::string problem = readAll([&](Contact&&) { ++count; }); !problem.empty()) {
        err << "vestral: cannot read " << path << ": " << problem << "\n";
        return 1;
    }

    const std::string bookFile = resolveFileName(kPhoneBookFileName);
    RecordFile book;
    const bool haveBook = fileExists(bookFile);
    try {
        if (!haveBook && !dryRun) {
            out << "Creating file " << bookFile << "\n";
            RecordFile::create(bookFile, PhoneBook::kSize);
        }
        if (haveBook || !dryRun) book.open(bookFile);
        // One flush at the end, not one per entry.
        if (!dryRun) book.holdFlushes();
    } catch (const RunTimeError& e) {
        err << storageFailure(bookFile, e) << "\n";
        return 1;
    }

    const LocalArea local = currentLocalArea();
    int stored = 0, updated = 0, noFax = 0, full = 0, unusable = 0, already = 0, otherNumber = 0, taken = 0;
    std::optional<RunTimeError> failure;
    int next = 1;  // entries are filled in order and never gone back to
    try {
        BookView view(book);
        readAll([&](Contact&& contact) {
            if (failure) return;
            const NewEntry made = entryFromContact(contact, local);
            if (made.skip != SkipReason::none) {
                ++(made.skip == SkipReason::noFaxNumber ? noFax : unusable);
                out << contact.where << ": skipped, " << made.problem << ": " << shownName(nameForBook(contact))
                    << "\n";
                return;
            }
            try {
                const Placement place = view.place(made, update, next, dryRun);
                using Kind = Placement::Kind;
                switch (place.kind) {
                case Kind::already:
                    ++already;
                    out << contact.where << ": skipped, already in the book as entry " << place.entry << ": "
                        << shownEntry(made.entry) << "\n";
                    return;
                case Kind::otherNumber:
                    ++otherNumber;
                    out << contact.where << ": skipped, entry " << place.entry << " has "
                        << shownName(exportedField(made.entry.companyName)) << " with another fax number\n";
                    return;
                case Kind::taken:
                    ++taken;
                    out << contact.where << ": skipped, entry " << place.entry << " is not blank";
                    if (place.entry >= 1 && place.entry <= PhoneBook::kSize)
                        out << ": " << shownEntry(view.at(place.entry));
                    out << "\n";
                    return;
                case Kind::full:
                    ++full;
                    out << contact.where << ": skipped, the phone book is full: " << shownName(nameForBook(contact))
                        << "\n";
                    return;
                case Kind::store:
                case Kind::update:
                    break;
                }
                const bool isUpdate = place.kind == Kind::update;
                ++(isUpdate ? updated : stored);
                out << contact.where << ": " << (isUpdate ? "updated" : "stored as") << " entry " << place.entry << ": "
                    << shownEntry(made.entry, areaNote(made, local));
                if (!made.note.empty()) out << " (" << made.note << ")";
                out << "\n";
                if (place.entry == next) ++next;
            } catch (const RunTimeError& e) {
                failure = e;
            }
        });
    } catch (const RunTimeError& e) {
        failure = e;
    }
    try {
        book.flushHeld();
    } catch (const RunTimeError& e) {
        if (!failure) failure = e;
    }
    if (failure) {
        out.flush();
        err << storageFailure(bookFile, *failure) << "\n";
        err << "vestral: " << plural(stored + updated, "contact was", "contacts were")
            << " stored before the failure\n";
        return 1;
    }

    const int skipped = noFax + full + unusable + already + otherNumber + taken;
    out << plural(static_cast<int>(count), "contact", "contacts") << " read from " << path << ": " << stored
        << " stored, ";
    if (updated > 0) out << updated << " updated, ";
    out << skipped << " skipped";
    std::vector<std::string> why;
    if (noFax > 0) why.push_back(std::to_string(noFax) + " without a fax number");
    if (full > 0) why.push_back(std::to_string(full) + " for want of a blank entry");
    if (unusable > 0) why.push_back(std::to_string(unusable) + " that could not be used");
    if (already > 0) why.push_back(std::to_string(already) + " already in the book");
    if (otherNumber > 0)
        why.push_back(std::to_string(otherNumber) + " in the book with another fax number, which --update overwrites");
    if (taken > 0) why.push_back(std::to_string(taken) + " whose entry is not blank");
    for (std::size_t i = 0; i < why.size(); ++i) out << (i == 0 ? " (" : ", ") << why[i];
    out << (why.empty() ? "." : ").") << "\n";
    if (dryRun) out << "Dry run: nothing was written.\n";
    out.flush();
    // The wrong file, most likely: the same status whatever its format.
    if (count > 0 && static_cast<std::size_t>(noFax) == count) {
        err << "vestral: nothing to store: no contact in " << path << " has a fax number\n";
        return 1;
    }
    return 0;
}

namespace {

// The filled entries of the book as read now: every record that holds
// anything (the backup's), with its number.
bool readBook(std::vector<NumberedEntry>& kept, std::ostream& err) {
    const std::string bookFile = resolveFileName(kPhoneBookFileName);
    if (!fileExists(bookFile)) {
        err << "vestral: there is no " << kPhoneBookFileName << " in this directory\n";
        return false;
    }
    try {
        RecordFile book;
        book.open(bookFile);
        const std::string records = book.readFirst(PhoneBook::kSize);
        for (int n = 1; n <= PhoneBook::kSize; ++n) {
            FaxEntry e =
                FaxEntry::fromRecord(records.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize));
            if (isBlankField(e.companyName) && isBlankField(e.areaCode) && isBlankField(e.faxPhone)) continue;
            kept.emplace_back(n, std::move(e));
        }
    } catch (const RunTimeError& e) {
        err << storageFailure(bookFile, e) << "\n";
        return false;
    }
    return true;
}

// The UIDs of the entries (a new one for an entry without), kept in the
// link file so that the same entry keeps its UID in every export. A
// directory where the file cannot be written still exports, with a word.
std::vector<std::string> uidsOf(const std::vector<NumberedEntry>& entries, std::ostream& err) {
    SyncState state;
    std::string problem;
    const bool loaded = state.load(problem);
    bool made = false;
    std::vector<std::string> uids;
    for (const auto& [n, e] : entries) {
        bool newOne = false;
        uids.push_back(state.uidOf(n, newOne));
        made = made || newOne;
    }
    if (made && loaded) {
        SyncHold hold;
        SyncState now;
        // Another run may have linked entries meanwhile: its links stay.
        if (hold.take(5000, problem) && now.load(problem)) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!now.links.contains(entries[i].first)) now.links[entries[i].first].uid = uids[i];
            for (std::size_t i = 0; i < entries.size(); ++i) uids[i] = now.links[entries[i].first].uid;
            if (now.save(problem)) return uids;
        }
    }
    if (made) err << "vestral: " << problem << "; the new UIDs are not kept for the next export\n";
    return uids;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

unsigned byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::string base64(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
        for (int k = 18; k >= 0; k -= 6) out += table[(v >> k) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = byteAt(bytes, i) << 16;
        if (i + 1 < bytes.size()) v |= byteAt(bytes, i + 1) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// "name: value", or "name:: base64" where LDIF wants it (RFC 2849's
// SAFE-STRING: ASCII, not beginning with a blank, ':' or '<').
std::string ldifLine(std::string_view name, std::string_view value) {
    const bool safe = isAscii(value) && (value.empty() || (value.front() != ' ' && value.front() != ':' &&
                                                           value.front() != '<' && value.back() != ' '));
    return std::string(name) + (safe ? ": " + std::string(value) : ":: " + base64(value)) + "\n";
}

// abook's own file: one section per entry, name= and fax=.
std::string writeAbook(const std::vector<FaxEntry>& entries) {
    std::string out = "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n";
    int n = 0;
    for (const auto& e : entries) {
        // A line end in a name would end its value: blanks in its place.
        std::string name = exportedField(e.companyName);
        for (char& c : name)
            if (c == '\n' || c == '\r') c = ' ';
        out += "\n[" + std::to_string(n++) + "]\nname=" + name + "\nfax=" + numberText(exportedNumber(e)) + "\n";
    }
    return out;
}

// LDIF as Thunderbird and directory servers read it: each entry an
// inetOrgPerson named by its UID, the name as o and cn.
std::string writeLdif(const std::vector<FaxEntry>& entries, const std::vector<std::string>& uids) {
    std::string out = "version: 1\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = exportedField(entries[i].companyName);
        out += "\n" + ldifLine("dn", "uid=" + uids[i]);
        out += "objectclass: top\nobjectclass: person\nobjectclass: organizationalPerson\nobjectclass: inetOrgPerson\n";
        out += ldifLine("uid", uids[i]);
        out += ldifLine("cn", name.empty() ? std::string("-") : name);
        out += ldifLine("sn", name.empty() ? std::string("-") : name);
        if (!name.empty()) out += ldifLine("o", name);
        out += ldifLine("facsimileTelephoneNumber", numberText(exportedNumber(entries[i])));
    }
    return out;
}

}  // namespace

int runExport(std::string_view format, std::ostream& out, std::ostream& err) {
    // The CSV is a backup: every record that holds anything, with its
    // number (a name without a number too). The others need a fax number.
    std::vector<NumberedEntry> kept;
    if (!readBook(kept, err)) return 1;
    if (format == "csv") {
        out << writeCsv(kept);
    } else {
        std::vector<NumberedEntry> withFax;
        for (const auto& numbered : kept)
            if (!isBlankField(numbered.second.faxPhone)) withFax.push_back(numbered);
        std::vector<FaxEntry> filled;
        for (const auto& numbered : withFax) filled.push_back(numbered.second);
        if (format == "abook") {
            out << writeAbook(filled);
        } else {
            const std::vector<std::string> uids = uidsOf(withFax, err);
            if (format == "ldif")
                out << writeLdif(filled, uids);
            else
                out << writeVCards(filled, uids, format == "vcard4" ? VCardVersion::v4 : VCardVersion::v3);
        }
    }
    out.flush();
    if (!out) {
        err << "vestral: the export could not be written to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace vestral::exchange
