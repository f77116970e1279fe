/*
 * Shows the fax settings in an 80-column frame and changes them in place, one key at a time. A
 * table of fields drives the drawing, the key lookup and the editing; other keys open pages for
 * received faxes, server jobs, the outbox and the journal, each with its own key loop. Pages that
 * pick faxes to send only hand back what was picked: optionsCommand closes the terminal and saves
 * the settings before it sends. What the line, the server and the journal hold comes through
 * OptionsSources, so a caller can supply its own.
 */
#include "fax/options_screen.hpp"

#include <algorithm>
#include <cstdint>

#include "console/box_chars.hpp"
#include "console/curses_terminal.hpp"
#include "console/field_editor.hpp"
#include "fax/dial_cleaner.hpp"
#include "fax/efax_backend.hpp"
#include "fax/fax_command.hpp"
#include "fax/hylafax_backend.hpp"
#include "fax/journal_page.hpp"
#include "fax/kept_documents.hpp"
#include "fax/phone_names.hpp"
#include "fax/process.hpp"
#include "fax/report.hpp"
#include "fax/send_later.hpp"

namespace vestral::fax {

namespace {

// Values are drawn 55 wide from here, so they end in column 78, inside the frame at column 80.
constexpr int kValueColumn = 24;
constexpr int kMessageRow = 23;

// One row of the screen, of three kinds: a null value is the fax line, choices make a value that a
// key steps through, and the rest is text of up to maxLength characters. Keys must stay clear of
// Q, R, S, L and O, which runOptionsScreen takes before it searches the table; a field with one of
// those would not be reached.
struct Field {
    char key;
    int row;
    const char* label;
    std::string FaxSettings::*value;  // nullptr for the fax line
    int maxLength;
    // The values a key steps through, for a choice rather than a text.
    const char* const* choices = nullptr;
};

// The nullptr ends each list; nextChoice looks for it, as no length is kept.
constexpr const char* kResolutions[] = {"fine", "normal", nullptr};
constexpr const char* kCoverChoices[] = {"never", "always", "ask", nullptr};

// A blank row under each value: the field editor's caret runs there.
constexpr Field kFields[] = {
    {'A', 4, "Fax Line:", nullptr, 0},
    {'B', 6, "HylaFAX Host:", &FaxSettings::hylafaxHost, 40},
    {'C', 7, "HylaFAX Port:", &FaxSettings::hylafaxPort, 5},
    {'D', 8, "HylaFAX User:", &FaxSettings::hylafaxUser, 30},
    {'E', 9, "sendfax Options:", &FaxSettings::sendfaxOptions, 54},
    {'F', 11, "efax Device:", &FaxSettings::efaxDevice, 54},
    {'G', 12, "Station Number:", &FaxSettings::efaxFrom, 20},
    {'H', 13, "Station Name:", &FaxSettings::efaxName, 40},
    {'I', 14, "Modem Class:", &FaxSettings::efaxClass, 3},
    {'J', 15, "efax Options:", &FaxSettings::efaxOptions, 54},
    {'K', 17, "Outbox:", &FaxSettings::outbox, 54},
    {'M', 19, "Resolution:", &FaxSettings::resolution, 0, kResolutions},
    {'N', 20, "Cover Page:", &FaxSettings::cover, 0, kCoverChoices},
};

// One function serves both choice fields, since their values do not overlap. A value from the
// settings that is on neither list is shown as it stands.
std::string choiceDescription(const std::string& value) {
    if (value == "fine") return "fine    (204 x 196 dpi, about 40 s a page)";
    if (value == "normal") return "normal  (204 x 98 dpi, about 20 s a page)";
    if (value == "never") return "never";
    if (value == "always") return "always  (a line of text is asked for)";
    if (value == "ask") return "ask     (C at each send puts one in front)";
    return value;
}

// Steps to the following value and from the last back to the first: never, always, ask, never. A
// value that is not on the list becomes the first one, so a key press brings any odd setting back
// into range.
std::string nextChoice(const Field& field, const std::string& value) {
    for (const char* const* c = field.choices; *c != nullptr; ++c) {
        if (value == *c) return c[1] != nullptr ? c[1] : field.choices[0];
    }
    return field.choices[0];
}

// The phone book beside, for names in the lists.
const PhoneNames& listNames() {
    // Read at the first name looked up and kept until the program ends, so a later change to the
    // phone book does not show on these pages.
    static const PhoneNames names = PhoneNames::fromCurrentDirectory();
    return names;
}

std::string named(const std::string& number) { return withName(listNames().nameFor(number), number); }

// What the efax script uses when a field is left empty.
const char* efaxDefault(std::string FaxSettings::*field) {
    if (field == &FaxSettings::efaxFrom) return "+1 800 555 5555 (efax's default)";
    if (field == &FaxSettings::efaxName) return "Put Your Name Here (efax's default)";
    if (field == &FaxSettings::efaxClass) return "(efax asks the modem; 1, 2 or 2.0)";
    return nullptr;
}

std::string_view lineDescription(Backend backend) {
    switch (backend) {
    case Backend::Hylafax:
        return "hylafax  (a HylaFAX server, B to E)";
    case Backend::Efax:
        return "efax     (one local modem, F to J)";
    // Leaves the switch for the return below it, which thus also answers for a value outside the
    // enumeration.
    case Backend::Spool:
        break;
    }
    return "spool    (no fax line: sends wait in K)";
}

void printAt(Console& console, int row, int column, std::string_view text) {
    console.placeCursor(row, column);
    console.printText(text);
}

// Cuts or pads to exactly the width, so a new text wipes the longer one it replaces: "abc" in 5
// becomes "abc" and two blanks. printable() goes first, so that the width is measured on what is
// really printed.
std::string fitted(std::string_view text, std::size_t width) {
    std::string out = printable(text).substr(0, width);
    out.resize(width, ' ');
    return out;
}

// From column 4 this reaches column 78 and leaves the frame alone.
constexpr std::size_t kMessageWidth = 75;

// The text is padded to the whole row, so each message replaces the one before, and an empty text
// clears the row.
void showMessage(Console& console, std::string_view text) {
    printAt(console, kMessageRow, 4, fitted(text, kMessageWidth));
}

// The order of the tests matters: the fax line has a null member pointer and must leave before the
// value is read. For an empty outbox or efax field, the default is only drawn; the setting itself
// stays empty.
void drawValue(Console& console, const FaxSettings& settings, const Field& field) {
    if (field.value == nullptr) {
        printAt(console, field.row, kValueColumn, fitted(lineDescription(settings.backend), 55));
        return;
    }
    const std::string& value = settings.*field.value;
    if (field.choices != nullptr) {
        printAt(console, field.row, kValueColumn, fitted(choiceDescription(value), 55));
        return;
    }
    if (field.value == &FaxSettings::outbox && value.empty()) {
        printAt(console, field.row, kValueColumn, fitted(defaultOutbox().string(), 55));
        return;
    }
    // Fields without a default get nullptr here and are drawn as they are, even when empty.
    if (const char* fallback = efaxDefault(field.value); fallback != nullptr && value.empty()) {
        printAt(console, field.row, kValueColumn, fitted(fallback, 55));
        return;
    }
    printAt(console, field.row, kValueColumn, fitted(value, 55));
}

void drawOutbox(Console& console, const std::vector<OutboxJob>& outbox) {
    std::string text;
    if (outbox.empty()) {
        text = "The outbox is empty.";
    } else {
        // The page under O has the dates and numbers; this row must fit.
        const OutboxJob& oldest = outbox.front();
        // The list comes from listOutbox, oldest first, so its front gives the "since" time. The
        // first 16 characters drop the seconds: "2026-12-22 19:31:05" becomes "2026-12-22 19:31".
        text = std::to_string(outbox.size()) + (outbox.size() == 1 ? " fax waits" : " faxes wait") +
               " in the outbox (since " + oldest.submitted.substr(0, 16) + ")";
    }
    printAt(console, 18, kValueColumn, fitted(text, 55));
}

// The key name is printed in colour 15 and its label in 7. The colour is left at 7, which the
// callers rely on for what they print next.
void keyLabel(Console& console, int column, std::string_view name, std::string_view label) {
    console.placeCursor(22, column);
    console.setColor(15);
    console.printText(std::string(name) + " ");
    console.setColor(7);
    console.printText(label);
}

// Draws everything anew and clears the message row with the rest, so a message has to be shown
// after this call.
void drawScreen(Console& console, const FaxSettings& settings, const std::string& settingsFile) {
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, "VESTRAL Fax Utility Options");
    printAt(console, 2, 34, fitted(settingsFile, 45));
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    for (const Field& field : kFields) {
        console.placeCursor(field.row, 4);
        console.setColor(15);
        console.printText(std::string(1, field.key) + ":");
        console.setColor(7);
        console.printText(std::string(" ") + field.label);
        drawValue(console, settings, field);
    }
    // The outbox is read from disk at each draw, so the count is right again after a page has
    // copied or deleted jobs.
    drawOutbox(console, listOutbox(outboxDirectory(settings)));
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    keyLabel(console, 4, "A-N", "Change");
    keyLabel(console, 16, "O", "Outbox");
    keyLabel(console, 26, "R", "Received");
    keyLabel(console, 38, "S", "Jobs");
    keyLabel(console, 46, "L", "Journal");
    keyLabel(console, 57, "Q", "Save");
    keyLabel(console, 65, "Esc", "Discard");
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

// The digits 1 to 9 choose a row; jobs past the ninth are counted on the page but not listed.
constexpr int kOutboxRows = 9;

// "2026-12-22 19:31:05" as "2026-12-22 19:31".
std::string minutes(const std::string& submitted) { return submitted.substr(0, 16); }

void drawOutboxPage(Console& console, const std::vector<OutboxJob>& jobs, std::size_t chosen) {
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, "VESTRAL Fax Utility Outbox");
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText("No. Queued           Number               Pages Documents");
    console.setColor(7);
    if (jobs.empty()) printAt(console, 6, 8, "The outbox is empty.");
    // The marker goes to the row whose index equals chosen, counted from 0; with an empty list
    // there is no row and so no marker.
    for (std::size_t i = 0; i < jobs.size() && i < kOutboxRows; ++i) {
        const OutboxJob& job = jobs[i];
        std::string documents;
        for (const std::string& d : job.documents) documents += (documents.empty() ? "" : ", ") + d;
        const int row = 6 + static_cast<int>(i) * 2;
        printAt(console, row, 2, i == chosen ? ">" : " ");
        // The columns are 4, 17, 21, 6 and 24 wide, 72 in all, and follow the heading above. A
        // scheduled job shows when it is to go, as "at 12-24 18:00", in place of when it was
        // queued.
        printAt(console, row, 4,
                fitted(std::to_string(i + 1) + ".", 4) +
                    fitted(job.sendAt.empty() ? minutes(job.submitted) : "at " + job.sendAt.substr(5), 17) +
                    fitted(named(job.number), 21) +
                    fitted(job.pages.empty() ? "?" : job.pages, 6) + fitted(documents, 24));
    }
    if (jobs.size() > kOutboxRows) {
        printAt(console, 20, 8, std::to_string(jobs.size() - kOutboxRows) + " more; send or delete these first.");
    }
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    keyLabel(console, 4, "1-9", "Choose");
    keyLabel(console, 16, "S", "Send");
    keyLabel(console, 25, "A", "Send All");
    keyLabel(console, 38, "C", "Copy");
    keyLabel(console, 47, "D", "Delete");
    keyLabel(console, 58, "Esc", "Return");
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

// A page of numbered rows (up to nine) under a title and a heading.
void drawListPage(Console& console, const std::string& title, const std::string& heading,
                  const std::vector<std::string>& rows, const std::string& empty, std::size_t chosen, bool marked,
                  const std::vector<std::pair<std::string, std::string>>& keys) {
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, title);
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText(heading);
    console.setColor(7);
    if (rows.empty()) printAt(console, 6, 8, empty);
    for (std::size_t i = 0; i < rows.size() && i < kOutboxRows; ++i) {
        const int row = 6 + static_cast<int>(i) * 2;
        // A page where nothing can be chosen passes marked as false, and its value of chosen is
        // then not used.
        if (marked) printAt(console, row, 2, i == chosen ? ">" : " ");
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(rows[i], 72));
    }
    if (rows.size() > kOutboxRows) printAt(console, 20, 8, std::to_string(rows.size() - kOutboxRows) + " more.");
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    int column = 4;
    for (const auto& [name, label] : keys) {
        keyLabel(console, column, name, label);
        // keyLabel puts one blank between name and label, and two more part it from the next:
        // "1-9" and "Choose" take 3 + 6 + 3 = 12, so a second key starts in column 16.
        column += static_cast<int>(name.size() + label.size()) + 3;
    }
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

std::string column(const std::string& text, std::size_t width) { return fitted(text, width); }

// What R would store next, oldest first.
void runReceivedPage(Console& console, const FaxSettings& settings, const OptionsSources& sources) {
    std::vector<std::string> rows;
    std::string error;
    std::string note;
    if (settings.backend == Backend::Spool) {
        note = "No fax line is configured: nothing is received.";
    } else {
        // present() brings the message to the screen before the line is asked, which holds the
        // page up until it answers.
        showMessage(console, "Asking the fax line...");
        console.present();
        // Nothing at all means that the line could not be asked; an empty list means that no fax
        // waits. The two get different notes.
        const std::optional<std::vector<WaitingFax>> faxes = sources.waiting(settings, error);
        if (!faxes) {
            note = "Cannot list the received faxes: " + error;
        } else {
            for (const WaitingFax& fax : *faxes) {
                rows.push_back(column(fax.received, 17) + column(fax.pages, 6) + column(fax.sender, 22) + fax.file);
            }
            note = rows.empty() ? "" : "R stores them in this order, one for each name given.";
        }
    }
    drawListPage(console, "VESTRAL Fax Utility Received Faxes", "No. Received         Pages Sender                File",
                 rows, "No received fax waits to be stored.", 0, false, {{"Esc", "Return"}});
    // The note comes after the page, because drawing the page clears the message row. The list is
    // read once, so a fax that arrives meanwhile shows when the page is opened again.
    showMessage(console, note);
    for (;;) {
        if (console.waitKey().isCharacter(key::kEsc)) return;
        console.beep();
    }
}

// This user's jobs on the HylaFAX server; C cancels the chosen one.
void runJobsPage(Console& console, const FaxSettings& settings, const OptionsSources& sources) {
    // Returns before anything is drawn, so the options stay on the screen with this message under
    // them; the caller skips its redraw in this case.
    if (settings.backend != Backend::Hylafax) {
        showMessage(console, "Jobs are kept by a HylaFAX server: choose it as the fax line (A) first.");
        console.beep();
        return;
    }
    std::size_t chosen = 0;
    std::string note;
    // Each turn asks the server again and draws the page; the inner loop then waits for a key that
    // changes something. So choosing a row refreshes the list too, and a cancelled job is shown as
    // the server then has it.
    for (;;) {
        showMessage(console, "Asking the server...");
        console.present();
        std::string error;
        const std::optional<std::vector<ServerJob>> jobs = sources.jobs(settings, error);
        std::vector<std::string> rows;
        if (jobs) {
            for (const ServerJob& job : *jobs) {
                rows.push_back(column(job.id, 6) + column(named(job.number), 21) + column(job.state, 20) +
                               column(job.pages, 7) + job.tries);
            }
        }
        // The list may have become shorter since the last turn; the mark goes back to the first
        // row so that it does not point past the end.
        if (chosen >= rows.size()) chosen = 0;
        drawListPage(console, "VESTRAL Fax Utility Jobs on the Server",
                     "No. Job   Number               State               Pages  Tries", rows,
                     jobs ? "No job of yours is queued on the server." : "Cannot list the jobs: " + error, chosen, true,
                     {{"1-9", "Choose"}, {"C", "Cancel"}, {"Esc", "Return"}});
        showMessage(console, note);
        for (;;) {
            const KeyPress key = console.waitKey();
            if (key.isCharacter(key::kEsc)) return;
            const char c = static_cast<char>(key.code);
            // isCharacter() is tested before c is used, so the code of an extended key is not
            // taken for a digit. A digit beyond the rows shown falls through to the beep.
            if (key.isCharacter() && c >= '1' && c <= '9' &&
                static_cast<std::size_t>(c - '1') < std::min<std::size_t>(rows.size(), kOutboxRows)) {
                chosen = static_cast<std::size_t>(c - '1');
                break;
            }
            // jobs is empty-handed after a failed query, so both tests are needed before the
            // chosen job is read.
            if (key.isCharacter() && (c == 'c' || c == 'C') && jobs && !jobs->empty()) {
                // The question names the job from the list on the screen, and the same entry gives
                // the id to cancel, so what is asked and what is cancelled agree.
                showMessage(console, "Cancel job " + (*jobs)[chosen].id + " to " + named((*jobs)[chosen].number) +
                                         "? Y cancels it.");
                const KeyPress answer = console.waitKey();
                // cancel() returns the text to show. It is kept in note because the next turn
                // draws the page anew, and it is shown again at each turn until another answer
                // replaces it.
                note = answer.isCharacter('y') || answer.isCharacter('Y') ? sources.cancel(settings, (*jobs)[chosen].id)
                                                                          : "Kept.";
                break;
            }
            console.beep();
        }
    }
}

// A number typed on the message row; nothing when it is left empty. One
// that cannot be dialled is said and asked for again.
std::optional<std::string> askNumber(Console& console, const std::string& prompt) {
    for (;;) {
        showMessage(console, prompt);
        std::string typed;
        console.showCursor(CursorShape::Normal);
        // The field starts right after the prompt: "Copy to number: " has 16 characters, so typing
        // begins in column 20, and 30 characters end in column 49.
        editField(console, kMessageRow, 4 + static_cast<int>(prompt.size()), false, typed, 30);
        console.showCursor(CursorShape::Hidden);
        if (typed.find_first_not_of(' ') == std::string::npos) {
            showMessage(console, "");
            return std::nullopt;
        }
        const CleanNumber number = cleanDialString(typed);
        // The text is returned as typed, not as cleaned: the outbox copy needs both forms, and
        // cleans it again itself.
        if (number.ok()) return typed;
        showMessage(console, number.problem);
        console.beep();
        // Waits for a key so that the problem can be read before the prompt takes its row again;
        // the next round starts with an empty field.
        console.waitKey();
    }
}

// The outbox page; true when jobs were chosen to be sent (in `toSend`).
bool runOutboxPage(Console& console, const FaxSettings& settings, std::vector<std::string>& toSend) {
    const std::filesystem::path outbox = outboxDirectory(settings);
    // jobs is what the page shows and what chosen counts in. It is read again after a copy or a
    // delete, and not in between.
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    std::size_t chosen = 0;
    drawOutboxPage(console, jobs, chosen);
    for (;;) {
        const KeyPress key = console.waitKey();
        if (key.isCharacter(key::kEsc)) return false;
        if (!key.isCharacter()) {
            console.beep();
            continue;
        }
        // Letters work in either case: 's' is 115, less 32 is 83, which is 'S'. Other codes pass
        // unchanged.
        const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
        if (c >= '1' && c <= '9' &&
            static_cast<std::size_t>(c - '1') < std::min<std::size_t>(jobs.size(), kOutboxRows)) {
            chosen = static_cast<std::size_t>(c - '1');
            drawOutboxPage(console, jobs, chosen);
            continue;
        }
        // These four keys work on a job, and jobs[chosen] does not exist in an empty list.
        if ((c == 'S' || c == 'A' || c == 'D' || c == 'C') && jobs.empty()) {
            showMessage(console, "The outbox is empty.");
            console.beep();
            continue;
        }
        if (c == 'S' || c == 'A') {
            if (settings.backend == Backend::Spool) {
                showMessage(console, "Choose a fax line first (A on the options); the faxes stay in the outbox.");
                console.beep();
                continue;
            }
            // S hands back the marked job alone, A each job of the outbox, those past the ninth
            // row included. Only names are handed back; the sending comes after the screen is
            // closed.
            if (c == 'S') {
                toSend.push_back(jobs[chosen].name);
            } else {
                for (const OutboxJob& job : jobs) toSend.push_back(job.name);
            }
            return true;
        }
        if (c == 'C') {
            // A copy of the queued fax for one more recipient, its own job.
            const OutboxJob& job = jobs[chosen];
            const std::optional<std::string> dial = askNumber(console, "Copy to number: ");
            if (!dial) continue;
            std::vector<std::string> documents;
            for (const std::string& d : job.documents) {
                // Names read from job.txt count only as files straight inside the job's directory:
                // one with a slash, "." or ".." would lead elsewhere and is passed over.
                if (d.find('/') == std::string::npos && d != "." && d != "..") documents.push_back((outbox / job.name / d).string());
            }
            if (documents.empty()) {
                showMessage(console, "That fax has no documents left to copy.");
                console.beep();
                continue;
            }
            // askNumber has let through only a text that cleans well, so the result needs no
            // second test.
            const CleanNumber number = cleanDialString(*dial);
            const SpoolResult copy = queueInOutbox(outbox, documents, number.number, *dial, parseScheduleText(job.sendAt));
            jobs = listOutbox(outbox);
            // Drawn before the message, as the page clears the message row.
            drawOutboxPage(console, jobs, chosen);
            showMessage(console, copy.ok ? "Copied: the fax to " + named(number.number) + " waits in the outbox too."
                                         : (copy.lines.empty() ? std::string("Not copied.") : copy.lines.front()));
            continue;
        }
        if (c == 'D') {
            showMessage(console, "Delete the fax to " + named(jobs[chosen].number) + " queued " +
                                     minutes(jobs[chosen].submitted) + "? Y deletes it.");
            const KeyPress answer = console.waitKey();
            if (answer.isCharacter('y') || answer.isCharacter('Y')) {
                std::error_code ec;
                // The name is that of a directory found in the outbox, not a text from job.txt.
                // The error form keeps a failed removal from throwing past the screen.
                std::filesystem::remove_all(outbox / jobs[chosen].name, ec);
                // Read again even when the removal failed, so the page shows what is still there.
                // The mark goes to the first row, because the old index may now be past the end.
                jobs = listOutbox(outbox);
                chosen = 0;
                drawOutboxPage(console, jobs, chosen);
                showMessage(console, ec ? "Cannot delete it: " + ec.message() : std::string("Deleted."));
            } else {
                showMessage(console, "Kept.");
            }
            continue;
        }
        console.beep();
    }
}

void drawJournalPage(Console& console, const std::vector<JournalEntry>& entries, int page, std::size_t chosen,
                     const std::string& bound) {
    std::vector<std::string> rows;
    // page counts from 0, though the foot of the screen shows it from 1, and chosen is a row
    // within this page, not within the whole journal.
    for (const JournalEntry& e : journalPage(entries, page)) rows.push_back(journalRow(e));
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, "VESTRAL Fax Utility Journal");
    printAt(console, 2, 34, fitted("Documents " + bound, 45));
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText(kJournalHeading);
    console.setColor(7);
    if (rows.empty()) printAt(console, 6, 8, "The journal is empty: no fax sent or received yet.");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = 6 + static_cast<int>(i) * 2;
        printAt(console, row, 2, i == chosen ? ">" : " ");
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(rows[i], 72));
    }
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    keyLabel(console, 4, "1-8", "Choose");
    keyLabel(console, 16, "Enter", "Entry");
    keyLabel(console, 29, "S", "Again");
    keyLabel(console, 38, "T", "To Number");
    keyLabel(console, 51, "PgDn", "Older");
    keyLabel(console, 63, "Esc", "Return");
    printAt(console, 24, 4,
            fitted("Page " + std::to_string(page + 1) + " of " + std::to_string(journalPages(entries.size())), 20));
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

