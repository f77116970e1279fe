/*
 * Brings text of several encodings to UTF-8, and converts between UTF-8 and code page 437 bytes.
 * Incoming bytes become UTF-8 in withoutByteOrderMark, charsetToUtf8 or textAsUtf8; utf8ToCp437
 * then takes UTF-8 to the code page and cp437ToUtf8 goes back. textAsUtf8 chooses between UTF-8
 * and Windows-1252 only, so UTF-16 has to pass through withoutByteOrderMark before it. Undecodable
 * input turns into U+FFFD and conversion goes on, while a character the code page lacks falls back
 * to ASCII through plainFor. The functions share constant tables and keep no state between calls.
 */
#include "exchange/charset.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "common/cp437.hpp"

namespace vestral::exchange {

namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

// Expects the byte-order mark to be gone already. An odd last byte has no partner and is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        // A high surrogate needs a whole unit after it, hence i + 3; at the very end of the text
        // it falls to the branch below and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. The extra step of i passes over the low half, which would otherwise be
                // read again as a stray one.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // Only the high half is replaced; i stays, so the unit after it is decoded in its
                // own right.
                cp = kReplacement;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Windows-1252's printable characters in 0x80 to 0x9F; 0 where it has none.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The plain letters of U+00C0 to U+00FF and of U+0100 to U+017F; '#' marks
// the few written with two letters (kTwoLetters).
constexpr std::string_view kLatin1Plain = "AAAAAA#CEEEEIIIIDNOOOOOxOUUUUY##aaaaaa#ceeeeiiiidnooooo/ouuuuy#y";
constexpr std::string_view kLatinExtendedAPlain =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi##JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo##RrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";
// plainFor indexes both strings by code point without a bounds check of its own, so a letter lost
// in an edit must stop the build.
static_assert(kLatin1Plain.size() == 64 && kLatinExtendedAPlain.size() == 128);

struct TwoLetters {
    char32_t cp;
    const char* plain;
};
// Each '#' in the two strings above needs its entry here, or plainFor would return the '#' itself.
constexpr std::array<TwoLetters, 9> kTwoLetters = {{{0xC6, "AE"},
                                                    {0xDE, "Th"},
                                                    {0xDF, "ss"},
                                                    {0xE6, "ae"},
                                                    {0xFE, "th"},
                                                    {0x132, "IJ"},
                                                    {0x133, "ij"},
                                                    {0x152, "OE"},
                                                    {0x153, "oe"}}};

// How U+00C0 to U+00FF are made of a letter and a combining mark, so that
// decomposed text (as some desktops save it) finds the code page's letters.
struct Decomposed {
    char base;
    char32_t mark;
};
constexpr char32_t kGrave = 0x300, kAcute = 0x301, kCircumflex = 0x302, kTilde = 0x303, kDiaeresis = 0x308,
                   kRing = 0x30A, kCedilla = 0x327;
// The position is the code point less 0xC0, so the order matters and gaps must stay. {0, 0} holds
// the place of characters that are not a letter with one of these marks, such as U+00C6 at index
// 6.
constexpr std::array<Decomposed, 32> kUpperDecomposed = {{
    {'A', kGrave},
    {'A', kAcute},
    {'A', kCircumflex},
    {'A', kTilde},
    {'A', kDiaeresis},
    {'A', kRing},
    {0, 0},
    {'C', kCedilla},
    {'E', kGrave},
    {'E', kAcute},
    {'E', kCircumflex},
    {'E', kDiaeresis},
    {'I', kGrave},
    {'I', kAcute},
    {'I', kCircumflex},
    {'I', kDiaeresis},
    {0, 0},
    {'N', kTilde},
    {'O', kGrave},
    {'O', kAcute},
    {'O', kCircumflex},
    {'O', kTilde},
    {'O', kDiaeresis},
    {0, 0},
    {0, 0},
    {'U', kGrave},
    {'U', kAcute},
    {'U', kCircumflex},
    {'U', kDiaeresis},
    {'Y', kAcute},
    {0, 0},
    {0, 0},
}};

// Returns 0 when the pair has no single character in U+00C0 to U+00FF. Lower case is looked up as
// upper case and moved by 0x20: 'e' with kAcute matches 'E' at index 9, giving 0xC0 + 9 + 0x20 =
// U+00E9.
char32_t compose(char32_t base, char32_t mark) {
    // U+00FF breaks the 0x20 pattern: the place 0x20 below it is U+00DF, which is no Y, so the
    // table cannot hold it.
    if (base == 'y' && mark == kDiaeresis) return 0xFF;
    const bool lower = base >= 'a' && base <= 'z';
    const char32_t upper = lower ? base - 0x20 : base;
    for (std::size_t i = 0; i < kUpperDecomposed.size(); ++i) {
        if (kUpperDecomposed[i].base != 0 && static_cast<char32_t>(kUpperDecomposed[i].base) == upper &&
            kUpperDecomposed[i].mark == mark)
            return static_cast<char32_t>(0xC0 + i + (lower ? 0x20 : 0));
    }
    return 0;
}

bool isCombiningMark(char32_t cp) {
    return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

bool isInvisible(char32_t cp) {
    return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
           (cp >= 0xFE00 && cp <= 0xFE0F);
}

}  // namespace

// The nearest ASCII for a character the code page lacks.
std::string plainFor(char32_t cp) {
    // Has to come before the two strings, which have just a '#' for these characters.
    for (const auto& two : kTwoLetters)
        if (two.cp == cp) return two.plain;
    if (cp >= 0xC0 && cp <= 0xFF) return std::string(1, kLatin1Plain[cp - 0xC0]);
    if (cp >= 0x100 && cp <= 0x17F) return std::string(1, kLatinExtendedAPlain[cp - 0x100]);
    switch (cp) {
    case 0x218:
        return "S";  // Romanian comma-below letters
    case 0x219:
        return "s";
    case 0x21A:
        return "T";
    case 0x21B:
        return "t";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0xB4:
        return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
        return "\"";
    case 0x2039:
        return "<";
    case 0x203A:
        return ">";
    case 0x2026:
        return "...";
    case 0x2212:
        return "-";
    case 0x2122:
        return "TM";
    case 0xA9:
        return "(C)";
    case 0xAE:
        return "(R)";
    default:
        break;
    }
    if (cp >= 0x2010 && cp <= 0x2015) return "-";
    if ((cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000) return " ";
    // U+FF21 less 0xFEE0 is 0x41, 'A'.
    if (cp >= 0xFF01 && cp <= 0xFF5E) return std::string(1, static_cast<char>(cp - 0xFEE0));  // full-width ASCII
    // Plain ASCII ends here too, so callers look a character up in the code page first.
    return "?";
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    // The loop has no step of its own because nextCodePoint moves pos on.
    for (std::size_t pos = 0; pos < utf8.size();) out.push_back(nextCodePoint(utf8, pos));
    return out;
}

bool isMark(char32_t cp) { return isCombiningMark(cp); }

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(text, pos);
        // A replacement character written out in the text is fine; one that
        // stands for a bad sequence took a single byte that is not its own.
        if (cp == kReplacement && pos - at == 1) return false;
    }
    return true;
}

