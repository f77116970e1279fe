/*
 * Turns the mail settings' text into addresses and rules, picks who gets a received fax, and
 * decides whether an address may send. Rule text is cut at ";", each part goes to parseAddresses,
 * and each word there to plainAddress, so a parsed rule holds checked addresses. Parsers append to
 * the caller's vector and stop at the first bad word with the reason in `problem`. The functions
 * that explain a refused mail.to or address list run these same parsers. Nothing is kept between
 * calls.
 */
#include "fax/settings/mail_settings.hpp"

#include <algorithm>
#include <cctype>

namespace vestral::fax {

namespace {

constexpr std::size_t kLongestAddress = 254;
// Applies to both sides of a number match: a rule with fewer digits is read as a name, and a
// caller with fewer digits matches no number rule.
constexpr std::size_t kLeastNumberDigits = 7;

// The cast matters: isalnum is undefined for the negative values a plain char can hold.
bool atomChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// Dots may only stand between other characters: ".a", "a." and "a..b" fail, as does empty text. A
// domain without a dot passes here; sendersProblem asks for one itself.
bool dotAtom(std::string_view text, bool domain) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    char last = 0;
    for (const char c : text) {
        if (c == '.' && last == '.') return false;
        const bool ok = domain ? (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.')
                               : (atomChar(c) || c == '.');
        if (!ok) return false;
        last = c;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Empty or all-blank text ends here, so the search from the end below is sure to find a
    // character.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// A name compared without case and with runs of blanks as one.
std::string nameKey(std::string_view text) {
    std::string out;
    // Trimming first means no blank leads or trails, so a single space can only fall between
    // words: "ACME \t Fax" becomes "acme fax".
    for (const char c : trimmed(text)) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Both tests are needed: "555-1234" is a number, "911" has too few digits and "ACME 5551234567"
// has letters, so these two are compared as names.
bool numberRule(std::string_view who) {
    return digitsOf(who).size() >= kLeastNumberDigits &&
           who.find_first_not_of("0123456789 +-()./") == std::string_view::npos;
}

// Lets a number with a country code meet one without: "15551234567" and "5551234567" agree in the
// last ten digits, whichever side is longer. An empty string would match everything, so callers
// must hold to the least digit count.
bool endsMatch(const std::string& a, const std::string& b) {
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    return longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
}

}  // namespace

bool plainAddress(std::string_view text) {
    if (text.size() > kLongestAddress) return false;
    const auto at = text.rfind('@');
    // The first and last "@" must be the same one, so exactly one is present.
    if (at == std::string_view::npos || text.find('@') != at) return false;
    return dotAtom(text.substr(0, at), false) && dotAtom(text.substr(at + 1), true);
}

// Addresses taken before a bad word stay in `addresses`, so the vector is of use only when the
// result is true. Empty text is true and adds nothing; a caller that needs an address must check
// for that.
bool parseAddresses(std::string_view text, std::vector<std::string>& addresses, std::string& problem) {
    std::string word;
    const auto take = [&]() {
        // An empty word is no error, so the comma and blank in "a@x, b@y" count as one separator.
        if (word.empty()) return true;
        if (!plainAddress(word)) {
            problem = "\"" + word + "\" is not a mail address (name@example.org)";
            return false;
        }
        addresses.push_back(word);
        word.clear();
        return true;
    };
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!take()) return false;
        } else {
            word += c;
        }
    }
    // The last word has no separator after it and is taken here.
    return take();
}

bool parseMailRules(std::string_view text, std::vector<MailRule>& rules, std::string& problem) {
    std::size_t start = 0;
    // The last part ends at text.size(), which puts start one past it and ends the loop. A closing
    // ";" gives one more, empty part, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        // Moved on before the `continue` below; otherwise an empty part would be read forever.
        start = end + 1;
        if (trimmed(part).empty()) continue;
        MailRule rule;
        std::string_view list = part;
        // "=" is also allowed inside an address, so it separates a rule only when no "@" comes
        // before it: "a@x, b=c@z" stays a plain list. With no "@" at all, find gives npos, which
        // is greater than any position, so "ACME =" is still read as a rule and refused below for
        // having no address.
        if (const auto equals = part.find('='); equals != std::string_view::npos && part.find('@') > equals) {
            rule.who = trimmed(part.substr(0, equals));
            list = part.substr(equals + 1);
            if (rule.who.empty()) {
                problem = "a rule has nothing before \"=\"";
                return false;
            }
        }
        if (!parseAddresses(list, rule.addresses, problem)) return false;
        if (rule.addresses.empty()) {
            problem = "\"" + trimmed(part) + "\" names no address";
            return false;
        }
        rules.push_back(std::move(rule));
    }
    return true;
}