void drawJournalEntry(Console& console, const JournalEntry& entry) {
    // Blanks only the inside, columns 2 to 79, so the frame and the title of the list stay and no
    // full redraw is needed.
    for (int row = 4; row <= 20; ++row) printAt(console, row, 2, std::string(78, ' '));
    // An entry may name kept documents that are gone by now, so the directory is looked at as well
    // before the details are told.
    const bool kept = !entry.kept.empty() && !keptDocuments(keptDirectory(), entry.kept).empty();
    int row = 4;
    for (const std::string& line : journalDetails(entry, kept)) {
        // A long reason or list of files goes on over the next rows.
        for (const std::string& piece : wrapWords(line, 74)) {
            // Row 21 is the frame, so what does not fit by row 20 is left out.
            if (row <= 20) printAt(console, row++, 4, fitted(piece, 75));
        }
    }
    // The list's key row is longer than this one; without the blanks, its last labels would remain
    // beside the new ones.
    printAt(console, 22, 2, std::string(78, ' '));
    keyLabel(console, 4, "S", "Send Again");
    keyLabel(console, 19, "T", "To Number");
    keyLabel(console, 32, "Esc", "Back to the List");
}

// The journal, newest first; S sends the chosen fax again, T to a number
// typed: true (with the resend in `resends`) when one was chosen.
bool runJournalPage(Console& console, const FaxSettings& settings, const OptionsSources& sources,
                    std::vector<Resend>& resends) {
    std::vector<JournalEntry> entries;
    std::string error;
    // A caller's OptionsSources may leave the journal source empty; the user's own journal is then
    // read.
    const bool read =
        sources.journal ? sources.journal(entries, error) : readJournal(journalPath(), entries, error);
    int page = 0;
    std::size_t chosen = 0;
    // Tells which view is up, the list or one entry. Esc goes back one step, from the entry to the
    // list and from the list to the options. Digits, Enter and the page keys work only in the
    // list, S and T in both.
    bool showing = false;
    const std::string bound = describeBound(keepBound(settings));
    drawJournalPage(console, entries, page, chosen, bound);
    if (!read) showMessage(console, "Cannot read the journal: " + error);
    for (;;) {
        // Taken anew at each key, so the rows match the page that the last key left on the screen.
        const std::vector<JournalEntry> rows = journalPage(entries, page);
        const KeyPress key = console.waitKey();
        if (key.isCharacter(key::kEsc)) {
            if (!showing) return false;
            showing = false;
            drawJournalPage(console, entries, page, chosen, bound);
            continue;
        }
        const int pages = journalPages(entries.size());
        if ((key.isExtended(key::kPageDown) || key.isExtended(key::kPageUp)) && !showing) {
            const int next = page + (key.isExtended(key::kPageDown) ? 1 : -1);
            // With 3 pages, the valid ones are 0 to 2: PgUp on 0 gives -1 and PgDn on 2 gives 3,
            // and both beep.
            if (next < 0 || next >= pages) {
                console.beep();
                continue;
            }
            page = next;
            chosen = 0;
            drawJournalPage(console, entries, page, chosen, bound);
            continue;
        }
        // Past this point rows[chosen] exists: the page has rows, a digit is taken only when its
        // row is there, and turning the page sets chosen back to 0.
        if (!key.isCharacter() || rows.empty()) {
            console.beep();
            continue;
        }
        const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
        if (c >= '1' && c <= '8' && !showing && static_cast<std::size_t>(c - '1') < rows.size()) {
            chosen = static_cast<std::size_t>(c - '1');
            drawJournalPage(console, entries, page, chosen, bound);
            continue;
        }
        if (key.isCharacter(key::kEnter) && !showing) {
            showing = true;
            drawJournalEntry(console, rows[chosen]);
            continue;
        }
        if (c == 'S' || c == 'T') {
            const JournalEntry& entry = rows[chosen];
            // The kept directory is looked at when the key is pressed, as the documents may have
            // gone since the entry was written. The message gives the first reason that fits: not
            // a sent fax, still in the outbox with nothing kept, or documents no longer there.
            if (entry.direction != "send" || entry.kept.empty() ||
                keptDocuments(keptDirectory(), entry.kept).empty()) {
                showMessage(console, entry.direction != "send" ? "Only a fax that was sent can be sent again."
                                     : entry.kept.empty() && entry.line == "outbox"
                                         ? "That fax waits in the outbox: the outbox page (O) sends it."
                                         : "The documents of that fax are not kept (" + bound + ").");
                console.beep();
                continue;
            }
            std::string dial = entry.number;
            if (c == 'T') {
                const std::optional<std::string> typed = askNumber(console, "Send it to number: ");
                // Left empty, the number cancels only the resend; the view and the chosen entry
                // stay as they were.
                if (!typed) continue;
                dial = *typed;
            }
            if (settings.backend == Backend::Spool) {
                showMessage(console, "No fax line: it is queued in the outbox again.");
            }
            // Nothing is sent here: the caller gets the name of the kept documents, the number and
            // the time of the first sending.
            resends.push_back({entry.kept, dial, entry.time.substr(0, 16)});
            return true;
        }
        console.beep();
    }
}