std::string withoutByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    // Marks are tested before the guess by zero bytes: they also settle short or non-Latin text,
    // and the guess would leave the mark in the text as U+FEFF.
    if (bytes.starts_with("\xFF\xFE")) return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return utf16ToUtf8(bytes.substr(2), true);
    if (const auto order = utf16Order(bytes)) return utf16ToUtf8(bytes, *order == Utf16Order::bigEndian);
    return std::string(bytes);
}

std::optional<Utf16Order> utf16Order(std::string_view bytes) {
    // Text in UTF-16 has a zero in nearly every unit's high byte (Latin
    // letters, digits, punctuation, line ends); other text has no zero
    // bytes at all, and a binary file has them at both places.
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
    std::size_t zeroEven = 0, zeroOdd = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 == 0 ? zeroEven : zeroOdd);
    const std::size_t units = bytes.size() / 2;
    const auto clear = [&](std::size_t mostly, std::size_t rarely) {
        // At least a quarter of the units must have a zero at the one place, with at most a
        // sixteenth as many at the other. Of 100 units, 25 zeros at odd offsets suffice, and then
        // a single one at even offsets is tolerated but not two.
        return mostly * 4 >= units && rarely * 16 <= mostly && mostly > rarely;
    };
    if (clear(zeroOdd, zeroEven)) return Utf16Order::littleEndian;
    if (clear(zeroEven, zeroOdd)) return Utf16Order::bigEndian;
    return std::nullopt;
}

