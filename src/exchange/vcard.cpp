#include "exchange/vcard.hpp"

#include <cctype>
#include <optional>

#include "exchange/charset.hpp"
#include "exchange/phone_number.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

// A property keeps this many parameters; the TYPE values of all of them
// are still looked at (a line with millions of parameters must not cost a
// string each).
constexpr std::size_t kMostParameters = 64;

// What the TYPE values of a property (TYPE=WORK,FAX; TYPE=work;TYPE=fax;
// TYPE="work,fax"; 2.1's bare WORK;FAX) say, upper case.
struct Types {
    bool fax = false;  // FAX, and the variants some exporters write (WORK_FAX, X-FAX)
    bool pref = false;
    bool work = false;
    bool home = false;
};

struct Property {
    std::string name;                                         // upper case, group removed
    std::vector<std::pair<std::string, std::string>> params;  // upper-case names; a bare 2.1 type has an empty name
    std::string value;                                        // raw: still encoded and escaped
    Types types;
};

// Calls `take` with each part of `text` between separators outside double
// quotes.
template <typename Take>
void forEachPart(std::string_view text, char separator, Take take) {
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] != separator || quoted) continue;
        take(text.substr(start, i - start));
        start = i + 1;
    }
    take(text.substr(start));
}

void noteTypes(std::string_view value, Types& types) {
    forEachPart(value, ',', [&](std::string_view t) {
        const std::string type = upperCase(trim(t));
        types.fax = types.fax || type.find("FAX") != std::string::npos;
        types.pref = types.pref || type == "PREF";
        types.work = types.work || type == "WORK";
        types.home = types.home || type == "HOME";
    });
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

// A logical line as it is put together, with where its value begins found
// once: looking again from the start at every joined line would cost the
// square of a long line's length.
class LogicalLine {
public:
    std::string text;
    void start(std::string_view line) {
        text.assign(line);
        scanned_ = 0;
        quoted_ = false;
        colon_ = std::string::npos;
    }
    bool isQuotedPrintable() {
        for (; colon_ == std::string::npos && scanned_ < text.size(); ++scanned_) {
            if (text[scanned_] == '"') quoted_ = !quoted_;
            if (text[scanned_] == ':' && !quoted_) colon_ = scanned_;
        }
        if (colon_ == std::string::npos) return false;
        if (!qpKnownAt_ || *qpKnownAt_ != colon_) {
            qp_ = upperCase(std::string_view(text).substr(0, colon_)).find("QUOTED-PRINTABLE") != std::string::npos;
            qpKnownAt_ = colon_;
        }
        return qp_;
    }

private:
    std::size_t scanned_ = 0;
    bool quoted_ = false;
    std::size_t colon_ = std::string::npos;
    std::optional<std::size_t> qpKnownAt_;
    bool qp_ = false;
};

// The line's value is moved into the property, not copied: a line may be
// as long as the file.
std::optional<Property> parseProperty(std::string&& line) {
    const auto colon = valueColon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    Property p;
    bool first = true;
    forEachPart(std::string_view(line).substr(0, colon), ';', [&](std::string_view part) {
        if (first) {
            first = false;
            std::string name = upperCase(trim(part));
            if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
            p.name = name;
            return;
        }
        const auto eq = part.find('=');
        std::string key = eq == std::string_view::npos ? std::string{} : upperCase(trim(part.substr(0, eq)));
        const std::string_view value = eq == std::string_view::npos ? part : part.substr(eq + 1);
        if (key.empty() || key == "TYPE") noteTypes(unquote(trim(value)), p.types);
        if (p.params.size() < kMostParameters) p.params.emplace_back(std::move(key), unquote(trim(value)));
    });
    line.erase(0, colon + 1);
    // Only an agent's value is a whole card of its own; any other is a
    // name, a number or what the reader passes over.
    if (p.name != "AGENT" && line.size() > kLongestValue) {
        line.resize(boundedText(line).size());
        line.shrink_to_fit();
    }
    p.value = std::move(line);
    return p;
}

bool hasParam(const Property& p, std::string_view name) {
    for (const auto& [key, value] : p.params)
        if (key == name || (key.empty() && upperCase(value) == name)) return true;
    return false;
}

std::string param(const Property& p, std::string_view name) {
    for (const auto& [key, value] : p.params)
        if (key == name) return value;
    return {};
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

// Component `index` of a structured value (ORG, N), split at unescaped
// ';'; empty when there are fewer.
std::string component(std::string_view value, std::size_t index) {
    std::string part;
    std::size_t at = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            if (at == index) {
                part += value[i];
                part += value[i + 1];
            }
            ++i;
        } else if (value[i] == ';') {
            if (at++ == index) return part;
        } else if (at == index) {
            part += value[i];
        }
    }
    return part;
}