// One key goes round the three lines: spool, HylaFAX, efax and back to spool.
Backend nextBackend(Backend backend) {
    switch (backend) {
    case Backend::Spool:
        return Backend::Hylafax;
    case Backend::Hylafax:
        return Backend::Efax;
    case Backend::Efax:
        break;
    }
    return Backend::Spool;
}

// Why the typed value cannot be kept, as the message for the screen.
std::string valueProblem(const Field& field, const std::string& text) {
    if (field.value == &FaxSettings::hylafaxHost) return hostProblem(text);
    if (field.value == &FaxSettings::hylafaxPort) return portProblem(text);
    if (field.value == &FaxSettings::hylafaxUser) return userProblem(text);
    if (field.value == &FaxSettings::efaxDevice) {
        const std::string problem = efaxDeviceProblem(text);
        // The check gives a phrase without its subject, so it is made a sentence here; an empty
        // result has to stay empty, as that means the value is good.
        return problem.empty() ? problem : "The device " + problem + ".";
    }
    if (field.value == &FaxSettings::efaxFrom || field.value == &FaxSettings::efaxName ||
        field.value == &FaxSettings::efaxClass) {
        return efaxIdentityProblem(field.value == &FaxSettings::efaxFrom   ? "number"
                                   : field.value == &FaxSettings::efaxName ? "name"
                                                                           : "class",
                                   text);
    }
    if (field.value == &FaxSettings::efaxOptions) {
        // The words are checked one by one, and the first refused one is named in the message.
        for (const std::string& word : splitWords(text, true)) {
            const std::string problem = efaxOptionProblem(word);
            if (!problem.empty()) return word + " " + problem;
        }
    }
    // Fields without a check above, such as the sendfax options and the outbox, take what is
    // typed.
    return {};
}

