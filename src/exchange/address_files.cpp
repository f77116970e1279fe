/*
 * Recognises five text formats that list contacts (LDIF, abook, a script's fax(NAME) lines, mutt
 * aliases and the Pine address book) and turns their entries into Contact records. A check judges
 * whether a text has a format; the reader for that format does not repeat the check and passes
 * over lines it cannot use. Both walk the text with forEachLine, whose callback returns true to go
 * on and false to stop. A reader hands each contact to the sink as soon as its entry is complete,
 * so the whole list need not be in memory. Fax numbers come from a field of their own or, through
 * faxFromAddresses, from the local part of a mail address. Parsing state lives in locals, so calls
 * share nothing.
 */
#include "exchange/address_files.hpp"

#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/charset.hpp"
#include "exchange/text_tools.hpp"

namespace vestral::exchange {

namespace {

// The first line that is not blank, returned untrimmed because the Pine check needs its tabs in
// place. With commentsToo, lines whose first visible character is '#' are passed over as well.
// Nothing when no line is left.
std::optional<std::string_view> firstLine(std::string_view text, bool commentsToo) {
    std::optional<std::string_view> first;
    forEachLine(text, [&](std::string_view line) {
        const std::string t = trim(line);
        if (t.empty() || (commentsToo && t.front() == '#')) return true;
        first = line;
        return false;
    });
    return first;
}

// The names of a text seen so far, kept as places in the text (no copy of
// them): a directory of millions of lines costs a few bytes a name.
class SeenNames {
public:
    // The table starts at 1024 slots and only ever doubles. Its size must stay a power of two,
    // because insert() and grow() use size - 1 as a bit mask.
    explicit SeenNames(std::string_view text) : text_(text), slots_(1024) {}
    // False when `name` (a part of the text) was seen before.
    bool insert(std::string_view name) {
        // At most half of the slots are filled, so every probe below ends at a free one. With 1024
        // slots, 512 names fit; the next call finds 513 * 2 = 1026 > 1024 and doubles the table
        // first.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        // The distance from the start of the text only means something if the name is a view into
        // that same text. A copy of the name must not be passed.
        const auto offset = static_cast<std::uint32_t>(name.data() - text_.data());
        const auto length = static_cast<std::uint32_t>(name.size());
        // Linear probing: start at the hashed slot and step on, wrapping at the end, until a free
        // slot takes the name or an equal name is met.
        for (std::size_t i = hashOf(name) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.length == 0) {
                slot = {offset, length};
                ++used_;
                return true;
            }
            if (text_.substr(slot.offset, slot.length) == name) return false;
        }
    }

private:
    struct Slot {
        std::uint32_t offset = 0, length = 0;  // length 0: free (a name is never empty)
    };
    static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }
    // Places every name again, since its slot depends on the table size. Names are not compared
    // here because those in the table already differ from one another.
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        // After the swap `old` holds the filled slots and slots_ the empty table of twice the
        // size.
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.length == 0) continue;
            std::size_t i = hashOf(text_.substr(slot.offset, slot.length)) & (slots_.size() - 1);
            while (slots_[i].length != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }
    std::string_view text_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Collects six bits a character and emits a byte whenever eight are there. "TWE=" gives 19, 22, 4:
