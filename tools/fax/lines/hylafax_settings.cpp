/*
 * Keeps the table of HylaFAX's settings, reads their values and checks them. The line table passes
 * the rows on through hylafaxSettings, while the HylaFAX code asks for one value by its
 * enumerator, which serves as the row's index. The host and port checks are used twice: as check
 * functions in the rows, and by checkServer before the server is contacted.
 */
#include "fax/lines/hylafax_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vestral::fax {

namespace {

// The rows must stand in the order of HylafaxSetting: Host is 0, Port 1, User 2, SendfaxOptions 3.
// A row moved or inserted without its enumerator makes hylafaxSetting return another setting's
// value. The user row names no fallback; loginName deals with an empty one.
constexpr Setting kSettings[] = {
    {.conf = "hylafax.host",
     .member = nullptr,
     .label = "HylaFAX Host:",
     .length = 40,
     .check = hostProblem,
     .whenEmpty = nullptr,
     .fallback = "localhost",
     .help = "the server's host name or address (localhost)"},
    {.conf = "hylafax.port",
     .member = nullptr,
     .label = "HylaFAX Port:",
     .length = 5,
     .check = portProblem,
     .whenEmpty = nullptr,
     .fallback = "4559",
     .help = "its port (4559)"},
    {.conf = "hylafax.user",
     .member = nullptr,
     .label = "HylaFAX User:",
     .length = 30,
     .check = userProblem,
     .whenEmpty = nullptr,
     .help = "the user name on the server (the login name)"},
    // Blank-separated words, given before -d.
    {.conf = "hylafax.sendfax-options",
     .member = nullptr,
     .label = "sendfax Options:",
     .length = 255,
     .check = nullptr,
     .whenEmpty = nullptr,
     .help = "more sendfax options, blank-separated"},
};

}  // namespace

// The span points at a constant with static lifetime, so it may be kept.
std::span<const Setting> hylafaxSettings() { return kSettings; }

std::string hylafaxSetting(const FaxSettings& settings, HylafaxSetting which) {
    return settingValue(settings, kSettings[static_cast<std::size_t>(which)]);
}

std::string hostProblem(const std::string& host) {
    if (host.empty()) return "The host is a name or an address, such as localhost or 192.168.1.5.";
    // 253 is the longest a DNS name can be. A leading '-' is refused because the host also lands
    // on faxstat's command line, where it could read as an option. Brackets and colons let IPv6
    // addresses such as [::1] through.
    const bool ok = host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
                    std::all_of(host.begin(), host.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
                               c == '[' || c == ']';
                    });
    return ok ? std::string() : "The host is a name or an address: letters, digits, '.', '-', [ ] and ':'.";
}

std::string portProblem(const std::string& port) {
    // At most five digits, so strtol cannot overflow. Anything else becomes 0, which the range
    // test below refuses just as it does 0 and 70000.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long value = digits ? std::strtol(port.c_str(), nullptr, 10) : 0;
    return value >= 1 && value <= 65535 ? std::string() : "The port is a number from 1 to 65535, such as 4559.";
}

std::string userProblem(const std::string& user) {
    // Empty is valid, as loginName then finds a name itself; returning here also keeps front() off
    // an empty string.
    if (user.empty()) return {};
    const bool ok =
        user.size() <= 32 && user.front() != '-' && std::all_of(user.begin(), user.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '@';
        });
    return ok ? std::string() : "The user is a login name: letters, digits, '.', '_', '-', '@' (or empty).";
}

}  // namespace vestral::fax
