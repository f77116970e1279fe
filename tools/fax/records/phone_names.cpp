/*
 * Turns the phone book's records into lists that answer three questions: whose number was dialled,
 * which number belongs to a name, and whose station identified itself. PhoneNames::fromFiles
 * builds the lists from the bytes of three files and an access code; the lookups then search them
 * in record order. BookReader decides when the files must be read again and keeps one finished
 * PhoneNames for each access code. namesInBook shares a single reader, so repeated lookups need
 * not parse the book again.
 */
#include "fax/records/phone_names.hpp"

#include <time.h>

#include <algorithm>

#include "common/cp437.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/settings/dialled_number.hpp"
#include "storage/dial_string.hpp"
#include "storage/file_names.hpp"
#include "storage/fixed_text.hpp"
#include "storage/settings_file.hpp"

namespace vestral::fax {

namespace {

// The files are of fixed size; anything much larger is not the phone book.
constexpr std::size_t kBookLimit = 64 * 1024;

// Records count from 1, so record 3 begins at 2 * kRecordSize. One cut short by the end of the
// file is filled up with zeros.
std::string record(const std::string& bytes, int n) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * kRecordSize;
    std::string r = at < bytes.size() ? bytes.substr(at, kRecordSize) : std::string();
    // Past the end the program reads zeros: an entry of no number.
    r.resize(kRecordSize, '\0');
    return r;
}

std::string utf8(const std::string& cp437) {
    std::string out;
    // Where char is signed, a byte above 127 would be a negative index without the cast.
    for (const char c : cp437) appendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
    return out;
}

// A file that is missing, unreadable or over the limit reads as empty; for the phone book that
// means no names at all.
std::string readOrEmpty(const char* name) {
    std::string bytes;
    std::string error;
    if (!readRegularFile(resolveFileName(name), kBookLimit, bytes, error)) bytes.clear();
    return bytes;
}

std::string digitsOf(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// Fewer digits than a local number would name more than one entry.
constexpr std::size_t kLeastStationDigits = 7;

}  // namespace

PhoneNames PhoneNames::fromFiles(const std::string& settingsBytes, const std::string& locations,
                                 const std::string& book, const std::string& accessCode) {
    PhoneNames names;
    if (book.empty()) return names;
    Settings settings;
    try {
        parseSettings(settingsBytes, settings);
    } catch (const std::exception&) {
        // The program reports a damaged VESTRAL.CFG; here location 1 stands.
        settings = Settings{};
    }
    const LocationEntry location = LocationEntry::fromRecord(record(locations, settings.effectiveLocation()));
    for (int n = 1; n <= PhoneBook::kSize; ++n) {
        const std::string r = record(book, n);
        const FaxEntry entry = FaxEntry::fromRecord(r);
        const std::string name = trimRight(entry.companyName);
        // A record of zeros, such as one past the end of the file, has no name and is skipped.
        if (name.empty() || name.find_first_not_of('\0') == std::string::npos) continue;
        const std::string phone = trimRight(entry.faxPhone);
        // A number with a plus sign is complete in itself; otherwise the area code goes in front:
        // "555" and "123-4567" give "5551234567".
        const std::string own = digitsOf(phone.find('+') != std::string::npos ? phone : entry.areaCode + phone);
        // Done before the dial string is checked, so an entry that cannot be dialled can still
        // name a calling station.
        if (own.size() >= kLeastStationDigits) names.stations_.emplace_back(own, utf8(name));
        // The key is the number as it would be dialled from the current location, cleaned the same
        // way for each entry. The lookups compare it exactly, so another location or access code
        // needs another PhoneNames.
        const CleanNumber number = cleanDialString(buildDialString(location, entry), accessCode);
        if (!number.ok()) continue;
        names.names_.emplace_back(number.number, utf8(name));
        const std::string area = trimRight(entry.areaCode);
        names.owns_.emplace_back(
            number.number, utf8(phone.find('+') != std::string::npos || area.empty() ? phone : area + " " + phone));
    }
    for (const std::string& prefix : {digitsOf(location.longPrefix), digitsOf(location.localPrefix)}) {
        if (!prefix.empty()) names.prefixes_.push_back(prefix);
    }
    // Longest first, because ownNumberFor takes the first prefix that fits. With "91" and "9",
    // "915551234567" must lose "91"; trying "9" first would leave a stray 1.
    std::sort(names.prefixes_.begin(), names.prefixes_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

// An entry dialled exactly so gives its number as the book writes it. Failing that, one dialling
// prefix is taken off, and a number that matches nothing comes back unchanged.
std::string PhoneNames::ownNumberFor(const std::string& number) const {
    for (const auto& [dialled, own] : owns_) {
        if (dialled == number) return own;
    }
    for (const std::string& prefix : prefixes_) {
        // At least four digits must remain, so a short number that happens to begin like a prefix
        // stays whole.
        if (number.size() > prefix.size() + 3 && number.compare(0, prefix.size(), prefix) == 0) {
            return number.substr(prefix.size());
        }
    }
    return number;
}

std::string PhoneNames::nameFor(const std::string& number) const {
    // The lowest record number wins, as the phone book lists them.
    for (const auto& [dialled, name] : names_) {
        if (dialled == number) return name;
    }
    return {};
}

namespace {

// Makes names comparable: "Smith_Co." and " smith  co" both become "smith co". Only ASCII letters
// are lowered; the bytes of other UTF-8 characters pass through unchanged.
std::string nameKey(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '.' || c == '_' || c == '\t') c = ' ';
        if (c == ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string PhoneNames::numberNamed(const std::string& name) const {
    const std::string wanted = nameKey(name);
    // A name of nothing but dots and blanks has an empty key and finds no entry.
    if (wanted.empty()) return {};
    for (const auto& [dialled, entry] : names_) {
        if (nameKey(entry) == wanted) return dialled;
    }
    return {};
}

std::string PhoneNames::nameForStation(const std::string& station) const {
    const std::string digits = digitsOf(station);
    if (digits.size() < kLeastStationDigits) return {};
    for (const auto& [own, name] : stations_) {
        // Either side may carry more digits, such as a country code, so the shorter must be the
        // end of the longer: "15551234567" from the station matches "5551234567" in the book. Both
        // have at least seven digits by now, and the first matching record wins.
        const std::string& longer = own.size() >= digits.size() ? own : digits;
        const std::string& shorter = own.size() >= digits.size() ? digits : own;
        if (longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0) return name;
    }
    return {};
}

namespace {

// The order matters: names() passes the contents to fromFiles by these positions, as settings,
// locations and book.
constexpr std::array<const char*, 3> kBookFiles = {kSettingsFileName, kLocationFileName, kPhoneBookFileName};

std::chrono::nanoseconds sinceEpoch(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

BookReader::Stamps BookReader::stampsNow() {
    Stamps stamps;
    for (std::size_t i = 0; i < kBookFiles.size(); ++i) {
        // The exact name first: one call where the files are as the program makes them.
        stamps[i] = stampAt(kBookFiles[i]);
        if (stamps[i].exists) continue;
        if (const std::string other = resolveFileName(kBookFiles[i]); other != kBookFiles[i])
            stamps[i] = stampAt(other);
    }
    return stamps;
}

std::shared_ptr<const PhoneNames> BookReader::names(const std::string& accessCode) {
    // The time first: a change after it always counts as unsettled.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The stamps are taken before the bytes, so a file changed between the two shows a different
    // stamp at the next call and is read again.
    const Stamps stamps = stampsNow();
    if (!read_ || unsettled_ || !(stamps == stamps_)) {
        std::array<std::string, 3> bytes;
        for (std::size_t i = 0; i < kBookFiles.size(); ++i) bytes[i] = readOrEmpty(kBookFiles[i]);
        ++reads_;
        // Reading again does not always mean parsing again: when the bytes are the same, the
        // finished PhoneNames stay. Callers hold shared pointers, so clearing the map does not
        // pull the old ones from under them.
        if (!read_ || bytes != bytes_) byAccessCode_.clear();
        bytes_ = std::move(bytes);
        stamps_ = stamps;
        read_ = true;
        unsettled_ = false;
        for (const FileStamp& stamp : stamps) {
            const auto last = std::max(sinceEpoch(stamp.modified), sinceEpoch(stamp.changed));
            // A file changed this recently might change again without its stamp moving, so equal
            // stamps prove nothing yet and the next call reads once more.
            if (stamp.exists && last + settle_ > sinceEpoch(now)) unsettled_ = true;
        }
    }
    // A reference into the map: a new access code gets an empty slot, filled on the spot and found
    // again by later calls.
    std::shared_ptr<const PhoneNames>& names = byAccessCode_[accessCode];
    if (!names)
        names = std::make_shared<const PhoneNames>(PhoneNames::fromFiles(bytes_[0], bytes_[1], bytes_[2], accessCode));
    return names;
}

std::shared_ptr<const PhoneNames> namesInBook(const std::string& accessCode) {
    static BookReader reader;
    return reader.names(accessCode);
}

std::string stationNameInBook(const std::string& station) {
    // A station's own number is dialled from nowhere: any access code will do.
    if (station.empty()) return {};
    return namesInBook("011")->nameForStation(station);
}

std::string withName(const std::string& name, const std::string& number) {
    return name.empty() ? number : name + ", " + number;
}

}  // namespace vestral::fax