// Works on a copy and writes the setting only once the text is accepted. The field must have a
// value: the caller deals with the fax line, whose pointer is null, before it gets here.
void editValue(Console& console, FaxSettings& settings, const Field& field) {
    std::string& value = settings.*field.value;
    // A refused value comes back as typed, to be put right.
    std::string text = value;
    for (;;) {
        // The value's old tail goes first: the editor prints only its text.
        printAt(console, field.row, kValueColumn, std::string(55, ' '));
        console.showCursor(CursorShape::Normal);
        // The longest fields take 54 characters, columns 24 to 77, which the 55 blanks above
        // cover.
        editField(console, field.row, kValueColumn, false, text, field.maxLength);
        console.showCursor(CursorShape::Hidden);
        // The value as it was always goes back: a way out of the field.
        if (const std::string problem = text == value ? std::string() : valueProblem(field, text); !problem.empty()) {
            showMessage(console, problem);
            console.beep();
            continue;
        }
        value = text;
        showMessage(console, "");
        break;
    }
    drawValue(console, settings, field);
}

}  // namespace

// Connects the pages to the real HylaFAX and efax calls. Each function turns the line's own types
// into rows of plain text and returns nothing when the query fails, with the reason in error.
OptionsSources realSources() {
    OptionsSources sources;
    sources.waiting = [](const FaxSettings& settings, std::string& error) -> std::optional<std::vector<WaitingFax>> {
        std::vector<WaitingFax> rows;
        if (settings.backend == Backend::Hylafax) {
            const auto faxes = waitingOnServer(settings, error);
            if (!faxes) return std::nullopt;
            for (const ReceivedFax& fax : *faxes)
                rows.push_back({isoTime(fax.received), fax.pages, fax.sender, fax.file});
            return rows;
        }
        // waitingFromEfax returns a plain list, so a filled error is the only sign of failure; it
        // is cleared first so that an older text does not count as one. The spool line does not
        // come this far, as runReceivedPage turns it away.
        error.clear();
        for (const EfaxReceived& fax : waitingFromEfax(error)) {
            // The call's time is worked out from the base name, the pages are counted, and the
            // sender stays blank.
            rows.push_back({efaxCallTime(fax.base), std::to_string(fax.pages.size()), "", fax.base});
        }
        if (!error.empty()) return std::nullopt;
        return rows;
    };
    sources.jobs = [](const FaxSettings& settings, std::string& error) -> std::optional<std::vector<ServerJob>> {
        const auto jobs = userJobs(settings, error);
        if (!jobs) return std::nullopt;
        std::vector<ServerJob> rows;
        for (const auto& [id, job] : *jobs) {
            // Pages and tries are shown as done out of all: 2 of 5 pages sent gives "2/5".
            rows.push_back({id, job.number, shortState(job),
                            std::to_string(job.pagesSent) + "/" + std::to_string(job.pagesTotal),
                            std::to_string(job.tries) + "/" + std::to_string(job.maxTries)});
        }
        return rows;
    };
    sources.cancel = [](const FaxSettings& settings, const std::string& id) { return cancelJob(settings, id); };
    sources.journal = [](std::vector<JournalEntry>& entries, std::string& error) {
        return readJournal(journalPath(), entries, error);
    };
    return sources;
}