// Only the escapes vCard has; a backslash before anything else is a
// backslash (writers that never escape one, abook's among them).
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (value[i] == '\\' && std::string_view("\\,;:nN").find(next) != std::string_view::npos && next != '\0') {
            ++i;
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

int faxRankOf(const Property& p) {
    const int kind = p.types.work ? 3 : p.types.home ? 0 : 2;
    const bool preferred = p.types.pref || !param(p, "PREF").empty();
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

bool familyFirst(std::string_view name) {
    for (const char32_t cp : codePoints(name))
        if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF))
            return true;
    return false;
}

class CardReader {
public:
    void add(const Property& p) {
        if (p.name == "VERSION") return;
        if (p.name == "UID") {
            if (uid_.empty()) uid_ = trim(unescape(decodedValue(p)));
            return;
        }
        const auto sortAs = [&] {
            if (const std::string s = param(p, "SORT-AS"); !s.empty()) sortNames_.push_back(tidyName(unescape(s)));
        };
        if (p.name == "ORG") {
            if (org_.empty()) org_ = tidyName(unescape(component(decodedValue(p), 0)));
            sortAs();
        } else if (p.name == "FN") {
            if (fn_.empty()) fn_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "N") {
            if (n_.empty()) {
                const std::string value = decodedValue(p);
                n_ = tidyName(unescape(component(value, 1)) + " " + unescape(component(value, 0)));
            }
            sortAs();
        } else if (p.name == "SORT-STRING") {
            sortNames_.push_back(tidyName(unescape(decodedValue(p))));
        } else if (p.name == "SOUND" && hasParam(p, "X-IRMC-N")) {
            // A Japanese phone's reading of N (family;given), in kana: the
            // name as it is said, family name first as it is written.
            const std::string value = decodedValue(p);
            reading_ = tidyName(unescape(component(value, 0)) + " " + unescape(component(value, 1)));
        } else if (p.name == "X-PHONETIC-ORG") {
            phoneticOrg_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "X-PHONETIC-FIRST-NAME") {
            phoneticFirst_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "X-PHONETIC-LAST-NAME") {
            phoneticLast_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "TEL") {
            if (!p.types.fax) return;
            const std::string value = unescape(decodedValue(p));
            FaxCandidate c{numberFromTelValue(value), telExtension(value), faxRankOf(p)};
            if (c.number.empty()) return;
            if (!fax_ || c.rank > fax_->rank) fax_ = c;
        }
    }

    Contact contact(std::string where) const {
        Contact c;
        c.where = std::move(where);
        c.uid = uid_;
        c.name = !org_.empty() ? org_ : !fn_.empty() ? fn_ : n_;
        for (const auto* other : {&org_, &fn_, &n_})
            if (*other != c.name && !other->empty()) c.otherNames.push_back(*other);
        for (const auto& s : sortNames_)
            if (!s.empty()) c.otherNames.push_back(s);
        // A Chinese, Japanese or Korean name is said family name first, as
        // it is written.
        const std::string person =
            familyFirst(c.name) ? phoneticLast_ + " " + phoneticFirst_ : phoneticFirst_ + " " + phoneticLast_;
        c.phoneticName = !org_.empty() && !phoneticOrg_.empty() ? phoneticOrg_ : tidyName(person);
        if (c.phoneticName.empty()) c.phoneticName = phoneticOrg_;
        // Readings in kana before any transliteration of the kanji, which
        // ICU reads as Mandarin; a SORT-STRING the code page shows is used
        // as another name before that.
        if (c.phoneticName.empty()) c.phoneticName = reading_;
        for (const auto& sortName : sortNames_)
            if (c.phoneticName.empty() && !sortName.empty()) c.phoneticName = sortName;
        if (fax_) {
            c.faxNumber = fax_->number;
            c.extension = fax_->extension;
        }
        return c;
    }

private:
    std::string uid_, org_, fn_, n_, reading_, phoneticOrg_, phoneticFirst_, phoneticLast_;
    std::vector<std::string> sortNames_;
    std::optional<FaxCandidate> fax_;
};

