// efax's own settings in fax.conf: the modem, its class, more words for
// the fax script, and where efax's answer mode (`fax answer`) leaves what
// it receives; their rows (the line table's) and their checks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

// In the order of efaxSettings().
enum class EfaxSetting { Device, Class, Options, AnswerDir, AnswerLogs };

std::span<const Setting> efaxSettings();

// The setting's value, its default when fax.conf has none.
std::string efaxSetting(const FaxSettings& settings, EfaxSetting which);

// DEV= for efax's script, which puts /dev/ before it: a path elsewhere is
// reached through "../..". Empty when the device name is unusable.
std::string efaxDeviceSetting(std::string_view device);

// Why `device` cannot be the modem (missing, or not a character device:
// modem commands written into a plain file would end up in a document);
// empty when it can.
std::string efaxDeviceProblem(const std::string& device);

}  // namespace vestral::fax
