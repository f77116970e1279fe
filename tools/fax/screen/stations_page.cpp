// The stations page (W): the identity each number answered with, as FAX
// keeps it to notice a wrong number; one chosen with 1-7 is corrected (E)
// or cleared (C, the next fax learns it again). K and N change how the
// identities are checked and whether new numbers are confirmed.
#include <algorithm>

#include "console/field_editor.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/stations.hpp"
#include "fax/screen/option_pages.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

namespace {

constexpr std::size_t kIdentityLength = 30;
constexpr auto kRows = static_cast<std::size_t>(kListRows);

// State of one visit to the page. `chosen` counts from the top of the current page, not of the
// whole list, so the station meant is first() + chosen. The console and settings belong to the
// caller and are changed in place.
struct StationsPage {
    Console& console;
    FaxSettings& settings;
    std::vector<KnownStation> stations;
    std::size_t page = 0;
    std::size_t chosen = 0;

    // Rounds up: with 7 rows, 15 stations give (15 + 6) / 7 = 3 pages. An empty list still has one
    // page, so pages() - 1 cannot wrap below zero.
    std::size_t pages() const { return std::max<std::size_t>(1, (stations.size() + kRows - 1) / kRows); }
    std::size_t first() const { return page * kRows; }
    // With 7 rows and 15 stations, page 2 starts at 14 and shows min(7, 15 - 14) = 1. The inner
    // min makes a page past the end show 0 rows instead of a wrapped, huge count.
    std::size_t shown() const { return std::min(kRows, stations.size() - std::min(first(), stations.size())); }
};

std::string checkWords(const FaxSettings& settings) {
    return "Station check: " + settings.stationCheck + "; confirm new numbers: " + settings.confirmNew + ".";
}

// Repaints everything from the state in `p` and changes none of it. Code with something to say
// calls showMessage after this, not before.
void draw(StationsPage& p) {
    drawFramedPage(p.console, "VESTRAL Fax Utility Stations",
                   keyRow({{"1-7 ", "Choose"},
                           {"E ", "Correct"},
                           {"C ", "Clear"},
                           {"K ", "Check"},
                           {"N ", "New"},
                           {"PgDn ", "More"},
                           {"Esc ", "Return"}}));
    Console& console = p.console;
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText("No. Number               Answers as                      Kept since");
    console.setColor(7);
    if (p.stations.empty())
        printAt(console, 6, 8, "No station kept yet: a number's first fax keeps the one that answers.");
    std::vector<std::string> rows;
    std::vector<std::string> notes;
    for (std::size_t i = p.first(); i < p.first() + p.shown(); ++i) {
        const KnownStation& s = p.stations[i];
        // The widths 21, 32 and 16 keep the columns under the heading printed above. substr from 0
        // is valid on an empty `learned` too, which a station without an identity can have.
        rows.push_back(padded(s.number, 21) + padded(s.station.empty() ? "(no identity given yet)" : s.station, 32) +
                       padded(s.learned.substr(0, 16), 16));
        notes.push_back(s.name.empty() ? "" : s.name);
    }
    drawNumberedRows(console, rows, p.chosen, true, "", notes);
    if (p.pages() > 1) {
        printAt(console, 20, 8,
                "Page " + std::to_string(p.page + 1) + " of " + std::to_string(p.pages()) + " (PgDn, PgUp).");
    }
}

// Applies `change` to the stored list through updateStations, then reloads and redraws. On false
// the reason is already on the message row, so callers show their own message only on true.
bool save(StationsPage& p, const std::function<void(std::vector<KnownStation>&)>& change) {
    std::string error;
    if (!updateStations(stationsPath(), change, error)) {
        showMessage(p.console, "Cannot write the stations: " + error);
        p.console.beep();
        return false;
    }
    readStations(stationsPath(), p.stations, error);
    // The list may have shrunk. With 7 rows, clearing the eighth of 8 stations leaves one page, so
    // page goes from 1 to 0. The page is corrected before `chosen`, because shown() depends on it.
    p.page = std::min(p.page, p.pages() - 1);
    p.chosen = std::min(p.chosen, p.shown() == 0 ? 0 : p.shown() - 1);
    draw(p);
    return true;
}

// What a key's handler asks of the loop in runStationsPage: wait for another key, beep first, or
// return to the caller.
enum class Next { Stay, Beep, Leave };

Next correct(StationsPage& p) {
    if (p.shown() == 0) return Next::Beep;
    // A copy, not a reference: save() refills p.stations, and the number is still needed
    // afterwards for the message.
    const KnownStation chosen = p.stations[p.first() + p.chosen];
    const std::string prompt = "Answers as: ";
    showMessage(p.console, prompt);
    std::string typed = chosen.station;
    p.console.showCursor(CursorShape::Normal);
    editField(p.console, kMessageRow, 4 + static_cast<int>(prompt.size()), false, typed, kIdentityLength);
    p.console.showCursor(CursorShape::Hidden);
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    // Compared once trailing blanks are gone, so adding blanks alone writes nothing and keeps the
    // old date.
    if (typed == chosen.station) {
        showMessage(p.console, "Not changed.");
        return Next::Stay;
    }
    const std::string now = journalTime(std::time(nullptr));
    if (save(p, [&](std::vector<KnownStation>& list) {
            for (KnownStation& s : list) {
                // Found by number in the list being updated, since a position on the page need not
                // match it. The comma puts both assignments under the if: a new identity gets the
                // present time, an emptied one loses its date as well.
                if (s.number == chosen.number) s.station = typed, s.learned = typed.empty() ? "" : now;
            }
        })) {
        showMessage(p.console, typed.empty() ? chosen.number + " is to be learned again at its next fax."
                                             : chosen.number + " answers as " + typed + " from now on.");
    }
    return Next::Stay;
}

Next clear(StationsPage& p) {
    if (p.shown() == 0) return Next::Beep;
    const KnownStation chosen = p.stations[p.first() + p.chosen];
    showMessage(p.console, "Clear the station kept for " + chosen.number + "? Y clears it.");
    // Any answer other than Y, Esc included, keeps the station.
    if (pageKey(p.console.waitKey()) != 'Y') {
        showMessage(p.console, "Kept.");
        return Next::Stay;
    }
    if (save(p, [&](std::vector<KnownStation>& list) {
            // Removes the whole record, where an emptied identity in correct() leaves the number
            // in the list.
            std::erase_if(list, [&](const KnownStation& s) { return s.number == chosen.number; });
        })) {
        showMessage(p.console, "Cleared: the next fax to " + chosen.number + " is a new number and keeps its station.");
    }
    return Next::Stay;
}

// The next of a setting's choices (saved with the options, Q).
Next toggle(StationsPage& p, const char* conf) {
    // The result is used without a null test, so `conf` must name a setting in the table, and one
    // that has a list of choices.
    const Setting& setting = *findSetting(conf);
    const std::string value = settingValue(p.settings, setting);
    const char* const* c = setting.choices;
    while (*c != nullptr && value != *c) ++c;
    // The choices end with a null pointer. For choices a and b, a gives b, b wraps round to a, and
    // a value not in the list also gives a.
    setSettingValue(p.settings, setting, (*c != nullptr && c[1] != nullptr) ? c[1] : setting.choices[0]);
    showMessage(p.console, checkWords(p.settings) + " Q on the options saves it.");
    return Next::Stay;
}

Next onKey(StationsPage& p, const KeyPress& key) {
    const char c = pageKey(key);
    if (c == kEscKey) return Next::Leave;
    if (key.isExtended(key::kPageDown) || key.isExtended(key::kPageUp)) {
        const bool down = key.isExtended(key::kPageDown);
        // Paging stops at both ends with a beep and does not wrap round.
        if ((down && p.page + 1 >= p.pages()) || (!down && p.page == 0)) return Next::Beep;
        p.page = down ? p.page + 1 : p.page - 1;
        // The new page may have fewer rows than the old one, so the choice returns to its first
        // row.
        p.chosen = 0;
        draw(p);
        return Next::Stay;
    }
    if (c >= '1' && c <= '7') {
        // '3' - '1' is 2, the third row. A digit beyond the rows on show beeps and leaves the
        // choice alone.
        const auto index = static_cast<std::size_t>(c - '1');
        if (index >= p.shown()) return Next::Beep;
        p.chosen = index;
        draw(p);
        return Next::Stay;
    }
    if (c == 'E') return correct(p);
    if (c == 'C') return clear(p);
    if (c == 'K') return toggle(p, "station-check");
    if (c == 'N') return toggle(p, "confirm-new");
    return Next::Beep;
}

}  // namespace

void runStationsPage(Console& console, FaxSettings& settings) {
    StationsPage p{console, settings, {}};
    std::string error;
    // The result is kept until after draw(). A failed read does not close the page: its error
    // takes the place of the line about the checks, and the keys work as usual.
    const bool read = readStations(stationsPath(), p.stations, error);
    draw(p);
    showMessage(console, read ? checkWords(settings) : "Cannot read the stations: " + error);
    for (;;) {
        const Next next = onKey(p, console.waitKey());
        if (next == Next::Leave) return;
        if (next == Next::Beep) console.beep();
    }
}

}  // namespace vestral::fax