// after W, 12 bits hold 1238 and 1238 >> 4 is 77, 'M'; after E, 10 bits are left and the next byte
// is 97, 'a'. The last two bits are dropped. Padding and blanks are skipped wherever they stand;
// any other foreign character fails the whole text.
std::optional<std::string> fromBase64(std::string_view text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=' || c == ' ' || c == '\t') continue;
        const int v = base64Value(c);
        if (v < 0) return std::nullopt;
        // Bits already emitted stay in the upper part and are shifted out in time. That is
        // harmless in an unsigned type, and the mask below keeps just the eight wanted.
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

// Splits "name: value", "name:: base64" and "name:< URL". A line without a colon, or with nothing
// before it, is no attribute. A value that cannot be decoded or followed is left empty, and
// firstValue() then passes over it.
std::optional<Attribute> ldifAttribute(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Attribute a;
    a.name = lowerCase(trim(line.substr(0, colon)));
    if (const auto semicolon = a.name.find(';'); semicolon != std::string::npos) a.name.erase(semicolon);
    std::string_view rest = line.substr(colon + 1);
    if (rest.starts_with(":")) {
        // Whole groups of four, so that the cut decodes as the start did.
        std::string_view coded = rest.substr(1);
        // For a value of blanks alone the search returns npos; the minimum then removes just what
        // is there, as remove_prefix must not go past the end.
        coded.remove_prefix(std::min(coded.size(), coded.find_first_not_of(" \t")));
        const auto decoded = fromBase64(trim(coded.substr(0, kLongestValue / 3 * 4)));
        if (!decoded) a.unreadable = true;
        a.value = decoded ? textAsUtf8(*decoded) : "";
    } else if (rest.starts_with("<")) {
        a.unreadable = true;  // a URL to a file: not followed
    } else {
        a.value = trim(boundedText(rest));
    }
    return a;
}

struct LdifEntry {
    std::string where;
    std::vector<Attribute> attributes;
};

// The order of `names` decides, not the order in the entry: with {"cn", "ou"} a cn wins even when
// ou stands first. Blank values do not count. The pointer leads into `e` and holds only while its
// attributes are unchanged.
const std::string* firstValue(const LdifEntry& e, std::initializer_list<std::string_view> names) {
    for (const auto name : names)
        for (const auto& a : e.attributes)
            if (a.name == name && !trim(a.value).empty()) return &a.value;
    return nullptr;
}

// An organisation takes the main name and the person becomes another name; without one the person
// is the main name. The person is the full name if there is one, else given and family name
// joined.
Contact ldifContact(const LdifEntry& e) {
    Contact c;
    c.where = e.where;
    const std::string* org = firstValue(e, {"o", "organizationname", "company"});
    const std::string* full = firstValue(e, {"cn", "commonname", "displayname", "ou"});
    const std::string* given = firstValue(e, {"givenname"});
    const std::string* family = firstValue(e, {"sn", "surname"});
    const std::string person = full ? tidyName(*full) : tidyName((given ? *given : "") + " " + (family ? *family : ""));
    c.name = org ? tidyName(*org) : person;
    if (org && !person.empty()) c.otherNames.push_back(person);
    // The work fax first: facsimileTelephoneNumber is the office's; a home
    // fax attribute only when there is no other.
    int best = -1;
    // `best` is -1 with no number yet, 0 for a home fax and 1 for any other. Only a higher rank
    // replaces a number, so an office fax displaces a home fax found earlier, while the first of
    // two equal ones stays.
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

// Drops the backslash before a comma, a semicolon or another backslash. Any other one, as in "\n"
// or at the end of the text, stays as it is.
std::string vCardUnescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == ';' || text[i + 1] == '\\'))
            ++i;
        out += text[i];
    }
    return out;
}

// Calls `take` with each part of a ',' list outside quotes and angle
// brackets, until it returns false.
template <typename Take>
void forEachPart(std::string_view list, Take take) {
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    // One step past the end acts as a closing comma, so the last part needs no code of its own. An
    // empty list therefore gives one empty part.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (c == '"') quoted = !quoted;
        if (c == '<') ++angle;
        if (c == '>' && angle > 0) --angle;
        if (c != ',' || quoted || angle > 0) continue;
        if (!take(list.substr(start, i - start))) return;
        start = i + 1;
    }
}

// key=value lines of an abook section.
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view line) {
    // Only the first '=' divides, so " Name = A=B" gives "name" and "A=B".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(lowerCase(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
}