// Rules are tried in their written order and the first match alone decides; its addresses are not
// joined with the others'. Rules without a `who` are passed over in this round wherever they
// stand, so "a@x; ACME FAX = c@z" sends ACME FAX's faxes to c@z only.
std::vector<std::string> mailAddressesFor(const std::vector<MailRule>& rules, const std::string& station,
                                          const std::string& name) {
    const std::string digits = digitsOf(station);
    for (const MailRule& rule : rules) {
        if (rule.who.empty()) continue;
        if (numberRule(rule.who)) {
            // Without the length test a caller that gives no number would match the first number
            // rule, since empty digits are the end of any number.
            if (digits.size() >= kLeastNumberDigits && endsMatch(digitsOf(rule.who), digits)) return rule.addresses;
        } else if (!name.empty() && nameKey(rule.who) == nameKey(name)) {
            return rule.addresses;
        }
    }
    // Reached when no rule matched. Addresses are joined in written order, repeats included, and
    // the result is empty when there is no general rule.
    std::vector<std::string> all;
    for (const MailRule& rule : rules) {
        if (rule.who.empty()) all.insert(all.end(), rule.addresses.begin(), rule.addresses.end());
    }
    return all;
}

bool senderAllowed(std::string_view allowed, std::string_view address) {
    // Also guarantees the "@" that the domain is cut at below.
    if (!plainAddress(address)) return false;
    const std::string sender = lower(address);
    const std::string domain = sender.substr(sender.rfind('@') + 1);
    std::string word;
    std::vector<std::string> words;
    for (const char c : allowed) {
        if (c == ',' || c == ' ' || c == '\t' || c == ';') {
            // Empty words are dropped, so w.front() below has a character to read. Both sides are
            // put in lower case, so case never decides. An empty list allows nobody.
            if (!word.empty()) words.push_back(lower(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(lower(word));
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        if (w.front() == '@') return w.substr(1) == domain;
        if (w.find('@') != std::string::npos) return w == sender;
        // "@example.org" and "example.org" both name the domain.
        return w == domain;
    });
}

std::string sendersProblem(std::string_view text) {
    std::string word;
    std::string problem;
    std::string all(text);
    for (char& c : all) {
        if (c == ',' || c == ';' || c == '\t') c = ' ';
    }
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        word = all.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const bool domain = word.find('@') == std::string::npos || word.front() == '@';
        const std::string_view d = word.front() == '@' ? std::string_view(word).substr(1) : std::string_view(word);
        // A domain needs a dot, so a bare "example" is refused, while "example.org" and
        // "@example.org" pass alike.
        if (domain ? !dotAtom(d, true) || d.find('.') == std::string_view::npos : !plainAddress(word)) {
            return "\"" + word + "\" is neither a mail address nor a domain (example.org)";
        }
    }
    return {};
}

std::string mailToProblem(const std::string& text) {
    std::vector<MailRule> rules;
    std::string problem;
    if (parseMailRules(text, rules, problem)) return {};
    // A failed parse has always set `problem`, so there is a first character. Only the message
    // that starts with a letter changes; the others start with a quote mark.
    problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return problem + ".";
}

std::string addressesProblem(const std::string& text) {
    std::vector<std::string> addresses;
    std::string problem;
    if (parseAddresses(text, addresses, problem)) return {};
    problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return problem + ".";
}

}  // namespace vestral::fax
