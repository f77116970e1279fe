/*
 * Shows the journal as a list of faxes and, under Enter, one whole entry; both views share one
 * JournalScreen, whose `showing` tells which is up. The journal is read once when the page opens,
 * and onKey() then works on that copy. A resend is only noted in the caller's list and ends the
 * page with true, for the caller to act on. The row, detail and paging functions take plain
 * entries and need no console.
 */
#include "fax/screen/journal_page.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "fax/base/messages.hpp"
#include "fax/records/kept_documents.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/records/transmission_report.hpp"
#include "fax/screen/option_pages.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/page_numbers.hpp"

namespace vestral::fax {

namespace {

// Gives "3/5" when five pages were announced, "3" when no count is known, and "-" when there is
// nothing to count.
std::string pagesOf(const JournalEntry& e) {
    if (e.announced > 0) return std::to_string(e.pages) + "/" + std::to_string(e.announced);
    return e.pages > 0 ? std::to_string(e.pages) : "-";
}

}  // namespace

std::string journalRow(const JournalEntry& e) {
    std::string who = e.name.empty() ? e.number : withName(e.name, e.number);
    if (e.result == kResultDocumentsRemoved) who = "(documents kept)";
    // The widths follow kJournalHeading and add up to 71, within the 72 columns drawList() gives
    // them. The time is cut to 16 characters, which leaves a blank before the next column.
    return padded(e.time.substr(0, 16), 17) + padded(e.direction == "receive" ? "in" : "out", 5) +
           padded(who.empty() ? "?" : who, 30) + padded(pagesOf(e), 7) + padded(e.result, 12);
}

std::vector<std::string> journalDetails(const JournalEntry& e, bool keptThere, bool reportThere) {
    std::string files;
    for (const std::string& f : e.files) files += (files.empty() ? "" : ", ") + f;
    std::string kept = "not kept";
    // A name in `kept` only says the documents were kept once; `keptThere` says whether they still
    // are.
    if (!e.kept.empty()) kept = keptThere ? "kept (S sends them again)" : "no longer kept";
    if (e.kept.empty() && e.inOutbox()) kept = "in the outbox (O on the options sends them)";
    // Received faxes have no documents to send again; the empty text leaves the whole line out
    // below.
    if (e.direction == "receive") kept = "";
    std::string when = e.time;
    // The end repeats the date only when it differs: "2026-12-24 14:52:10 to 14:55:02", but with
    // both dates for a call over midnight.
    if (!e.ended.empty())
        when += " to " + (e.ended.substr(0, 10) == e.time.substr(0, 10) ? e.ended.substr(11) : e.ended);
    std::vector<std::string> lines = {
        "Time:       " + when,
        "Direction:  " + std::string(e.direction == "receive" ? "incoming" : "outgoing"),
        "Number:     " + (e.number.empty() ? std::string("not known") : e.number),
        "Name:       " + (e.name.empty() ? std::string("not in the phone book") : e.name),
        "Station:    " + (e.station.empty() ? std::string("not told by the line") : e.station),
        "Pages:      " + std::to_string(e.pages) + (e.announced > 0 ? " of " + std::to_string(e.announced) : ""),
        "Seconds:    " + std::to_string(e.seconds),
        "Line:       " + e.line,
        "Result:     " + e.result,
        "Reason:     " + (e.reason.empty() ? std::string("-") : e.reason),
        "Files:      " + (files.empty() ? std::string("-") : files),
        "Job:        " + (e.job.empty() ? std::string("-") : e.job),
    };
    if (!kept.empty()) lines.push_back("Documents:  " + kept);
    if (!e.report.empty()) {
        lines.push_back("Report:     " + e.report + (reportThere ? " (V shows it)" : " (no longer there)"));
    } else if (e.direction == "send" && !e.inOutbox()) {
        lines.push_back("Report:     none; V makes one");
    }
    // Names, stations and reasons may hold bytes the terminal would act on, so each finished line
    // is cleaned, whatever field it came from.
    for (std::string& line : lines) line = printable(line);
    return lines;
}

std::vector<JournalEntry> journalPage(const std::vector<JournalEntry>& oldestFirst, int page) {
    std::vector<JournalEntry> rows;
    // `page` must not be negative. With 20 entries, page 2 skips 16 and yields indexes 3 down to
    // 0; a page past the end is empty.
    const std::size_t skip = static_cast<std::size_t>(page) * kJournalRows;
    for (std::size_t i = skip; i < oldestFirst.size() && rows.size() < static_cast<std::size_t>(kJournalRows); ++i) {
        rows.push_back(oldestFirst[oldestFirst.size() - 1 - i]);
    }
    return rows;
}

int journalPages(std::size_t entries) {
    // Rounds up, so 20 entries give (20 + 7) / 8 = 3 pages. An empty journal counts as one page,
    // which keeps page 0 valid.
    return entries == 0 ? 1 : static_cast<int>((entries + kJournalRows - 1) / kJournalRows);
}

namespace {

// State of one run of the page. `chosen` is a row on the current page, not an index into
// `entries`, so it goes back to 0 when the page changes. `resends` is the caller's list.
struct JournalScreen {
    Console& console;
    const FaxSettings& settings;
    std::vector<JournalEntry> entries;
    std::string bound;
    int page = 0;
    std::size_t chosen = 0;
    bool showing = false;
    std::vector<Resend>& resends;
    std::vector<JournalEntry> rows() const { return journalPage(entries, page); }
};

void drawList(JournalScreen& j) {
    drawFramedPage(j.console, "VESTRAL Fax Utility Journal",
                   keyRow({{"1-8 ", "Choose"},
                           {"Enter ", "Entry"},
                           {"S ", "Again"},
                           {"T ", "To Number"},
                           {"PgDn ", "Older"},
                           {"Esc ", "Return"}}));
    Console& console = j.console;
    printAt(console, 2, 34, fitted("Documents " + j.bound, 45));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText(kJournalHeading);
    console.setColor(7);
    const std::vector<JournalEntry> rows = j.rows();
    if (rows.empty()) printAt(console, 6, 8, "The journal is empty: no fax sent or received yet.");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every other screen row: eight entries take rows 6 to 20.
        const int row = 6 + static_cast<int>(i) * 2;
        printAt(console, row, 2, i == j.chosen ? ">" : " ");
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(journalRow(rows[i]), 72));
    }
    printAt(console, 24, 4,
            fitted("Page " + std::to_string(j.page + 1) + " of " + std::to_string(journalPages(j.entries.size())), 20));
}

