/*
 * Checks values before they are kept or handed to the efax script; an empty result means the value
 * may be used. Most checks return a full sentence, but efaxOptionProblem returns only the part
 * after the subject, which its caller puts in front. efaxIdentityProblem sends a station name
 * through that same check, so the header name and a NAME= option follow one rule.
 */
#include "fax/settings/setting_checks.hpp"

#include <algorithm>
#include <cctype>

#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

// Data the script documents for the modem, the line and the header; the
// command settings (GS, NICE, NOTIFY, TSTAMP, LOOKUP, ...) are left out.
constexpr std::string_view kOptionNames[] = {
    "FROM",       "NAME",       "PAGE",        "RES",         "LOCK",  "INIT",    "RESET",
    "SPKR",       "CLASSINIT",  "FCINIT",      "TXCAP",       "RXCAP", "RXINIT",  "TXINIT",
    "DIALPREFIX", "DIALSUFFIX", "BUSYRETRIES", "FAILRETRIES", "VERB",  "VERBLOG", "ANSRINGS",
};

// A list of what is allowed, so anything unnamed is refused, among them "$", "`", ";", quotes and
// the backslash. A blank passes only in quotes, where it does not split the word.
bool safeValueChar(char c, bool quoted) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    if (quoted && c == ' ') return true;
    return std::string_view("+-.,:/=_@%&#*^~").find(c) != std::string_view::npos;
}

}  // namespace

std::string directoryProblem(const std::string& value) {
    // Only the first character is looked at; whether the directory exists is not checked.
    return value.empty() || value.front() == '/' ? std::string() : "The directory is a full path (/...).";
}

std::string efaxOptionProblem(std::string_view word) {
    // Split at the first "=", so the value may hold more of them.
    const auto equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0) return "is not of the form NAME=value";
    const std::string_view name = word.substr(0, equals);
    if (std::find(std::begin(kOptionNames), std::end(kOptionNames), name) == std::end(kOptionNames)) {
        return "is not an efax setting FAX passes on (FAX --help lists them)";
    }
    std::string_view value = word.substr(equals + 1);
    bool quoted = false;
    if (!value.empty() && value.front() == '"') {
        // The size test catches a lone quote, which is both first and last character.
        if (value.size() < 2 || value.back() != '"') return "has a double quote that is not closed";
        value = value.substr(1, value.size() - 2);
        quoted = true;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash before a letter or digit is a modem command (\Q4).
        if (quoted && c == '\\' && i + 1 < value.size() && std::isalnum(static_cast<unsigned char>(value[i + 1]))) {
            // Skips the second character of the pair. A backslash at the end, or before anything
            // but a letter or digit, falls to the check below and is refused; at the end it would
            // otherwise escape the closing quote.
            ++i;
            continue;
        }
        if (!safeValueChar(c, quoted)) {
            return std::string("holds '") + (c == ' ' ? std::string("a blank") : printable(std::string(1, c))) +
                   "', which the efax script would act on" + (c == ' ' ? " (put the value in double quotes)" : "");
        }
    }
    return {};
}

std::string efaxIdentityProblem(std::string_view what, const std::string& value) {
    if (value.empty()) return {};
    if (what == "number") {
        const bool ok = value.size() <= 20 && std::all_of(value.begin(), value.end(), [](char c) {
                            return (c >= '0' && c <= '9') || c == ' ' || c == '+';
                        });
        return ok ? std::string() : "The station number is digits, blanks and +, such as +1 212 555 0100.";
    }
    if (what == "class") {
        return value == "1" || value == "2" || value == "2.0" ? std::string()
                                                              : "The modem class is 1, 2 or 2.0 (or empty).";
    }
    // The name is checked as it would stand in the script, in quotes, so blanks pass but a quote
    // inside it is refused.
    const std::string problem = efaxOptionProblem("NAME=\"" + value + "\"");
    // Cuts the message at its first comma, so a "$" gives "The station name holds '$'." The
    // wording in efaxOptionProblem must keep that comma after the character.
    return problem.empty() ? problem : "The station name " + problem.substr(0, problem.find(',')) + ".";
}

std::string accessCodeProblem(std::string_view code) {
    const bool dialled = std::all_of(code.begin(), code.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == 'W' || c == 'w'; });
    // all_of is true for empty text, so that is tested apart. At least one digit is needed: "8W10"
    // passes, "W," is only pauses and does not.
    if (code.empty() || code.size() > 8 || !dialled ||
        std::none_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "The access code is digits: 011 in North America, 00 in most of the world.";
    return {};
}

}  // namespace vestral::fax
