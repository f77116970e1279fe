#include "exchange/exchange_run.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "exchange/address_files.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/import_driver.hpp"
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

bool fileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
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

namespace {

// The phone book's import: contacts into the blank entries, found their
// place by a look-up in the book as read (an import of a million rows
// must not go through all 200 entries for every one of them).
class BookImport final : public ImportSide {
public:
    explicit BookImport(bool update) : update_(update) {
        words_.file = resolveFileName(kPhoneBookFileName);
        words_.records = PhoneBook::kSize;
        words_.one = "contact";
        words_.many = "contacts";
        words_.reasons = {"without a fax number",
                          "for want of a blank entry",
                          "that could not be used",
                          "already in the book",
                          "in the book with another fax number, which --update overwrites",
                          "whose entry is not blank"};
        words_.countStoredOnFailure = true;
    }

    const ImportWords& words() const override { return words_; }

    bool load(const std::string& path, std::string& what, std::string& why) override {
        if (!isDirectory(path)) {
            std::string bytes;
            if (!readImportFile(path, bytes, why)) return false;
            sources_.push_back({{}, contactText(std::move(bytes))});
            return true;
        }
        const std::vector<std::string> names = cardFilesOf(path, why);
        if (why.empty() && names.empty()) why = "the folder holds no vCard file (*.vcf)";
        if (!why.empty()) return false;
        std::size_t total = 0;
        for (const auto& name : names) {
            std::string bytes;
            if (!readImportFile(path + "/" + name, bytes, why)) {
                what = path + "/" + name;
                return false;
            }
            total += bytes.size();
            if (total > kLargestImport) {
                why = "its cards are larger than 64 MiB together";
                return false;
            }
            sources_.push_back({name, contactText(std::move(bytes))});
        }
        return true;
    }

    // Each contact of a folder is named by its file ("acme.vcf", or
    // "acme.vcf, card 2" where a file holds several).
    std::string records(const Each& each) override {
        const auto take = [&](Contact&& c) {
            each([&](ImportTable& table, std::ostream& line) { return store(c, table, line); });
        };
        for (const auto& source : sources_) {
            int inFile = 0;
            std::vector<Contact> held;
            const std::string problem = readContacts(source.text, [&](Contact&& c) {
                if (source.label.empty()) return take(std::move(c));
                ++inFile;
                held.push_back(std::move(c));
            });
            if (!problem.empty()) return source.label.empty() ? problem : source.label + ": " + problem;
            for (auto& c : held) {
                c.where = inFile == 1 ? source.label : source.label + ", " + c.where;
                take(std::move(c));
            }
        }
        return {};
    }

    void loaded(const std::string& all) override {
        std::vector<FaxEntry> entries;
        for (int n = 1; n <= PhoneBook::kSize; ++n)
            entries.push_back(
                FaxEntry::fromRecord(all.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize)));
        index_ = BookIndex(std::move(entries));
    }

    void noted(int n, const std::string& record) override { index_.set(n, FaxEntry::fromRecord(record)); }

    void opened() override { local_ = currentLocalArea(); }

    // The wrong file, most likely: the same status whatever its format.
    std::string refused(const ImportTally& tally, const std::string& path) const override {
        if (tally.read > 0 && static_cast<std::size_t>(tally.skipped[kNoFax]) == tally.read)
            return "nothing to store: no contact in " + path + " has a fax number";
        return {};
    }

private:
    // The reasons of a skip, in the summary's order.
    enum Reason { kNoFax, kFull, kUnusable, kAlready, kOtherNumber, kTaken };

    ImportOutcome store(const Contact& contact, ImportTable& table, std::ostream& line) {
        const NewEntry made = entryFromContact(contact, local_);
        if (made.skip != SkipReason::none) {
            line << contact.where << ": skipped, " << made.problem << ": " << shownName(nameForBook(contact));
            return skippedFor(made.skip == SkipReason::noFaxNumber ? kNoFax : kUnusable);
        }
        while (true) {
            const Placement place = placeEntry(index_, made, update_, next_);
            using Kind = Placement::Kind;
            switch (place.kind) {
            case Kind::already:
                line << contact.where << ": skipped, already in the book as entry " << place.entry << ": "
                     << shownEntry(made.entry);
                return skippedFor(kAlready);
            case Kind::otherNumber:
                line << contact.where << ": skipped, entry " << place.entry << " has "
                     << shownName(exportedField(made.entry.companyName)) << " with another fax number";
                return skippedFor(kOtherNumber);
            case Kind::taken:
                line << contact.where << ": skipped, entry " << place.entry << " is not blank";
                if (place.entry >= 1 && place.entry <= PhoneBook::kSize)
                    line << ": " << shownEntry(index_.at(place.entry));
                return skippedFor(kTaken);
            case Kind::full:
                line << contact.where << ": skipped, the phone book is full: " << shownName(nameForBook(contact));
                return skippedFor(kFull);
            case Kind::store:
            case Kind::update:
                break;
            }
            // Another program wrote that entry meanwhile: decided again on
            // the entry as found.
            if (!table.write(place.entry, made.entry.toRecord())) continue;
            const bool isUpdate = place.kind == Kind::update;
            line << contact.where << ": " << (isUpdate ? "updated" : "stored as") << " entry " << place.entry << ": "
                 << shownEntry(made.entry, areaNote(made, local_));
            if (!made.note.empty()) line << " (" << made.note << ")";
            if (place.entry == next_) ++next_;
            return {isUpdate ? ImportOutcome::Kind::updated : ImportOutcome::Kind::stored};
        }
    }

    ImportWords words_;
    bool update_;
    std::vector<ImportSource> sources_;
    // Without a book (a dry run where there is none yet) every entry is blank.
    BookIndex index_{std::vector<FaxEntry>(static_cast<std::size_t>(PhoneBook::kSize))};
    LocalArea local_;
    int next_ = 1;  // entries are filled in order and never gone back to
};

}  // namespace

int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err, bool update) {
    BookImport book(update);
    return runImportOf(book, path, dryRun, out, err);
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
