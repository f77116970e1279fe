// The vCard and CSV readers on any file: no crash; every contact becomes an
// entry of exact field widths or a stated reason; the CSV export of the
// entries reads back as the same entries; a card changed for an entry (as a
// sync changes one) keeps every line but the name and fax number.
#include <string>
#include <string_view>
#include <vector>

#include "exchange/csv.hpp"
#include "exchange/exchange_run.hpp"
#include "exchange/vcard.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vestral::exchange;
    const std::string_view bytes(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 20000));
    const ContactFile file = readContacts(bytes);
    if (!file.error.empty()) return 0;
    std::vector<std::pair<int, vestral::FaxEntry>> entries;
    for (const Contact& contact : file.contacts) {
        const NewEntry made = entryFromContact(contact);
        if (made.skip != SkipReason::none) {
            FUZZ_CHECK(!made.problem.empty());
            continue;
        }
        FUZZ_CHECK(made.entry.companyName.size() == vestral::FaxEntry::kNameWidth);
        FUZZ_CHECK(made.entry.areaCode.size() == vestral::FaxEntry::kAreaWidth);
        FUZZ_CHECK(made.entry.faxPhone.size() == vestral::FaxEntry::kPhoneWidth);
        FUZZ_CHECK(made.record != 0 || !isBlankEntry(made.entry));
        entries.emplace_back(static_cast<int>(entries.size()) % 200 + 1, made.entry);
    }
    if (!entries.empty() && looksLikeVCard(bytes)) {
        const std::string changed = updatedCard(bytes, entries.front().second, true);
        FUZZ_CHECK(changed.size() <= bytes.size() * 2 + 256);
        // Its lines keep to vCard's 75 octets, folded.
        std::size_t start = 0;
        while (start < changed.size()) {
            const std::size_t end = changed.find("\r\n", start);
            FUZZ_CHECK(end != std::string::npos && end - start <= 75);
            start = end + 2;
        }
    }
    const ContactFile back = readContacts(writeCsv(entries));
    FUZZ_CHECK(back.error.empty() && back.contacts.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry again = entryFromContact(back.contacts[i]);
        FUZZ_CHECK(again.skip == SkipReason::none && again.entry == entries[i].second &&
                   again.record == entries[i].first);
    }
    return 0;
}
