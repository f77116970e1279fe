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
};

struct Property {
    std::string name;                                         // upper case, group removed
    std::vector<std::pair<std::string, std::string>> params;  // upper-case names; a bare 2.1 type has an empty name
    std::string value;                                        // raw: still encoded and escaped
    Types types;
};

// Calls `take` with each line of the text, without its line end (CR LF, LF
// or CR).
template <typename Take>
void forEachLine(std::string_view text, Take take) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (!take(text.substr(start, i - start))) return;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) take(text.substr(start));
}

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

std::optional<Property> parseProperty(std::string_view line) {
    const auto colon = valueColon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    Property p;
    bool first = true;
    forEachPart(line.substr(0, colon), ';', [&](std::string_view part) {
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
    p.value = std::string(line.substr(colon + 1));
    return p;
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
    std::string number;
    int rank = 0;  // preferred 2, work 1
};

class CardReader {
public:
    void add(const Property& p) {
        if (p.name == "VERSION") return;
        if (p.name == "ORG") {
            if (org_.empty()) org_ = tidyName(unescape(component(decodedValue(p), 0)));
        } else if (p.name == "FN") {
            if (fn_.empty()) fn_ = tidyName(unescape(decodedValue(p)));
        } else if (p.name == "N") {
            if (n_.empty()) {
                const std::string value = decodedValue(p);
                n_ = tidyName(unescape(component(value, 1)) + " " + unescape(component(value, 0)));
            }
        } else if (p.name == "TEL") {
            if (!p.types.fax) return;
            FaxCandidate c{numberFromTelValue(unescape(decodedValue(p))), 0};
            if (c.number.empty()) return;
            if (p.types.pref || !param(p, "PREF").empty())
                c.rank = 2;
            else if (p.types.work)
                c.rank = 1;
            if (!fax_ || c.rank > fax_->rank) fax_ = c;
        }
    }

    Contact contact(int number) const {
        Contact c;
        c.where = "card " + std::to_string(number);
        c.name = !org_.empty() ? org_ : !fn_.empty() ? fn_ : n_;
        if (fax_) c.faxNumber = fax_->number;
        return c;
    }

private:
    std::string org_, fn_, n_;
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
    bool card = false;
    forEachLine(text, [&](std::string_view line) {
        const std::string t = trim(line);
        if (t.empty()) return true;
        card = upperCase(t) == "BEGIN:VCARD";
        return false;
    });
    return card;
}

ContactFile readVCards(std::string_view text) {
    ContactFile file;
    file.error = readVCards(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

std::string readVCards(std::string_view text, const ContactSink& sink) {
    int depth = 0, cards = 0;
    CardReader card;
    const auto take = [&](const std::string& line) {
        const auto p = parseProperty(line);
        if (!p) return;
        const std::string value = upperCase(trim(p->value));
        if (p->name == "BEGIN" && value == "VCARD") {
            if (depth++ == 0) card = CardReader{};
            return;
        }
        if (p->name == "END" && value == "VCARD" && depth > 0) {
            if (--depth == 0) sink(card.contact(++cards));
            return;
        }
        // An agent's card inside a card is not a contact of its own.
        if (depth == 1) card.add(*p);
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
        if (const std::string t = upperCase(trim(line)); t.starts_with("VERSION:")) version21 = t == "VERSION:2.1";
        return true;
    });
    if (started) take(logical.text);
    if (depth > 0) {
        Contact cut = card.contact(++cards);
        cut.problem = "the card has no END:VCARD line (the file may be cut short)";
        sink(std::move(cut));
    }
    return cards == 0 ? "no vCard in the file" : "";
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
