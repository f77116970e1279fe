#include "exchange/latin_names.hpp"

#include <dlfcn.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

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

// ICU is opened only when a name needs it: linked in, its libraries (and
// the shared C++ runtime they bring) cost every start of the program about
// 2 ms and 4 MB, for what only an import of a name in another script uses.
struct Icu {
    decltype(&utrans_openU) open = nullptr;
    decltype(&utrans_transUChars) trans = nullptr;
    decltype(&utrans_close) close = nullptr;
};

const Icu* icu() {
    static const Icu* loaded = []() -> const Icu* {
        void* lib = ::dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return nullptr;
        static Icu found;
        found.open = reinterpret_cast<decltype(&utrans_openU)>(::dlsym(lib, "utrans_openU_" U_ICU_VERSION_SHORT));
        found.trans =
            reinterpret_cast<decltype(&utrans_transUChars)>(::dlsym(lib, "utrans_transUChars_" U_ICU_VERSION_SHORT));
        found.close = reinterpret_cast<decltype(&utrans_close)>(::dlsym(lib, "utrans_close_" U_ICU_VERSION_SHORT));
        if (found.open == nullptr || found.trans == nullptr || found.close == nullptr) return nullptr;
        return &found;
    }();
    return loaded;
}

std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    for (char32_t cp : codePoints(utf8)) {
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        appendUtf8(out, cp);
    }
    return out;
}

struct Transliterator {
    UTransliterator* handle = nullptr;
    ~Transliterator() {
        if (handle != nullptr) icu()->close(handle);
    }
};

std::unique_ptr<Transliterator> makeTransliterator(const char* id) {
    const Icu* lib = icu();
    if (lib == nullptr) return nullptr;
    const std::u16string name = utf16(id);
    UErrorCode status = U_ZERO_ERROR;
    auto t = std::make_unique<Transliterator>();
    t->handle =
        lib->open(name.data(), static_cast<std::int32_t>(name.size()), UTRANS_FORWARD, nullptr, 0, nullptr, &status);
    if (U_FAILURE(status) || t->handle == nullptr) return nullptr;
    return t;
}

std::string transliterated(const Transliterator* t, std::string_view text) {
    if (t == nullptr) return std::string(text);
    std::u16string buffer = utf16(text);
    const std::size_t given = buffer.size();
    // Room for what one letter may become (several Latin letters each).
    buffer.resize(given * 8 + 16);
    std::int32_t length = static_cast<std::int32_t>(given), limit = length;
    UErrorCode status = U_ZERO_ERROR;
    icu()->trans(t->handle, buffer.data(), &length, static_cast<std::int32_t>(buffer.size()), 0, &limit, &status);
    if (U_FAILURE(status)) return std::string(text);
    buffer.resize(static_cast<std::size_t>(length));
    return utf8(buffer);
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