// Changes settings as the keys come and ends with Save on Q or when a page has picked faxes to
// send, with Discard on Esc. The pages work with the settings as they stand on the screen, saved
// or not.
OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend,
                               const OptionsSources* given, std::vector<Resend>* resends) {
    const OptionsSources sources = given != nullptr ? *given : realSources();
    // Taken before the first key; Esc puts it back, so a caller that does not look at the result
    // still has the settings it came with.
    const FaxSettings original = settings;
    drawScreen(console, settings, settingsFile);
    showMessage(console, notice);
    for (;;) {
        const KeyPress key = console.waitKey();
        if (key.isCharacter(key::kEsc)) {
            settings = original;
            return OptionsChoice::Discard;
        }
        if (!key.isCharacter()) {
            console.beep();
            continue;
        }
        const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
        if (c == 'Q') return OptionsChoice::Save;
        if (c == 'R' || c == 'S') {
            if (c == 'R') {
                runReceivedPage(console, settings, sources);
            } else {
                runJobsPage(console, settings, sources);
                // Without a HylaFAX line, the jobs page drew nothing and left a message; a redraw
                // would wipe it.
                if (settings.backend != Backend::Hylafax) continue;
            }
            drawScreen(console, settings, settingsFile);
            continue;
        }
        if (c == 'L') {
            std::vector<Resend> chosen;
            // The page stands first in the test, so it opens even when the caller gave no place
            // for resends; a pick is then dropped. A pick that is taken ends the screen as Save,
            // so changes made before it are saved too.
            if (runJournalPage(console, settings, sources, chosen) && resends != nullptr) {
                *resends = std::move(chosen);
                return OptionsChoice::Save;
            }
            drawScreen(console, settings, settingsFile);
            continue;
        }
        if (c == 'O') {
            std::vector<std::string> chosen;
            // The same as for the journal: the picked jobs go to the caller and the screen ends as
            // Save.
            if (runOutboxPage(console, settings, chosen) && outboxToSend != nullptr) {
                *outboxToSend = std::move(chosen);
                return OptionsChoice::Save;
            }
            drawScreen(console, settings, settingsFile);
            continue;
        }
        const auto field =
            std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& f) { return f.key == c; });
        if (field == std::end(kFields)) {
            console.beep();
            continue;
        }
        // The fax line and the choices are stepped here and drawn at once. Only text fields may go
        // on to editValue, which reads through the member pointer.
        if (field->value == nullptr) {
            settings.backend = nextBackend(settings.backend);
            drawValue(console, settings, *field);
            continue;
        }
        if (field->choices != nullptr) {
            settings.*field->value = nextChoice(*field, settings.*field->value);
            drawValue(console, settings, *field);
            continue;
        }
        editValue(console, settings, *field);
        // The caret row and the length message may have run over the rows below.
        drawScreen(console, settings, settingsFile);
    }
}

