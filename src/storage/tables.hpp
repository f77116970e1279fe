// The phone book and the location table: in-memory copies of the record
// files, numbered from 1, as parallel columns of fixed-width fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vestral {

// Fixes the layout of both 48-byte record kinds and holds the two tables in memory. Widths give
// the offsets, fromRecord cuts at those offsets, and the static_asserts tie the end of the last
// field to kRecordSize. Both tables subtract one from the caller's number to index their arrays,
// so n must lie between 1 and kSize.
inline constexpr std::size_t kRecordSize = 48;

// Each field's offset in the record follows from the widths before it.
struct FaxEntry {
    static constexpr std::size_t kNameWidth = 25, kAreaWidth = 3, kPhoneWidth = 20;
    // The name starts at 0, the area code at 25 and the phone at 28, ending at 48.
    static constexpr std::size_t kNameOffset = 0, kAreaOffset = kNameOffset + kNameWidth,
                                 kPhoneOffset = kAreaOffset + kAreaWidth;
    // Defaults are full-width spaces, so a new entry is blank by isBlank().
    std::string companyName = std::string(kNameWidth, ' ');
    std::string areaCode = std::string(kAreaWidth, ' ');
    std::string faxPhone = std::string(kPhoneWidth, ' ');

    std::string toRecord() const;
    static FaxEntry fromRecord(const std::string& record48);
    // No name and no phone (blanks or zero bytes): free for a new entry.
    bool isBlank() const;
    // Compares exact bytes: a zero-filled field differs from a space-filled one, though isBlank()
    // accepts both.
    bool operator==(const FaxEntry&) const = default;
};

struct LocationEntry {
    static constexpr std::size_t kNameWidth = 25, kAreaWidth = 3, kPrefixWidth = 10;
    // The offsets come to 0, 25, 28 and 38.
    static constexpr std::size_t kNameOffset = 0, kAreaOffset = kNameOffset + kNameWidth,
                                 kLocalOffset = kAreaOffset + kAreaWidth, kLongOffset = kLocalOffset + kPrefixWidth;
    std::string locationName = std::string(kNameWidth, ' ');
    std::string areaCode = std::string(kAreaWidth, ' ');
    std::string localPrefix = std::string(kPrefixWidth, ' ');
    std::string longPrefix = std::string(kPrefixWidth, ' ');

    std::string toRecord() const;
    static LocationEntry fromRecord(const std::string& record48);
    bool operator==(const LocationEntry&) const = default;
};

static_assert(FaxEntry::kPhoneOffset + FaxEntry::kPhoneWidth == kRecordSize);
static_assert(LocationEntry::kLongOffset + LocationEntry::kPrefixWidth == kRecordSize);

class PhoneBook {
public:
    static constexpr int kSize = 200;
    PhoneBook();
    FaxEntry entry(int n) const;
    void store(int n, const FaxEntry& entry);
    // The reference points into the column, so a later store() to the same n changes what it
    // shows.
    const std::string& companyName(int n) const { return companyName_[slot(n)]; }
    const std::string& areaCode(int n) const { return areaCode_[slot(n)]; }
    const std::string& faxPhone(int n) const { return faxPhone_[slot(n)]; }
    bool operator==(const PhoneBook&) const = default;

private:
    // Entry 1 is index 0 and entry 200 is index 199.
    static std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }
    std::array<std::string, kSize> companyName_, areaCode_, faxPhone_;
};

class LocationTable {
public:
    static constexpr int kSize = 30;
    const LocationEntry& location(int n) const { return locations_[static_cast<std::size_t>(n - 1)]; }
    // Copies the fields as given; fitField is applied later, in toRecord(), whereas
    // PhoneBook::store applies it at once.
    void store(int n, const LocationEntry& entry) { locations_[static_cast<std::size_t>(n - 1)] = entry; }
    bool operator==(const LocationTable&) const = default;

private:
    std::array<LocationEntry, kSize> locations_{};
};

}  // namespace vestral