// "fax(NAME): NUMBER" at the start of a line, as the script's sed finds it.
// The name is a part of the line.
std::optional<std::pair<std::string_view, std::string>> faxDirectoryLine(std::string_view line) {
    // In "fax(bob): 123" the "):" is at 7, so the name is the 3 characters from 4. It can never be
    // found before 4, which keeps close - 4 from going below zero.
    if (!line.starts_with("fax(")) return std::nullopt;
    const auto close = line.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(4, close - 4);
    // Refusing an empty name also keeps the rule of SeenNames, where length 0 marks a free slot.
    if (name.find(':') != std::string_view::npos || name.empty()) return std::nullopt;
    return std::make_pair(name, trim(boundedText(line.substr(close + 2))));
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
    file.error = readLdif(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

// Builds logical lines from folded ones and gives them to `take`, which gathers attributes until
// an empty line closes the entry. Whether an entry becomes a contact is decided only there, so
// objectclass and changetype may stand anywhere in it.
std::string readLdif(std::string_view text, const ContactSink& sink) {
    // An attribute's name, its colons and the most of its value read.
    constexpr std::size_t kLongestLogical = 4 * kLongestValue;
    LdifEntry entry;
    bool deleting = false, notAPerson = false;
    int entries = 0;
    const auto take = [&](std::string_view line) {
        if (line.empty()) {
            // A list, an organisational unit or a directory's own entries
            // are no contacts, unless they have a fax number of their own.
            Contact c = ldifContact(entry);
            // Names and versions of entries are never stored as attributes, so a block with only a
            // "version:" line yields nothing, and neither do several blank lines in a row. The
            // count goes up only for contacts delivered, so "entry 3" is the third contact, not
            // the third block.
            if (!entry.attributes.empty() && !deleting && (!notAPerson || !c.faxNumber.empty())) {
                c.where = "entry " + std::to_string(++entries);
                sink(std::move(c));
            }
            entry = {};
            deleting = notAPerson = false;
            return;
        }
        auto a = ldifAttribute(line);
        if (a && a->name == "objectclass") {
            const std::string kind = lowerCase(trim(a->value));
            // An entry may have several object classes; once one of them marks it as no person,
            // later ones do not undo that.
            notAPerson = notAPerson || kind == "groupofnames" || kind == "groupofuniquenames" ||
                         kind == "organizationalunit" || kind == "mozillaablist" || kind == "dcobject" ||
                         kind == "domain" || kind == "country" || kind == "locality";
            return;
        }
        if (!a || a->name == "version" || a->name == "dn") return;
        // Change records that delete or rename an entry describe no contact. Other kinds, such as
        // add, are read like a plain entry.
        if (a->name == "changetype") {
            const std::string change = lowerCase(a->value);
            deleting = change == "delete" || change == "moddn" || change == "modrdn";
            return;
        }
        // Bounds the memory one entry can take; attributes past this number are dropped and the
        // entry is still read.
        if (entry.attributes.size() < 4096) entry.attributes.push_back(std::move(*a));
    };
    // Logical lines, one at a time: a line that starts with one blank goes
    // on the one before it; a blank line ends an entry.
    std::string logical;
    bool started = false, inComment = false;
    forEachLine(text, [&](std::string_view line) {
        // Exactly one blank is removed: "cn: An" followed by " na" becomes "cn: Anna". The
        // continuation of a comment is dropped with it.
        if (!line.empty() && line.front() == ' ') {
            // No value is read past its start: a folded value of megabytes
            // is not put together whole.
            if (!inComment && started && !logical.empty() && logical.size() < kLongestLogical)
                logical += boundedText(line.substr(1), kLongestLogical);
            return true;
        }
        inComment = !line.empty() && line.front() == '#';
        if (inComment) return true;
        // A line is complete only when the next one turns out not to continue it, so the previous
        // line is handled here and the new one held back. A comment leaves the held line waiting.
        if (started) take(logical);
        logical.assign(trim(line).empty() ? std::string_view{} : boundedText(line, kLongestLogical));
        started = true;
        return true;
    });
    // The last line is still held back here, and the empty line after it closes the last entry. If
    // the text already ended in a blank line, the entry is empty by then and nothing is delivered
    // twice.
    if (started) take(logical);
    take({});
    return {};
}

// Looks for "program=abook" inside the [format] section and stops at the next section header after
// it. Sections before [format] do not end the search.
bool looksLikeAbook(std::string_view text) {
    // Lines are compared where they stand: a copy of every line of a CSV
    // would cost its size again.
    const auto is = [](std::string_view line, std::string_view word) {
        // Only the line is lowered, so `word` must be given in lower case.
        if (line.size() != word.size()) return false;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
        return true;
    };
    bool format = false, abook = false;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t from = line.find_first_not_of(" \t\r\n");
        if (from == std::string_view::npos) return true;
        line = line.substr(from, line.find_last_not_of(" \t\r\n") + 1 - from);
        if (is(line, "[format]")) {
            format = true;
            return true;
        }
        if (format && is(line, "program=abook")) abook = true;
        return !abook && !(format && line.front() == '[');
    });
    return abook;
}