bool reportThere(const JournalEntry& entry) {
    std::error_code ec;
    // Only a bare file name is looked up, so an entry holding a path cannot lead out of the
    // reports directory. The error code keeps a failed check from throwing; it counts as not
    // there.
    return !entry.report.empty() && entry.report.find('/') == std::string::npos &&
           std::filesystem::is_regular_file(reportsDirectory() / entry.report, ec);
}

void drawEntry(JournalScreen& j, const JournalEntry& entry) {
    drawFramedPage(
        j.console, "VESTRAL Fax Utility Journal",
        keyRow({{"S ", "Send Again"}, {"T ", "To Number"}, {"V ", "View Report"}, {"Esc ", "Back to the List"}}));
    printAt(j.console, 2, 34, fitted("Documents " + j.bound, 45));
    // The documents themselves are looked for, since they can be gone while the entry still names
    // them.
    const bool kept = !entry.kept.empty() && !keptDocuments(keptDirectory(), entry.kept).empty();
    int row = 4;
    for (const std::string& line : journalDetails(entry, kept, reportThere(entry))) {
        // A long reason or list of files goes on over the next rows.
        for (const std::string& piece : wrapWords(line, 74)) {
            // Text ends at row 20; what would go below is left out so that it does not run over
            // the frame.
            if (row <= 20) printAt(j.console, row++, 4, fitted(piece, 75));
        }
    }
}

// What a key leads to: Stay and Beep keep the page open, Leave ends it with false and Resend with
// true.
enum class JournalNext { Stay, Beep, Leave, Resend };

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The chosen fax's report on the terminal, through this FAX's own VIEW;
// made first when the line has none.
JournalNext viewReport(JournalScreen& j) {
    const std::vector<JournalEntry> rows = j.rows();
    if (rows.empty()) return JournalNext::Beep;
    const JournalEntry& entry = rows[j.chosen];
    // Received faxes and those still in the outbox are turned away before a report could be made
    // for them.
    if (entry.direction != "send" || entry.inOutbox()) {
        showMessage(j.console, "Only a fax sent on a line has a transmission report.");
        return JournalNext::Beep;
    }
    char self[4096];
    // Finds the running program itself, so the viewer is the same FAX whatever the search path
    // holds. readlink() writes no closing zero; the string below is built from the length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        showMessage(j.console, "Cannot find this FAX program to show the report.");
        return JournalNext::Beep;
    }
    const std::string fax(self, static_cast<std::size_t>(n));
    std::string error;
    bool madeNow = false;
    const std::filesystem::path pdf = reportFile(entry, madeNow, error);
    if (pdf.empty()) {
        showMessage(j.console, "No report: " + printable(error));
        return JournalNext::Beep;
    }
    const std::string shell = shellQuoted(fax) + " VIEW " + shellQuoted(pdf.string());
    // The viewer's last lines go on a cleared screen, not over the page's frame.
    j.console.clearScreen();
    j.console.present();
    j.console.runCommand("FAX VIEW (the transmission report)", shell);
    // The viewer has used the screen, so the view that was up before is painted again in full.
    if (j.showing) {
        drawEntry(j, entry);
    } else {
        drawList(j);
    }
    return JournalNext::Stay;
}