// Loads the settings, runs the screen, and only on Save writes the file and then sends what was
// picked. The status is 0 when the options were left or saved without a pick, 1 when there is no
// terminal or the save failed, and otherwise that of the sending.
int optionsCommand() {
    const std::string path = settingsPath().string();
    // Problems in the file do not stop the screen: they become its first message, and the settings
    // that were read can be put right there.
    SettingsRead read = loadFaxSettings(path);
    std::string notice;
    // Every problem, not just the first: what the file says is not hidden.
    for (const std::string& problem : read.problems) {
        notice += (notice.empty() ? "fax.conf " : "; ") + problem;
    }
    if (!read.unusable.empty()) notice += " (choose the line with A)";
    OptionsChoice choice = OptionsChoice::Discard;
    std::vector<std::string> toSend;
    std::vector<Resend> resends;
    {
        // The end of this block destroys the console and then the terminal, so the lines said
        // below and the sending come after the screen is gone.
        std::unique_ptr<CursesTerminal> terminal = CursesTerminal::open();
        if (!terminal) {
            say("The option screen needs a terminal.");
            return 1;
        }
        Console console(*terminal);
        choice = runOptionsScreen(console, read.settings, path, notice, &toSend, nullptr, &resends);
        console.clearScreen();
        console.present();
    }
    // The screen's one message row cuts a long list: here it is whole.
    if (notice.size() > kMessageWidth) say(notice);
    if (choice == OptionsChoice::Discard) {
        say("Left the options without saving; " + printable(path) + " is as it was.");
        return 0;
    }
    try {
        // Saved before anything is sent: if the file cannot be written, the command ends here and
        // the picked faxes are not sent.
        saveFaxSettings(path, read.settings);
    } catch (const std::exception& e) {
        say(std::string("The settings were not saved: ") + printable(e.what()));
        return 1;
    }
    say("Saved the settings in " + printable(path) + ".");
    say("Fax line: " + std::string(backendName(read.settings.backend)) + ".");
    if (toSend.empty() && resends.empty()) return 0;
    // Reached only when there is something to send; leaving or just saving does not set up the
    // signal handling.
    catchEndSignals();
    // The screen ends at the first pick, so only one of the two lists is filled.
    if (!resends.empty()) return resendFromJournal(read.settings, resends);
    return sendFromOutbox(read.settings, toSend);
}

}  // namespace vestral::fax