ContactFile readAbook(std::string_view text) {
    ContactFile file;
    file.error = readAbook(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

// Each section header closes the contact before it and opens a new one; the end of the text closes
// the last. `current` is empty before the first header and within [format], so lines there are
// ignored.
std::string readAbook(std::string_view text, const ContactSink& sink) {
    std::optional<Contact> current;
    std::string email;
    int sections = 0;
    // Runs before the next section is opened, as it clears the mail address too; otherwise one
    // contact's address could supply the number of the next.
    const auto finish = [&] {
        // A mail-to-fax gateway's address when there is no fax= line.
        if (current && current->faxNumber.empty()) current->faxNumber = faxFromAddresses(email);
        if (current) sink(std::move(*current));
        current.reset();
        email.clear();
    };
    forEachLine(text, [&](std::string_view line) {
        const std::string t = trim(boundedText(line));
        if (t.empty() || t.front() == '#') return true;
        if (t.front() == '[') {
            finish();
            if (lowerCase(t) != "[format]") {
                current = Contact{};
                current->where = "contact " + std::to_string(++sections);
            }
            return true;
        }
        if (!current) return true;
        const auto kv = keyValue(t);
        if (!kv) return true;
        // abook copies a vCard's FN with its escapes ("Smith\, Jones"), which
        // its own file never has otherwise.
        if (kv->first == "name" && current->name.empty()) current->name = tidyName(vCardUnescaped(kv->second));
        // abook keeps several values of a field ',' apart; the first is taken.
        if (kv->first == "fax" && current->faxNumber.empty())
            current->faxNumber = trim(kv->second.substr(0, kv->second.find(',')));
        if (kv->first == "email" && email.empty()) email = kv->second;
        if (kv->first == "nick" && !kv->second.empty() && current->otherNames.size() < 16)
            current->otherNames.push_back(kv->second);
        return true;
    });
    finish();
    return {};
}

// One matching line anywhere is enough, so a whole script with other lines around it is
// recognised.
bool looksLikeFaxDirectory(std::string_view text) {
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        found = faxDirectoryLine(line).has_value();
        return !found;
    });
    return found;
}

ContactFile readFaxDirectory(std::string_view text) {
    ContactFile file;
    file.error = readFaxDirectory(text, [&](Contact&& c) { file.contacts.push_back(std::move(c)); });
    return file;
}

std::string readFaxDirectory(std::string_view text, const ContactSink& sink) {
    SeenNames seen(text);
    int number = 0;
    forEachLine(text, [&](std::string_view line) {
        // Counts every line, matching or not, so that `where` gives the place in the text itself.
        ++number;
        const auto entry = faxDirectoryLine(line);
        if (!entry) return true;
        Contact c;
        c.where = "line " + std::to_string(number);
        c.name = std::string(boundedText(entry->first));
        c.faxNumber = entry->second;
        // The view from the text is passed, not c.name, which is a copy elsewhere in memory. A
        // repeated name is still delivered with its own number, but marked with the problem.
        if (!seen.insert(entry->first)) c.problem = "fax send " + c.name + " dials an earlier line";
        sink(std::move(c));
        return true;
    });
    return {};
}

// Returns the first local part that reads as a telephone number, just as written with its
// punctuation, or an empty string. "+1-555-0100" has 8 digits and is taken; "ann.lee" is passed
// over at its first letter.
std::string faxFromAddresses(std::string_view addresses) {
    std::string found;
    forEachPart(addresses, [&](std::string_view address) {
        // "Name <local@domain>" or the address alone.
        if (const auto open = address.rfind('<'); open != std::string_view::npos) address.remove_prefix(open + 1);
        const auto at = address.find('@');
        if (at == std::string_view::npos) return true;
        const std::string local = trim(address.substr(0, at));
        std::size_t digits = 0;
        for (const char c : local) {
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c != '+' && c != '-' && c != '.' && c != '(' && c != ')')
                return true;
        }
        // Too few digits to be a full number, or too many, and the next address is tried.
        if (digits < 7 || digits > 20) return true;
        found = local;
        return false;
    });
    return found;
}

