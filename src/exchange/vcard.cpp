#include "exchange/vcard.hpp"

#include <cctype>
#include <optional>

#include "exchange/charset.hpp"
#include "exchange/phone_number.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

struct Property {
    std::string name;                                         // upper case, group removed
    std::vector<std::pair<std::string, std::string>> params;  // upper-case names; a bare 2.1 type has an empty name
    std::string value;                                        // raw: still encoded and escaped
};

std::vector<std::string_view> physicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The part before the value: up to the first colon outside double quotes.
std::size_t valueColon(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

bool isQuotedPrintable(std::string_view line) {
    const auto colon = valueColon(line);
    if (colon == std::string_view::npos) return false;
    return upperCase(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

std::optional<Property> parseProperty(std::string_view line) {
    const auto colon = valueColon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    Property p;
    p.value = std::string(line.substr(colon + 1));
    const std::vector<std::string> parts = splitOutsideQuotes(line.substr(0, colon), ';');
    if (parts.empty()) return std::nullopt;
    std::string name = upperCase(trim(parts[0]));
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    p.name = name;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto eq = parts[i].find('=');
        if (eq == std::string::npos) {
            p.params.emplace_back(std::string{}, unquote(trim(parts[i])));
        } else {
            p.params.emplace_back(upperCase(trim(parts[i].substr(0, eq))), unquote(trim(parts[i].substr(eq + 1))));
        }
    }
    return p;
}

std::string param(const Property& p, std::string_view name) {
    for (const auto& [key, value] : p.params)
        if (key == name) return value;
    return {};
}

// The TYPE values of a property, upper case, however they are written:
// TYPE=WORK,FAX; TYPE=work;TYPE=fax; TYPE="work,fax"; 2.1's bare WORK;FAX.
std::vector<std::string> types(const Property& p) {
    std::vector<std::string> result;
    for (const auto& [key, value] : p.params) {
        if (!key.empty() && key != "TYPE") continue;
        for (const auto& t : splitOutsideQuotes(value, ',')) result.push_back(upperCase(trim(t)));
    }
    return result;
}

bool hasType(const std::vector<std::string>& list, std::string_view type) {
    for (const auto& t : list)
        if (t == type) return true;
    return false;
}

// FAX, and the variants some exporters write (WORK_FAX, X-FAX).
bool isFax(const std::vector<std::string>& list) {
    for (const auto& t : list)
        if (t.find("FAX") != std::string::npos) return true;
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value's text in UTF-8, its transfer encoding and charset undone.
std::string decodedValue(const Property& p) {
    const std::string encoding = upperCase(param(p, "ENCODING"));
    bool qp = encoding == "QUOTED-PRINTABLE";
    for (const auto& [key, value] : p.params)
        if (key.empty() && upperCase(value) == "QUOTED-PRINTABLE") qp = true;
    const std::string bytes = qp ? decodeQuotedPrintable(p.value) : p.value;
    const std::string charset = upperCase(param(p, "CHARSET"));
    if (charset == "ISO-8859-1" || charset == "WINDOWS-1252" || charset == "CP1252" || charset == "LATIN1")
        return windows1252ToUtf8(bytes);
    // Any other charset a phone writes (Shift_JIS, GB2312, KOI8-R,
    // Windows-1251) through iconv; one it does not know as UTF-8 or Latin-1.
    if (!charset.empty() && charset != "UTF-8" && charset != "US-ASCII")
        if (auto text = charsetToUtf8(bytes, charset)) return *text;
    return textAsUtf8(bytes);
}

// Components of a structured value (ORG, N), split at unescaped ';'.
std::vector<std::string> components(std::string_view value) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            parts.back() += value[i];
            parts.back() += value[++i];
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += (next == 'n' || next == 'N') ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

struct FaxCandidate {
    std::string number, extension;
    // The work fax first, then one that says neither, the home fax last;
    // a preferred one before another of its kind.
    int rank = 0;
};

int faxRankOf(const Property& p, const std::vector<std::string>& list) {
    const int kind = hasType(list, "WORK") ? 3 : hasType(list, "HOME") ? 0 : 2;
    const bool preferred = hasType(list, "PREF") || !param(p, "PREF").empty();
    return kind * 2 + (preferred ? 1 : 0);
}

// The digits of a tel: URI's ";ext=" parameter.
std::string telExtension(std::string_view value) {
    const std::string lower = lowerCase(value);
    if (!trim(lower).starts_with("tel:")) return {};
    const auto at = lower.find(";ext=");
    if (at == std::string::npos) return {};
    std::string digits;
    for (std::size_t i = at + 5; i < value.size() && value[i] != ';'; ++i)
        if (value[i] >= '0' && value[i] <= '9') digits += value[i];
    return digits;
}

class CardReader {
public:
    void add(const Property& p) {
        if (p.name == "VERSION") return;
        const auto sortAs = [&] {
            if (const std::string s = param(p, "SORT-AS"); !s.empty()) sortNames_.push_back(tidyName(unescape(s)));
        };
        if (p.name == "ORG") {
            if (org_.empty()) org_ = tidyName(unescape(components(decodedValue(p)).front()));
            sortAs();
        } else if (p.name == "FN") {
            if (fn_.empty()) fn_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "N") {
            if (n_.empty()) {
                const auto parts = components(decodedValue(p));
                const std::string family = parts.size() > 0 ? unescape(parts[0]) : "";
                const std::string given = parts.size() > 1 ? unescape(parts[1]) : "";
                n_ = tidyName(given + " " + family);
            }
            sortAs();
        } else if (p.name == "SORT-STRING") {
            sortNames_.push_back(tidyName(unescape(decodedValue(p))));
        } else if (p.name == "X-PHONETIC-ORG") {
            phoneticOrg_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "X-PHONETIC-FIRST-NAME") {
            phoneticFirst_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "X-PHONETIC-LAST-NAME") {
            phoneticLast_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "TEL") {
            const auto list = types(p);
            if (!isFax(list)) return;
            const std::string value = unescape(decodedValue(p));
            FaxCandidate c{numberFromTelValue(value), telExtension(value), faxRankOf(p, list)};
            if (c.number.empty()) return;
            if (!fax_ || c.rank > fax_->rank) fax_ = c;
        }
    }

    Contact contact(std::string where) const {
        Contact c;
        c.where = std::move(where);
        c.name = !org_.empty() ? org_ : !fn_.empty() ? fn_ : n_;
        for (const auto* other : {&org_, &fn_, &n_})
            if (*other != c.name && !other->empty()) c.otherNames.push_back(*other);
        for (const auto& s : sortNames_)
            if (!s.empty()) c.otherNames.push_back(s);
        c.phoneticName = !org_.empty() && !phoneticOrg_.empty() ? phoneticOrg_
                                                                 : tidyName(phoneticFirst_ + " " + phoneticLast_);
        if (c.phoneticName.empty()) c.phoneticName = phoneticOrg_;
        if (fax_) {
            c.faxNumber = fax_->number;
            c.extension = fax_->extension;
        }
        return c;
    }

private:
    std::string org_, fn_, n_, phoneticOrg_, phoneticFirst_, phoneticLast_;
    std::vector<std::string> sortNames_;
    std::optional<FaxCandidate> fax_;
};

void appendFolded(std::string& out, const std::string& line) {
    // At most 75 octets a line, never inside a UTF-8 sequence.
    std::size_t start = 0, limit = 75;
    while (line.size() - start > limit) {
        std::size_t cut = start + limit;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out += line.substr(start, cut - start);
        out += "\r\n ";
        start = cut;
        limit = 74;
    }
    out += line.substr(start);
    out += "\r\n";
}

std::string escapeText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool looksLikeVCard(std::string_view text) {
    for (const auto line : physicalLines(text)) {
        const std::string t = trim(line);
        if (t.empty()) continue;
        return upperCase(t) == "BEGIN:VCARD";
    }
    return false;
}

namespace {

// Cards inside cards deeper than this are read as part of the card
// around them: a hostile file cannot make one reader per line.
constexpr std::size_t kDeepestCard = 8;

struct OpenCard {
    CardReader reader;
    std::string where;
};

void readCards(std::string_view text, ContactFile& file, int& cards, std::size_t nesting, const std::string& around) {
    // Logical lines: folded lines joined, and quoted-printable soft breaks
    // (a line ending in '=') joined with the line after.
    std::vector<std::string> logical;
    bool version21 = false;
    for (const auto line : physicalLines(text)) {
        if (!logical.empty() && !logical.back().empty()) {
            std::string& last = logical.back();
            if (last.back() == '=' && isQuotedPrintable(last)) {
                last.pop_back();
                last += line;
                continue;
            }
            if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                // 2.1 folds before a blank and keeps it; 3.0 and 4.0 drop one.
                last += version21 ? line : line.substr(1);
                continue;
            }
        }
        logical.emplace_back(line);
        if (const std::string t = upperCase(trim(line)); t.starts_with("VERSION:")) version21 = t == "VERSION:2.1";
    }

    // A card inside a card (an AGENT's, or one simply nested) is a contact
    // of its own: it may hold the fax number.
    std::vector<OpenCard> open;
    std::size_t depth = 0;
    const auto begin = [&] {
        if (depth++ >= kDeepestCard) return;
        const std::string number = "card " + std::to_string(++cards);
        const std::string& outer = open.empty() ? around : open.back().where;
        open.push_back({CardReader{}, outer.empty() ? number : number + " (inside " + outer + ")"});
    };
    for (const auto& line : logical) {
        const auto p = parseProperty(line);
        if (!p) continue;
        const std::string value = upperCase(trim(p->value));
        if ((p->name == "BEGIN" || p->name == "AGENT") && value == "BEGIN:VCARD") {
            begin();  // 2.1's AGENT:BEGIN:VCARD, the agent's lines following
            continue;
        }
        if (p->name == "BEGIN" && value == "VCARD") {
            begin();
            continue;
        }
        if (p->name == "END" && value == "VCARD" && depth > 0) {
            if (depth-- <= kDeepestCard) {
                file.contacts.push_back(open.back().reader.contact(open.back().where));
                open.pop_back();
            }
            continue;
        }
        if (open.empty()) continue;
        // 3.0's agent: a whole card, escaped, as the property's value.
        if (p->name == "AGENT" && value.starts_with("BEGIN:VCARD")) {
            if (nesting < kDeepestCard) readCards(unescape(p->value), file, cards, nesting + 1, open.back().where);
            continue;
        }
        if (depth <= kDeepestCard) open.back().reader.add(*p);
    }
    // Cards without END:VCARD (a file cut short), the innermost first.
    while (!open.empty()) {
        Contact cut = open.back().reader.contact(open.back().where);
        cut.problem = "the card has no END:VCARD line (the file may be cut short)";
        file.contacts.push_back(cut);
        open.pop_back();
    }
}

}  // namespace

ContactFile readVCards(std::string_view text) {
    ContactFile file;
    int cards = 0;
    readCards(text, file, cards, 0, {});
    if (cards == 0) file.error = "no vCard in the file";
    return file;
}

std::string writeVCards(const std::vector<FaxEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        const std::string name = exportedField(e.companyName);
        const std::string area = exportedField(e.areaCode);
        const std::string phone = exportedField(e.faxPhone);
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        // 3.0 requires N; an organisation's card leaves it empty.
        appendFolded(out, "N:;;;;");
        appendFolded(out, "FN:" + escapeText(name));
        if (!name.empty()) appendFolded(out, "ORG:" + escapeText(name));
        appendFolded(out, "TEL;TYPE=WORK,FAX:" + escapeText(area.empty() ? phone : area + " " + phone));
        out += "END:VCARD\r\n";
    }
    return out;
}

}  // namespace vestral::exchange
