/*
 * Trims, splits and checks short texts byte by byte, and turns stored fields into UTF-8; the
 * functions share no state. trim and tidyName take only the four ASCII characters of isSpace as
 * blanks, so no byte of a longer UTF-8 character is mistaken for one.
 */
#include "exchange/text_tools.hpp"

#include <cctype>

#include "exchange/charset.hpp"

namespace vestral::exchange {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string upperCase(std::string_view text) {
    std::string out(text);
    // The cast matters: std::toupper is undefined for negative values other than EOF, which bytes
    // above 127 can have where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string_view boundedText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Steps back from the limit to the start of a character: with limit 4, "abcé" has its é in
    // bytes 3 and 4, so the cut moves to 3 and "abc" is left.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::vector<std::string> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (const char c : text) {
        // The quotes stay in the parts, and an empty text gives one empty part.
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::string tidyName(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (isSpace(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string exportedField(std::string_view field) {
    std::string text = cp437ToUtf8(field);  // a zero byte shows as a blank
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool isBlankField(std::string_view field) {
    // The length 2 is given because a plain literal would end at its zero byte.
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

int recordNumber(std::string_view text, int largest) {
    const std::string digits = trim(text);
    // Four digits at most, so n cannot overflow: "0012" can give 12, "00012" gives 0.
    if (digits.empty() || digits.size() > 4) return 0;
    int n = 0;
    for (const char d : digits) {
        if (d < '0' || d > '9') return 0;
        n = n * 10 + (d - '0');
    }
    return n >= 1 && n <= largest ? n : 0;
}

}  // namespace vestral::exchange
