// The fax utility's own settings: which fax line to use and how to reach it.
// Kept as "name = value" lines in ${XDG_CONFIG_HOME:-~/.config}/vestral/fax.conf.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vestral::fax {

// A line's own settings by their fax.conf names ("efax.device"); one not
// here has its row's default (settingValue in settings_table.hpp).
using LineValues = std::map<std::string, std::string, std::less<>>;

struct FaxSettings {
    // The line's name in fax.conf ("line = hylafax"), one of the line table's.
    std::string line = "spool";
    LineValues lineValues;
    // Empty: the default outbox (see outboxDirectory).
    std::string outbox;
    // The office as the station that sends: its number and name, on every
    // line (efax's page header, the cover page); empty: the line's own.
    std::string stationNumber;
    std::string stationName;
    // Dialled for the "+" of an international number, on every line: 011
    // in North America, 00 in most of the world.
    std::string accessCode = "011";
    // "fine" (196 lines an inch) or "normal" (98), on every line.
    std::string resolution = "fine";
    // A cover page in front of each fax: "never", "always" or "ask".
    std::string cover = "never";
    // How long and how much of the sent documents are kept for a resend.
    std::string keepDays = "30";
    std::string keepMegabytes = "50";
    // How an answering station's identity is compared with the one kept
    // for the number: "on" (one that gives none is not known) or
    // "strict" (one that gives none is not the station).
    std::string stationCheck = "on";
    // "yes": a number never faxed before, or whose phone book name changed
    // since the last fax, is dialled only after its last four digits are typed.
    std::string confirmNew = "no";
    // The inbox of received faxes, shared by whoever handles them; empty:
    // stateDirectory()/inbox.
    std::string inbox;
    // Who a received fax is mailed to: addresses, and "WHO = addresses"
    // rules for a phone book entry or a calling number, ";" between.
    std::string mailTo;
    // The From of FAX's mail; empty: what sendmail puts there.
    std::string mailFrom;
    // Who may send a fax by mail (FAX mail): addresses and domains.
    std::string mailSenders;
    // A fax still new after this many minutes is mailed again, once, to
    // these addresses (mail.to's when empty); empty minutes: never.
    std::string inboxRemind;
    std::string inboxRemindTo;
    // How many years the journal's month files are kept.
    std::string journalYears = "7";
};

bool strictStationCheck(const FaxSettings& settings);
bool confirmNewNumbers(const FaxSettings& settings);

bool fineResolution(const FaxSettings& settings);

// How long and how much of the sent documents are kept for a resend.
struct KeepBound {
    int days = 30;
    std::uintmax_t megabytes = 50;
};
// The keep settings as numbers (the defaults where they are not numbers).
KeepBound keepBound(const FaxSettings& settings);
// journal.years as a number (7 where it is not one).
int journalYears(const FaxSettings& settings);

// Why `value` cannot be the setting `name` (resolution, cover, keep.days,
// keep.megabytes, journal.years); empty when it can, and for any other name.
std::string officeValueProblem(std::string_view name, const std::string& value);

std::filesystem::path settingsPath();
std::filesystem::path defaultOutbox();
std::filesystem::path outboxDirectory(const FaxSettings& settings);
// ${XDG_STATE_HOME:-~/.local/state}/vestral: kept logs, the record of the
// received faxes already stored.
std::filesystem::path stateDirectory();
// The inbox's directory: the setting, or stateDirectory()/inbox.
std::filesystem::path inboxDirectory(const FaxSettings& settings);
// ${XDG_DATA_HOME:-~/.local/share}/vestral/received: where efax stores the
// faxes it receives, until and after R gives each one a name.
std::filesystem::path efaxReceiveDirectory();

// Blank-separated words of an options setting; blanks between double quotes
// stay in the word. The quotes are dropped unless `keepQuotes` (the efax
// script reads its NAME=value words as shell text and needs them).
std::vector<std::string> splitWords(std::string_view text, bool keepQuotes = false);

}  // namespace vestral::fax