void appendFolded(std::string& out, const std::string& line) {
    // At most 75 octets a line, never inside a UTF-8 sequence.
    std::size_t start = 0, limit = 75;
    while (line.size() - start > limit) {
        std::size_t cut = start + limit;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        // Bytes that are no UTF-8 at all are cut where the limit falls.
        if (cut == start) cut = start + limit;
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
    bool card = false, versionFirst = false;
    forEachLine(text, [&](std::string_view line) {
        const std::string t = upperCase(trim(boundedText(line, 64)));
        if (t.empty()) return true;
        card = t == "BEGIN:VCARD";
        // Evolution writes files whose first card has no BEGIN line: its
        // VERSION comes first (LDIF's "version: 1" is no vCard version).
        versionFirst = t == "VERSION:2.1" || t == "VERSION:3.0" || t == "VERSION:4.0";
        return false;
    });
    if (card || !versionFirst) return card;
    bool ends = false;
    forEachLine(text, [&](std::string_view line) {
        ends = line.size() < 32 && upperCase(trim(line)) == "END:VCARD";
        return !ends;
    });
    return ends;
}

namespace {

// Cards inside cards deeper than this are read as part of the card
// around them: a hostile file cannot make one reader per line.
constexpr std::size_t kDeepestCard = 8;
// A 3.0 agent's card is its property's value, read again as a text of its
// own: the cards inside one card are read as contacts while they hold no
// more than this together, so that nesting cannot make the file's size
// several times over.
constexpr std::size_t kMostInside = 16u << 20;

struct OpenCard {
    CardReader reader;
    std::string where;
};

// The value without the blanks around it, upper case; only its first
// characters when it is long (it is compared with short words only).
std::string markerValue(std::string_view value) {
    const std::size_t from = value.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) return {};
    value.remove_prefix(from);
    if (value.size() > 64) return upperCase(value.substr(0, 64));
    return upperCase(trim(value));
}

// Each card of `text` (and of the cards inside its cards) to `sink` as it
// ends; `cards` counts them all, `inside` the bytes of the agents' cards
// being read.
void readCards(std::string_view text, const ContactSink& sink, int& cards, std::size_t nesting,
               const std::string& around, std::size_t& inside) {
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
    const auto take = [&](std::string& line) {
        auto p = parseProperty(std::move(line));
        if (!p) return;
        const bool marker = p->name == "BEGIN" || p->name == "END" || p->name == "AGENT";
        const std::string value = marker ? markerValue(p->value) : std::string{};
        if ((p->name == "BEGIN" || p->name == "AGENT") && value == "BEGIN:VCARD") {
            begin();  // 2.1's AGENT:BEGIN:VCARD, the agent's lines following
            return;
        }
        if (p->name == "BEGIN" && value == "VCARD") {
            begin();
            return;
        }
        if (p->name == "END" && value == "VCARD" && depth > 0) {
            if (depth-- <= kDeepestCard) {
                sink(open.back().reader.contact(open.back().where));
                open.pop_back();
            }
            return;
        }
        // The first card of a file that lacks its BEGIN line, VERSION first.
        if (open.empty() && nesting == 0 && cards == 0 && p->name == "VERSION") begin();
        if (open.empty()) return;
        // 3.0's agent: a whole card, escaped, as the property's value.
        if (p->name == "AGENT" && value.starts_with("BEGIN:VCARD")) {
            if (nesting < kDeepestCard && inside + p->value.size() <= kMostInside) {
                const std::string agent = unescape(p->value);
                p->value.clear();
                p->value.shrink_to_fit();
                inside += agent.size();
                readCards(agent, sink, cards, nesting + 1, open.back().where, inside);
                inside -= agent.size();
            }
            return;
        }
        if (depth <= kDeepestCard) open.back().reader.add(*p);
    };
    // Logical lines, one at a time: folded lines joined, and quoted-printable
    // soft breaks (a line ending in '=') joined with the line after.
    LogicalLine logical;
    bool started = false, version21 = false;
    forEachLine(text, [&](std::string_view line) {
        if (started && !logical.text.empty()) {
            std::string& last = logical.text;
            if (last.back() == '=' && logical.isQuotedPrintable()) {
                last.pop_back();
                last += line;
                return true;
            }
            if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                // 2.1 folds before a blank and keeps it; 3.0 and 4.0 drop one.
                last += version21 ? line : line.substr(1);
                return true;
            }
        }
        if (started) take(logical.text);
        logical.start(line);
        started = true;
        // Only the start of a line is looked at: a copy of a long one would
        // cost its size twice over.
        const bool shortLine = line.size() <= 32;
        if (const std::string t = upperCase(trim(shortLine ? line : line.substr(0, 32))); t.starts_with("VERSION:"))
            version21 = shortLine && t == "VERSION:2.1";
        return true;
    });
    if (started) take(logical.text);
    // Cards without END:VCARD (a file cut short), the innermost first.
    while (!open.empty()) {
        Contact cut = open.back().reader.contact(open.back().where);
        cut.problem = "the card has no END:VCARD line (the file may be cut short)";
        sink(std::move(cut));
        open.pop_back();
    }
}

}  // namespace

