#include "exchange/exchange_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "exchange/latin_names.hpp"
#include "exchange/phone_number.hpp"
#include "exchange/placement.hpp"
#include "exchange/text_tools.hpp"
#include "exchange/vcard.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_file.hpp"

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
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        if (!standardInput) ::close(fd);
        return false;
    }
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

std::string shownEntry(const FaxEntry& e) {
    const std::string area = exportedField(e.areaCode), phone = exportedField(e.faxPhone);
    return shownName(exportedField(e.companyName)) + " (fax " + (area.empty() ? phone : area + " " + phone) + ")";
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string bookName(std::string_view utf8) {
    const std::string name = utf8ToCp437(utf8);
    return fitField(name, FaxEntry::kNameWidth);
}

NewEntry entryFromContact(const Contact& contact) {
    NewEntry result;
    const auto skip = [&](SkipReason reason, std::string problem) {
        result.skip = reason;
        result.problem = std::move(problem);
        return result;
    };
    if (!contact.problem.empty()) return skip(SkipReason::unusable, contact.problem);
    if (contact.record != 0) return entryAsStored(contact);
    if (trim(utf8ToCp437(contact.faxNumber)).empty()) return skip(SkipReason::noFaxNumber, "no fax number");
    std::string area, phone;
    if (contact.separateAreaCode) {
        // Control characters become blanks first, so they go with the others.
        area = trim(utf8ToCp437(contact.areaCode));
        phone = trim(utf8ToCp437(contact.faxNumber));
        if (area.size() > FaxEntry::kAreaWidth)
            return skip(SkipReason::unusable,
                        "the area code is longer than " + std::to_string(FaxEntry::kAreaWidth) + " characters");
        if (phone.size() > FaxEntry::kPhoneWidth)
            return skip(SkipReason::unusable,
                        "the fax number is longer than " + std::to_string(FaxEntry::kPhoneWidth) + " characters");
    } else {
        const SplitNumber split = splitFaxNumber(contact.faxNumber);
        if (!split.ok()) return skip(SkipReason::unusable, split.problem);
        area = split.areaCode;
        phone = split.phone;
    }
    // An extension is dialled after a pause, where the field has room.
    if (const std::string ext = trim(utf8ToCp437(contact.extension)); !ext.empty()) {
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

bool isBlankEntry(const FaxEntry& entry) { return isBlankField(entry.companyName) && isBlankField(entry.faxPhone); }

ContactFile readContacts(std::string_view bytes) {
    const std::string text = withoutByteOrderMark(bytes);
    if (text.find('\0') != std::string::npos) return {{}, "not a text file"};
    // An empty file (an empty book's vCard export) holds no contacts.
    if (trim(text).empty()) return {};
    if (looksLikeVCard(text)) return readVCards(text);
    const std::string utf8 = textAsUtf8(text);
    if (looksLikeLdif(utf8)) return readLdif(utf8);
    if (looksLikeAbook(utf8)) return readAbook(utf8);
    if (looksLikeFaxDirectory(utf8)) return readFaxDirectory(utf8);
    return readCsvContacts(utf8);
}

int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err, bool update) {
    std::string bytes, error;
    if (!readImportFile(path, bytes, error)) {
        err << "vestral: cannot read " << path << ": " << error << "\n";
        return 1;
    }
    const ContactFile file = readContacts(bytes);
    if (!file.error.empty()) {
        err << "vestral: cannot read " << path << ": " << file.error << "\n";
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
    } catch (const RunTimeError& e) {
        err << storageFailure(bookFile, e) << "\n";
        return 1;
    }

    int stored = 0, updated = 0, noFax = 0, full = 0, unusable = 0, already = 0, otherNumber = 0, taken = 0;
    // A dry run writes nothing: what it would have stored counts as well.
    std::vector<std::pair<int, FaxEntry>> storedNow;
    int next = 1;  // entries are filled in order and never gone back to
    for (const Contact& contact : file.contacts) {
        const NewEntry made = entryFromContact(contact);
        if (made.skip != SkipReason::none) {
            ++(made.skip == SkipReason::noFaxNumber ? noFax : unusable);
            out << contact.where << ": skipped, " << made.problem << ": " << shownName(contact.name) << "\n";
            continue;
        }
        Placement place;
        try {
            // The file is read again for each entry (in one read): another
            // copy of the program may have filled one since.
            std::vector<FaxEntry> now(PhoneBook::kSize);
            if (book.isOpen()) {
                const std::string records = book.readFirst(PhoneBook::kSize);
                for (std::size_t i = 0; i < now.size(); ++i)
                    now[i] = FaxEntry::fromRecord(records.substr(i * kRecordSize, kRecordSize));
            }
            if (dryRun)
                for (const auto& [n, e] : storedNow) now[static_cast<std::size_t>(n - 1)] = e;
            place = placeEntry(now, made, update, next);
            using Kind = Placement::Kind;
            if (place.kind == Kind::already) {
                ++already;
                out << contact.where << ": skipped, already in the book as entry " << place.entry << ": "
                    << shownEntry(made.entry) << "\n";
                continue;
            }
            if (place.kind == Kind::otherNumber) {
                ++otherNumber;
                out << contact.where << ": skipped, entry " << place.entry << " has "
                    << shownName(exportedField(made.entry.companyName)) << " with another fax number\n";
                continue;
            }
            if (place.kind == Kind::taken) {
                ++taken;
                out << contact.where << ": skipped, entry " << place.entry << " is not blank: "
                    << shownEntry(now[static_cast<std::size_t>(place.entry - 1)]) << "\n";
                continue;
            }
            if (place.kind == Kind::full) {
                ++full;
                out << contact.where << ": skipped, the phone book is full: " << shownName(contact.name) << "\n";
                continue;
            }
            if (!dryRun) book.write(place.entry, made.entry.toRecord());
        } catch (const RunTimeError& e) {
            out.flush();
            err << storageFailure(bookFile, e) << "\n";
            err << "vestral: " << plural(stored + updated, "contact was", "contacts were")
                << " stored before the failure\n";
            return 1;
        }
        const bool isUpdate = place.kind == Placement::Kind::update;
        ++(isUpdate ? updated : stored);
        storedNow.emplace_back(place.entry, made.entry);
        out << contact.where << ": " << (isUpdate ? "updated" : "stored as") << " entry " << place.entry << ": "
            << shownEntry(made.entry);
        if (!made.note.empty()) out << " (" << made.note << ")";
        out << "\n";
        if (place.entry == next) ++next;
    }

    const int skipped = noFax + full + unusable + already + otherNumber + taken;
    out << plural(static_cast<int>(file.contacts.size()), "contact", "contacts") << " read from " << path << ": "
        << stored << " stored, ";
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
    return 0;
}

int runExport(std::string_view format, std::ostream& out, std::ostream& err) {
    const std::string bookFile = resolveFileName(kPhoneBookFileName);
    if (!fileExists(bookFile)) {
        err << "vestral: there is no " << kPhoneBookFileName << " in this directory\n";
        return 1;
    }
    // The CSV is a backup: every record that holds anything, with its
    // number (a name without a number too). A vCard needs a fax number.
    std::vector<NumberedEntry> kept;
    std::vector<FaxEntry> filled;
    try {
        RecordFile book;
        book.open(bookFile);
        const std::string records = book.readFirst(PhoneBook::kSize);
        for (int n = 1; n <= PhoneBook::kSize; ++n) {
            FaxEntry e = FaxEntry::fromRecord(records.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize));
            if (isBlankField(e.companyName) && isBlankField(e.areaCode) && isBlankField(e.faxPhone)) continue;
            if (!isBlankField(e.faxPhone)) filled.push_back(e);
            kept.emplace_back(n, std::move(e));
        }
    } catch (const RunTimeError& e) {
        err << storageFailure(bookFile, e) << "\n";
        return 1;
    }
    out << (format == "csv" ? writeCsv(kept) : writeVCards(filled));
    out.flush();
    if (!out) {
        err << "vestral: the export could not be written to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace vestral::exchange