std::optional<std::string> charsetToUtf8(std::string_view bytes, const std::string& charset) {
    const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // iconv wants a pointer to non-const bytes, hence the copy.
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (true) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = ::iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &to, &toLeft);
        // Kept before the result is looked at, since a call that stops with an error may have
        // converted characters up to that point.
        out.append(buffer, sizeof buffer - toLeft);
        if (done != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // The buffer is full, which is no fault of the input: in and inLeft already stand at the
        // rest, and the next round starts with an empty buffer.
        if (errno == E2BIG) continue;
        // A byte the charset does not have, or a sequence cut short: one
        // replacement character, and on with the next byte.
        appendUtf8(out, kReplacement);
        // Passing over one byte for each error also makes sure the loop ends.
        ++in;
        --inLeft;
        if (inLeft == 0) break;
    }
    // The shift state of a stateful charset (ISO-2022-JP) back to its start.
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, sizeof buffer - toLeft);
    ::iconv_close(cd);
    return out;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0x80 and above would be negative and miss the range test below.
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        if (b >= 0x80 && b <= 0x9F) {
            // 0x93 takes index 0x13, U+201C; 0x81 has a 0 there and becomes U+FFFD. Bytes outside
            // this range equal their code points.
            cp = kWindows1252High[b - 0x80];
            if (cp == 0) cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string textAsUtf8(std::string_view bytes) {
    // Decided for the text as a whole: one bad sequence has all of it read as Windows-1252, and a
    // valid two-byte character elsewhere in it then comes out as two characters.
    return isValidUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

std::string utf8ToCp437(std::string_view utf8) {
    std::string out;
    // The last plain letter written and where it starts, for a combining
    // mark that follows it.
    char32_t lastLetter = 0;
    std::size_t lastLetterAt = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, pos);
        if (isCombiningMark(cp)) {
            const char32_t composed = lastLetter != 0 ? compose(lastLetter, cp) : 0;
            if (composed != 0) {
                // Takes back the letter already written. For 'e' and U+0301 the "e" goes and the
                // byte for U+00E9 takes its place; where the code page lacks the composed letter,
                // plainFor gives the plain one again.
                out.resize(lastLetterAt);
                const auto code = cp437FromUnicode(composed);
                out += code ? std::string(1, static_cast<char>(*code)) : plainFor(composed);
            }
            // A second mark on the same letter finds no base and is dropped, as is a mark that
            // composes with nothing.
            lastLetter = 0;
            continue;
        }
        // Leaves lastLetter alone, so a mark still reaches its letter across a zero-width
        // character.
        if (isInvisible(cp)) continue;
        lastLetter = 0;
        // Caught before the code page lookup. Each control character gives its own blank, so CR LF
        // becomes two.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
            out += ' ';
            continue;
        }
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) {
            lastLetter = cp;
            // The offset before the letter is appended, so that resizing to it removes exactly
            // that letter.
            lastLetterAt = out.size();
        }
        const auto code = cp437FromUnicode(cp);
        out += code ? std::string(1, static_cast<char>(*code)) : plainFor(cp);
    }
    return out;
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (const char c : cp437) appendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace vestral::exchange
