// HylaFAX's own settings in fax.conf: the server, the user on it and more
// sendfax options; their rows (the line table's) and their checks.
#pragma once

#include <span>
#include <string>

#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

// In the order of hylafaxSettings().
enum class HylafaxSetting { Host, Port, User, SendfaxOptions };

std::span<const Setting> hylafaxSettings();

// The setting's value, its default when fax.conf has none.
std::string hylafaxSetting(const FaxSettings& settings, HylafaxSetting which);

// Why a value cannot be the server's host, port (1 to 65535) or user
// name (empty: the login name), as a sentence; empty when it can.
std::string hostProblem(const std::string& host);
std::string portProblem(const std::string& port);
std::string userProblem(const std::string& user);

}  // namespace vestral::fax