JournalNext resend(JournalScreen& j, bool typed) {
    const std::vector<JournalEntry> rows = j.rows();
    if (rows.empty()) return JournalNext::Beep;
    const JournalEntry& entry = rows[j.chosen];
    // Checked against the directory at the moment of the key, not from what the page showed
    // earlier.
    if (entry.direction != "send" || entry.kept.empty() || keptDocuments(keptDirectory(), entry.kept).empty()) {
        showMessage(j.console, entry.direction != "send" ? "Only a fax that was sent can be sent again."
                               : entry.kept.empty() && entry.inOutbox()
                                   ? "That fax waits in the outbox: the outbox page (O) sends it."
                                   : "The documents of that fax are not kept (" + j.bound + ").");
        return JournalNext::Beep;
    }
    std::string dial = entry.number;
    if (typed) {
        const std::optional<std::string> number =
            askDialableNumber(j.console, "Send it to number: ", j.settings.accessCode);
        // No number given means the user backed out: nothing is noted and the page stays.
        if (!number) return JournalNext::Stay;
        dial = *number;
    }
    // Holds the name of the kept documents, the number and the time to the minute. S takes the
    // number from the journal, T the one just typed.
    j.resends.push_back({entry.kept, dial, entry.time.substr(0, 16)});
    return JournalNext::Resend;
}

JournalNext onKey(JournalScreen& j, const KeyPress& key) {
    const char c = pageKey(key);
    if (c == kEscKey) {
        // Esc goes back one level: from an entry to the list, and from the list out of the page.
        if (!j.showing) return JournalNext::Leave;
        j.showing = false;
        drawList(j);
        return JournalNext::Stay;
    }
    // S, T and V come before the test of `showing` because they work in both views, each on the
    // chosen row.
    if (c == 'S' || c == 'T') return resend(j, c == 'T');
    if (c == 'V') return viewReport(j);
    // Paging and choosing stop here while an entry is up; otherwise `chosen` could move away from
    // the entry on the screen.
    if (j.showing) return JournalNext::Beep;
    if (key.isExtended(key::kPageDown) || key.isExtended(key::kPageUp)) {
        const int next = j.page + (key.isExtended(key::kPageDown) ? 1 : -1);
        if (next < 0 || next >= journalPages(j.entries.size())) return JournalNext::Beep;
        j.page = next;
        j.chosen = 0;
        drawList(j);
        return JournalNext::Stay;
    }
    const std::vector<JournalEntry> rows = j.rows();
    // '8' picks index 7, if the page has that many rows; on a shorter page it ends in the beep
    // below.
    if (c >= '1' && c <= '8' && static_cast<std::size_t>(c - '1') < rows.size()) {
        j.chosen = static_cast<std::size_t>(c - '1');
        drawList(j);
        return JournalNext::Stay;
    }
    // The test for rows keeps Enter in an empty journal from reaching rows[j.chosen].
    if (c == static_cast<char>(key::kEnter) && !rows.empty()) {
        j.showing = true;
        drawEntry(j, rows[j.chosen]);
        return JournalNext::Stay;
    }
    return JournalNext::Beep;
}

}  // namespace

bool runJournalPage(Console& console, const FaxSettings& settings, std::vector<Resend>& resends) {
    // The values follow the order of the members, so a new member needs its place here too. The
    // text for the keeping bound is made once and shown in both views.
    JournalScreen j{console, settings, {}, describeBound(keepBound(settings)), 0, 0, false, resends};
    std::string error;
    const bool read = readJournal(journalPath(), j.entries, error);
    drawList(j);
    // Shown after the list is drawn, so that the page does not cover the message.
    if (!read) showMessage(console, "Cannot read the journal: " + error);
    for (;;) {
        const JournalNext next = onKey(j, console.waitKey());
        if (next == JournalNext::Leave) return false;
        if (next == JournalNext::Resend) return true;
        if (next == JournalNext::Beep) console.beep();
    }
}

}  // namespace vestral::fax