bool looksLikeMuttAliases(std::string_view text) {
    const auto line = firstLine(text, true);
    return line && trim(*line).starts_with("alias ");
}

// One contact for each alias line. The name falls back on the nickname, which is listed among the
// other names only when a separate name exists, so it does not appear twice.
std::string readMuttAliases(std::string_view text, const ContactSink& sink) {
    int number = 0;
    forEachLine(text, [&](std::string_view line) {
        ++number;
        const std::string t = trim(boundedText(line));
        if (!t.starts_with("alias ")) return true;
        // alias NICK [Name] <address>[, ...]: the name is what stands before
        // the first '<', the nickname when there is none.
        std::string rest = trim(std::string_view(t).substr(6));
        const auto space = rest.find_first_of(" \t");
        const std::string nick = rest.substr(0, space);
        rest = space == std::string::npos ? std::string() : trim(std::string_view(rest).substr(space));
        Contact c;
        c.where = "line " + std::to_string(number);
        const auto open = rest.find('<');
        std::string name = open == std::string::npos ? std::string() : trim(std::string_view(rest).substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        c.name = tidyName(name.empty() ? nick : name);
        if (!name.empty()) c.otherNames.push_back(nick);
        c.faxNumber = faxFromAddresses(rest);
        sink(std::move(c));
        return true;
    });
    return {};
}

bool looksLikePineAddressBook(std::string_view text) {
    const auto line = firstLine(text, true);
    if (!line) return false;
    // nick, full name and an address: at least two tabs, an address third.
    const auto first = line->find('\t');
    if (first == std::string_view::npos) return false;
    const auto second = line->find('\t', first + 1);
    if (second == std::string_view::npos) return false;
    // Without a third tab the count is still a very large number, and substr stops at the end of
    // the line.
    const std::string_view address = line->substr(second + 1, line->find('\t', second + 1) - second - 1);
    return address.find('@') != std::string_view::npos;
}

// Fields are divided by tabs: nickname, full name, addresses. An entry may run over several lines,
// so it is handled only when the next one starts or the text ends.
std::string readPineAddressBook(std::string_view text, const ContactSink& sink) {
    std::string entry;
    int number = 0, startLine = 0;
    const auto take = [&] {
        if (trim(entry).empty()) return;
        std::vector<std::string> fields;
        std::size_t from = 0;
        while (fields.size() < 5) {
            const auto tab = entry.find('\t', from);
            fields.push_back(entry.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        // Short entries are filled up with empty fields, so that indexes 1 and 2 below exist for a
        // line without tabs too.
        fields.resize(5);
        Contact c;
        c.where = "line " + std::to_string(startLine);
        // pine writes a person "Last, First".
        std::string name = trim(fields[1]);
        // "Lee, Ann" has its comma at 3, so the text from 5 goes first: "Ann Lee". With a second
        // comma the order is unclear and the name stays as written.
        if (const auto comma = name.find(", ");
            comma != std::string::npos && name.find(',', comma + 1) == std::string::npos)
            name = name.substr(comma + 2) + " " + name.substr(0, comma);
        c.name = tidyName(name.empty() ? fields[0] : name);
        std::string addresses = trim(fields[2]);
        // A list of addresses stands in parentheses. They are removed first, because
        // faxFromAddresses() accepts '(' as part of a number and would return it with the first
        // one.
        if (addresses.size() >= 2 && addresses.front() == '(' && addresses.back() == ')')
            addresses = addresses.substr(1, addresses.size() - 2);
        c.faxNumber = faxFromAddresses(addresses);
        sink(std::move(c));
    };
    forEachLine(text, [&](std::string_view line) {
        ++number;
        line = boundedText(line);
        // A line that starts with a blank continues the entry, which keeps the number of its first
        // line. With no entry open it starts one instead.
        if (!line.empty() && line.front() == ' ' && !entry.empty()) {
            entry += trim(line);
            return true;
        }
        // The finished entry must go out before `entry` and startLine are overwritten. On the
        // first line it is empty and nothing is sent.
        take();
        entry.assign(line);
        startLine = number;
        return true;
    });
    take();
    return {};
}

}  // namespace vestral::exchange