ContactFile readVCards(std::string_view text) {
    ContactFile file;
    file.error = readVCards(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

std::string readVCards(std::string_view text, const ContactSink& sink) {
    int cards = 0;
    std::size_t inside = 0;
    readCards(text, sink, cards, 0, {}, inside);
    return cards == 0 ? "no vCard in the file" : "";
}

ExportedNumber exportedNumber(const FaxEntry& entry) {
    ExportedNumber n{exportedField(entry.areaCode), exportedField(entry.faxPhone), {}};
    // The extension the import stored after a pause: digits after the last comma.
    if (const auto comma = n.phone.rfind(',');
        comma != std::string::npos && comma > 0 && comma + 1 < n.phone.size() &&
        n.phone.find_first_not_of("0123456789", comma + 1) == std::string::npos) {
        n.extension = n.phone.substr(comma + 1);
        n.phone = trim(n.phone.substr(0, comma));
    }
    return n;
}

std::string numberText(const ExportedNumber& number) {
    std::string text = number.areaCode.empty() ? number.phone : number.areaCode + " " + number.phone;
    if (!number.extension.empty()) text += " x" + number.extension;
    return text;
}

namespace {

// A tel: URI for a North American number (3-digit area code and 7
// digits); none for any other, which a URI would write without its blanks
// (the way back would store "+44-20-7946-0958"): 4.0's text value keeps it
// as written.
std::optional<std::string> telUri(const ExportedNumber& number) {
    const auto digitsOnly = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digitsOnly(number.areaCode) || number.areaCode.size() != 3 || !digitsOnly(number.phone) ||
        number.phone.size() != 7)
        return std::nullopt;
    return "tel:+1-" + number.areaCode + "-" + number.phone.substr(0, 3) + "-" + number.phone.substr(3) +
           (number.extension.empty() ? "" : ";ext=" + number.extension);
}

}  // namespace

std::string writeVCard(const FaxEntry& e, std::string_view uid, VCardVersion version) {
    const std::string name = exportedField(e.companyName);
    const ExportedNumber number = exportedNumber(e);
    const bool four = version == VCardVersion::v4;
    std::string out = four ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    appendFolded(out, "UID:" + std::string(uid));
    // 3.0 requires N; an organisation's card leaves it empty.
    if (!four) appendFolded(out, "N:;;;;");
    appendFolded(out, "FN:" + escapeText(name));
    if (!name.empty()) appendFolded(out, "ORG:" + escapeText(name));
    if (const auto uri = telUri(number); four && uri)
        appendFolded(out, "TEL;VALUE=uri;TYPE=fax:" + *uri);
    else
        appendFolded(out, std::string(four ? "TEL;VALUE=text;TYPE=fax:" : "TEL;TYPE=FAX:") + numberText(number));
    out += "END:VCARD\r\n";
    return out;
}

std::string updatedCard(std::string_view card, const FaxEntry& entry, bool setName) {
    // Logical lines, folds joined.
    std::vector<std::string> lines;
    forEachLine(card, [&](std::string_view line) {
        if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t'))
            lines.back() += line.substr(1);
        else
            lines.emplace_back(line);
        return true;
    });
    std::optional<std::size_t> fax, org, fn, end;
    int bestRank = -1, depth = 0;
    bool four = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto p = parseProperty(std::string(lines[i]));
        if (!p) continue;
        const std::string value = upperCase(trim(p->value));
        if (p->name == "BEGIN" && value == "VCARD") ++depth;
        if (p->name == "END" && value == "VCARD" && --depth == 0 && !end) end = i;
        if (depth != 1) continue;
        if (p->name == "VERSION") four = trim(p->value) == "4.0";
        if (p->name == "ORG" && !org) org = i;
        if (p->name == "FN" && !fn) fn = i;
        if (p->name == "TEL" && p->types.fax && faxRankOf(*p) > bestRank) {
            bestRank = faxRankOf(*p);
            fax = i;
        }
    }
    const ExportedNumber number = exportedNumber(entry);
    const std::string name = exportedField(entry.companyName);
    const auto before = [&](std::size_t i) { return lines[i].substr(0, valueColon(lines[i])); };
    const auto valueOf = [&](std::size_t i) { return lines[i].substr(valueColon(lines[i]) + 1); };
    const auto sameText = [&](std::size_t orgLine, std::size_t fnLine) {
        return trim(component(valueOf(orgLine), 0)) == trim(valueOf(fnLine));
    };
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (end && i == *end && !fax && !number.phone.empty()) {
            const auto uri = telUri(number);
            appendFolded(
                out, four ? (uri ? "TEL;VALUE=uri;TYPE=fax:" + *uri : "TEL;VALUE=text;TYPE=fax:" + numberText(number))
                          : "TEL;TYPE=FAX:" + numberText(number));
        }
        if (fax && i == *fax) {
            if (number.phone.empty()) continue;
            const std::string old = lines[i].substr(valueColon(lines[i]) + 1);
            const auto uri = telUri(number);
            std::string value = numberText(number);
            if (lowerCase(trim(old)).starts_with("tel:")) {
                if (uri) {
                    value = *uri;
                } else {
                    std::string dashed = number.areaCode.empty() ? number.phone : number.areaCode + "-" + number.phone;
                    for (char& c : dashed)
                        if (c == ' ') c = '-';
                    value = "tel:" + dashed + (number.extension.empty() ? "" : ";ext=" + number.extension);
                }
            }
            appendFolded(out, before(i) + ":" + value);
            continue;
        }
        if (setName && org && i == *org) {
            // The organisation's name only; its units stay.
            const std::string old = lines[i].substr(valueColon(lines[i]) + 1);
            std::size_t unit = std::string::npos;
            for (std::size_t k = 0; k < old.size(); ++k) {
                if (old[k] == '\\') {
                    ++k;
                } else if (old[k] == ';') {
                    unit = k;
                    break;
                }
            }
            appendFolded(out, before(i) + ":" + escapeText(name) + (unit == std::string::npos ? "" : old.substr(unit)));
            continue;
        }
        // FN follows when it only repeated the organisation's name.
        if (setName && fn && i == *fn && (!org || sameText(*org, *fn))) {
            appendFolded(out, before(i) + ":" + escapeText(name));
            continue;
        }
        appendFolded(out, lines[i]);
    }
    return out;
}

std::string writeVCards(const std::vector<FaxEntry>& entries, const std::vector<std::string>& uids,
                        VCardVersion version) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) out += writeVCard(entries[i], uids.at(i), version);
    return out;
}

}  // namespace vestral::exchange
