#include "exchange/latin_names.hpp"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "common/cp437.hpp"
#include "exchange/charset.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

// Far more than a 25-character field needs even where one letter becomes
// several; a longer name is cut before it goes through ICU.
constexpr std::size_t kLongestName = 100;
constexpr std::size_t kLongestHeader = 200;

std::unique_ptr<icu::Transliterator> makeTransliterator(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
    return t;
}

std::string transliterated(icu::Transliterator* t, std::string_view utf8) {
    if (t == nullptr) return std::string(utf8);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    t->transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool lacks(char32_t cp) {
    if (cp < 0x80 || isMark(cp)) return false;
    return !cp437FromUnicode(cp) && plainFor(cp) == "?";
}

}  // namespace

bool showsInCodePage(std::string_view utf8) {
    for (const char32_t cp : codePoints(utf8))
        if (lacks(cp)) return false;
    return true;
}

std::string latinText(std::string_view utf8) {
    static const auto toLatin = makeTransliterator("Any-Latin; Latin-ASCII");
    std::string out, run;
    bool inRun = false;
    std::size_t count = 0;
    const auto endRun = [&] {
        if (!run.empty()) out += transliterated(toLatin.get(), run);
        run.clear();
        inRun = false;
    };
    for (const char32_t cp : codePoints(utf8)) {
        if (++count > kLongestName) break;
        // A mark goes with the letter before it; the few Greek letters the
        // code page has go with the rest of their word.
        const bool runs = lacks(cp) || (inRun && isMark(cp)) || (cp >= 0x370 && cp < 0x2000);
        if (!runs) endRun();
        appendUtf8(runs ? run : out, cp);
        inRun = runs;
    }
    endRun();
    return out;
}

std::string nameForBook(const Contact& contact) {
    if (showsInCodePage(contact.name)) return contact.name;
    for (const auto& other : contact.otherNames)
        if (!trim(other).empty() && showsInCodePage(other)) return other;
    if (!trim(contact.phoneticName).empty()) return tidyName(latinText(contact.phoneticName));
    return tidyName(latinText(contact.name));
}

std::string foldedForMatching(std::string_view utf8) {
    if (utf8.size() > kLongestHeader) return lowerCase(utf8.substr(0, kLongestHeader));
    // ASCII has no marks to take off: the transliterator (whose making
    // costs more than reading a small file) is not needed for it.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return tidyName(lowerCase(trim(utf8)));
    static const auto fold = makeTransliterator("NFD; [:Nonspacing Mark:] Remove; Any-Lower; NFC");
    return tidyName(transliterated(fold.get(), trim(utf8)));
}

}  // namespace vestral::exchange
