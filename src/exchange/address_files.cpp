#include "exchange/address_files.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange/charset.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        out.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::optional<std::string_view> firstLine(std::string_view text, bool commentsToo) {
    for (const auto line : lines(text)) {
        const std::string t = trim(line);
        if (t.empty() || (commentsToo && t.front() == '#')) continue;
        return line;
    }
    return std::nullopt;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=' || c == ' ' || c == '\t') continue;
        const int v = base64Value(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

struct Attribute {
    std::string name;  // lower case, options (";lang-ja") removed
    std::string value;
    bool unreadable = false;
};

std::optional<Attribute> ldifAttribute(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Attribute a;
    a.name = lowerCase(trim(line.substr(0, colon)));
    if (const auto semicolon = a.name.find(';'); semicolon != std::string::npos) a.name.erase(semicolon);
    std::string_view rest = line.substr(colon + 1);
    if (rest.starts_with(":")) {
        const auto decoded = fromBase64(trim(rest.substr(1)));
        if (!decoded) a.unreadable = true;
        a.value = decoded ? textAsUtf8(*decoded) : "";
    } else if (rest.starts_with("<")) {
        a.unreadable = true;  // a URL to a file: not followed
    } else {
        a.value = trim(rest);
    }
    return a;
}

struct LdifEntry {
    std::string where;
    std::vector<Attribute> attributes;
};

const std::string* firstValue(const LdifEntry& e, std::initializer_list<std::string_view> names) {
    for (const auto name : names)
        for (const auto& a : e.attributes)
            if (a.name == name && !trim(a.value).empty()) return &a.value;
    return nullptr;
}

Contact ldifContact(const LdifEntry& e) {
    Contact c;
    c.where = e.where;
    const std::string* org = firstValue(e, {"o", "organizationname", "company"});
    const std::string* full = firstValue(e, {"cn", "commonname", "displayname"});
    const std::string* given = firstValue(e, {"givenname"});
    const std::string* family = firstValue(e, {"sn", "surname"});
    const std::string person =
        full ? tidyName(*full) : tidyName((given ? *given : "") + " " + (family ? *family : ""));
    c.name = org ? tidyName(*org) : person;
    if (org && !person.empty()) c.otherNames.push_back(person);
    // The work fax first: facsimileTelephoneNumber is the office's; a home
    // fax attribute only when there is no other.
    int best = -1;
    for (const auto& a : e.attributes) {
        if (a.name.find("fax") == std::string::npos && a.name.find("facsimile") == std::string::npos) continue;
        const int rank = a.name.find("home") != std::string::npos ? 0 : 1;
        // A directory may add fax parameters after '$' ("$fineResolution").
        const std::string number = trim(a.value.substr(0, a.value.find('$')));
        if (number.empty() || rank <= best) continue;
        c.faxNumber = number;
        best = rank;
    }
    return c;
}

// key=value lines of an abook section.
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(lowerCase(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
}

// "fax(NAME): NUMBER" at the start of a line, as the script's sed finds it.
std::optional<std::pair<std::string, std::string>> faxDirectoryLine(std::string_view line) {
    if (!line.starts_with("fax(")) return std::nullopt;
    const auto close = line.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(4, close - 4);
    if (name.find(':') != std::string_view::npos || name.empty()) return std::nullopt;
    return std::make_pair(std::string(name), trim(line.substr(close + 2)));
}

}  // namespace

bool looksLikeLdif(std::string_view text) {
    const auto line = firstLine(text, true);
    if (!line) return false;
    const std::string t = lowerCase(trim(*line));
    return t.starts_with("version:") || t.starts_with("dn:");
}

ContactFile readLdif(std::string_view text) {
    ContactFile file;
    // Logical lines: a line that starts with one blank goes on the one
    // before it; a blank line ends an entry.
    std::vector<std::string> logical;
    bool inComment = false;
    for (const auto line : lines(text)) {
        if (!line.empty() && line.front() == ' ') {
            if (!inComment && !logical.empty() && !logical.back().empty()) logical.back() += line.substr(1);
            continue;
        }
        inComment = !line.empty() && line.front() == '#';
        if (inComment) continue;
        logical.emplace_back(trim(line).empty() ? std::string_view{} : line);
    }
    logical.emplace_back();

    LdifEntry entry;
    bool deleting = false;
    int entries = 0;
    for (const auto& line : logical) {
        if (line.empty()) {
            if (!entry.attributes.empty() && !deleting) {
                entry.where = "entry " + std::to_string(++entries);
                file.contacts.push_back(ldifContact(entry));
            }
            entry = {};
            deleting = false;
            continue;
        }
        auto a = ldifAttribute(line);
        if (!a || a->name == "version" || a->name == "dn" || a->name == "objectclass") continue;
        if (a->name == "changetype") {
            const std::string change = lowerCase(a->value);
            deleting = change == "delete" || change == "moddn" || change == "modrdn";
            continue;
        }
        if (entry.attributes.size() < 4096) entry.attributes.push_back(std::move(*a));
    }
    return file;
}

bool looksLikeAbook(std::string_view text) {
    bool format = false;
    for (const auto line : lines(text)) {
        const std::string t = lowerCase(trim(line));
        if (t == "[format]") format = true;
        if (format && t == "program=abook") return true;
        if (t.starts_with("[") && t != "[format]" && format) return false;
    }
    return false;
}

ContactFile readAbook(std::string_view text) {
    ContactFile file;
    std::optional<Contact> current;
    int sections = 0;
    const auto finish = [&] {
        if (current) file.contacts.push_back(std::move(*current));
        current.reset();
    };
    for (const auto line : lines(text)) {
        const std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (t.front() == '[') {
            finish();
            if (lowerCase(t) != "[format]") {
                current = Contact{};
                current->where = "contact " + std::to_string(++sections);
            }
            continue;
        }
        if (!current) continue;
        const auto kv = keyValue(t);
        if (!kv) continue;
        if (kv->first == "name" && current->name.empty()) current->name = tidyName(kv->second);
        // abook keeps several values of a field ',' apart; the first is taken.
        if (kv->first == "fax" && current->faxNumber.empty())
            current->faxNumber = trim(kv->second.substr(0, kv->second.find(',')));
        if (kv->first == "nick" && !kv->second.empty()) current->otherNames.push_back(kv->second);
    }
    finish();
    return file;
}

bool looksLikeFaxDirectory(std::string_view text) {
    for (const auto line : lines(text))
        if (faxDirectoryLine(line)) return true;
    return false;
}

ContactFile readFaxDirectory(std::string_view text) {
    ContactFile file;
    std::set<std::string> seen;
    int number = 0;
    for (const auto line : lines(text)) {
        ++number;
        const auto entry = faxDirectoryLine(line);
        if (!entry) continue;
        Contact c;
        c.where = "line " + std::to_string(number);
        c.name = entry->first;
        c.faxNumber = entry->second;
        if (!seen.insert(entry->first).second) c.problem = "fax send " + entry->first + " dials an earlier line";
        file.contacts.push_back(std::move(c));
    }
    return file;
}

}  // namespace vestral::exchange
