#include "exchange/exchange_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "exchange/charset.hpp"
#include "exchange/csv.hpp"
#include "exchange/phone_number.hpp"
#include "exchange/text_tools.hpp"
#include "exchange/vcard.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/record_file.hpp"
#include "storage/settings_file.hpp"

namespace vestral::exchange {

namespace {

// Larger than any address book; a bigger file is surely something else.
constexpr std::size_t kLargestFile = 64u << 20;

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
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
        const SplitNumber split = splitFaxNumber(contact.faxNumber, local.areaCode);
        if (!split.ok()) return skip(SkipReason::unusable, split.problem);
        area = split.areaCode;
        phone = split.phone;
        result.areaFromLocation = split.areaFromLocation;
    }
    result.entry.companyName = bookName(contact.name);
    result.entry.areaCode = fitField(area, FaxEntry::kAreaWidth);
    result.entry.faxPhone = fitField(phone, FaxEntry::kPhoneWidth);
    return result;
}

bool isBlankEntry(const FaxEntry& entry) { return isBlankField(entry.companyName) && isBlankField(entry.faxPhone); }

// The entry that already holds `entry` (the same name, area code and
// phone): importing a file again must not double the book. 0 when none.
int entryHolding(const RecordFile& book, const std::vector<std::pair<int, FaxEntry>>& storedNow,
                 const FaxEntry& entry) {
    if (book.isOpen()) {
        for (int n = 1; n <= PhoneBook::kSize; ++n)
            if (FaxEntry::fromRecord(book.read(n)) == entry) return n;
    }
    // A dry run writes nothing: what it would have stored counts as well.
    for (const auto& [n, stored] : storedNow)
        if (stored == entry) return n;
    return 0;
}

ContactFile readContacts(std::string_view bytes) {
    const std::string text = withoutByteOrderMark(bytes);
    if (text.find('\0') != std::string::npos) return {{}, "not a text file"};
    if (looksLikeVCard(text)) return readVCards(text);
    return readCsvContacts(textAsUtf8(text));
}

int runImport(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err) {
    std::string bytes, error;
    if (!readWholeFile(path, bytes, error)) {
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

    const LocalArea local = currentLocalArea();
    int stored = 0, noFax = 0, full = 0, unusable = 0, already = 0;
    std::vector<std::pair<int, FaxEntry>> storedNow;
    int next = 1;  // entries are filled in order and never gone back to
    for (const Contact& contact : file.contacts) {
        const NewEntry made = entryFromContact(contact, local);
        if (made.skip != SkipReason::none) {
            ++(made.skip == SkipReason::noFaxNumber ? noFax : unusable);
            out << contact.where << ": skipped, " << made.problem << ": " << shownName(contact.name) << "\n";
            continue;
        }
        try {
            if (const int holding = entryHolding(book, storedNow, made.entry); holding != 0) {
                ++already;
                out << contact.where << ": skipped, already in the book as entry " << holding << ": "
                    << shownEntry(made.entry) << "\n";
                continue;
            }
            // The file is read again for each entry: another copy of the
            // program may have filled one since.
            while (next <= PhoneBook::kSize && book.isOpen() && !isBlankEntry(FaxEntry::fromRecord(book.read(next))))
                ++next;
            if (next > PhoneBook::kSize) {
                ++full;
                out << contact.where << ": skipped, the phone book is full: " << shownName(contact.name) << "\n";
                continue;
            }
            if (!dryRun) book.write(next, made.entry.toRecord());
        } catch (const RunTimeError& e) {
            out.flush();
            err << storageFailure(bookFile, e) << "\n";
            err << "vestral: " << plural(stored, "contact was", "contacts were") << " stored before the failure\n";
            return 1;
        }
        ++stored;
        storedNow.emplace_back(next, made.entry);
        out << contact.where << ": stored as entry " << next << ": " << shownEntry(made.entry, areaNote(made, local))
            << "\n";
        ++next;
    }

    const int skipped = noFax + full + unusable + already;
    out << plural(static_cast<int>(file.contacts.size()), "contact", "contacts") << " read from " << path << ": "
        << stored << " stored, " << skipped << " skipped";
    std::vector<std::string> why;
    if (noFax > 0) why.push_back(std::to_string(noFax) + " without a fax number");
    if (full > 0) why.push_back(std::to_string(full) + " for want of a blank entry");
    if (unusable > 0) why.push_back(std::to_string(unusable) + " that could not be used");
    if (already > 0) why.push_back(std::to_string(already) + " already in the book");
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
    std::vector<FaxEntry> filled;
    try {
        RecordFile book;
        book.open(bookFile);
        for (int n = 1; n <= PhoneBook::kSize; ++n) {
            FaxEntry e = FaxEntry::fromRecord(book.read(n));
            if (!isBlankEntry(e)) filled.push_back(std::move(e));
        }
    } catch (const RunTimeError& e) {
        err << storageFailure(bookFile, e) << "\n";
        return 1;
    }
    out << (format == "csv" ? writeCsv(filled) : writeVCards(filled));
    out.flush();
    if (!out) {
        err << "vestral: the export could not be written to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace vestral::exchange
