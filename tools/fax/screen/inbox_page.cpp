/*
 * Runs the inbox page as a loop: runInboxPage() reads the entries, draws them and hands each key
 * to onKey(), whose Next value says whether to stay, beep or leave. Entries are held oldest first
 * and turned round for display by inboxPage(). Actions that change a fax go through the Inbox,
 * then read the entries again and redraw before they show their message. Viewing and sending on
 * depend on the hooks, which have to be set before the page runs.
 */
#include "fax/screen/inbox_page.hpp"

#include <algorithm>
#include <optional>

#include "console/field_editor.hpp"
#include "fax/base/messages.hpp"
#include "fax/mail/fax_delivery.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/settings/dialled_number.hpp"
#include "fax/settings/mail_settings.hpp"

namespace vestral::fax {

namespace {

// One set of hooks for the whole program, made on first use; until setInboxHooks() fills it, V and
// F only beep.
InboxHooks& hooks() {
    static InboxHooks given;
    return given;
}

constexpr std::size_t kRows = kListRows;

struct InboxScreen {
    Console& console;
    const FaxSettings& settings;
    Inbox inbox;
    std::vector<InboxEntry> entries;
    int page = 0;
    std::size_t chosen = 0;
    // Returns copies, so a row taken from here stays valid when reload() replaces the entries.
    std::vector<InboxEntry> rows() const { return inboxPage(entries, page); }
};

void reload(InboxScreen& s) {
    std::string error;
    if (!s.inbox.read(s.entries, error)) showMessage(s.console, "Cannot read the inbox: " + error);
    // The inbox may have shrunk since the last read. inboxPages() is at least 1, so the page
    // cannot drop below 0.
    if (s.page >= inboxPages(s.entries.size())) s.page = inboxPages(s.entries.size()) - 1;
    // With no rows at all this leaves 0, which is no valid row either; onKey() checks for that
    // before it uses the choice.
    if (s.chosen >= s.rows().size()) s.chosen = 0;
}

void draw(InboxScreen& s) {
    drawFramedPage(s.console, "VESTRAL Fax Utility Inbox",
                   keyRow({{"1-7 ", "Choose"},
                           {"V ", "View"},
                           {"D ", "Done"},
                           {"F ", "Fax On"},
                           {"M ", "Mail"},
                           {"PgDn ", "Older"},
                           {"Esc ", "Return"}}));
    Console& console = s.console;
    printAt(console, 2, 34, fitted(s.inbox.dir().string(), 45));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText(kInboxHeading);
    console.setColor(7);
    const std::vector<InboxEntry> rows = s.rows();
    if (rows.empty()) printAt(console, 6, 8, "The inbox is empty: FAX receive-due brings received faxes in.");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each fax takes two screen rows, its columns and its note: the first is on 6 and 7, the
        // third on 10 and 11.
        const int row = 6 + static_cast<int>(i) * 2;
        printAt(console, row, 2, i == s.chosen ? ">" : " ");
        printAt(console, row, 4, fitted(std::to_string(i + 1) + ".", 4) + fitted(inboxRow(rows[i]), 72));
        printAt(console, row + 1, 8, fitted(inboxNote(rows[i]), 71));
    }
    printAt(console, 24, 4,
            fitted("Page " + std::to_string(s.page + 1) + " of " + std::to_string(inboxPages(s.entries.size())), 20));
}

// What a change that was not made says.
void sayUnchanged(InboxScreen& s, Inbox::Changed changed, const InboxEntry& now, const std::string& error) {
    // `now` holds the entry as it stands in the inbox, not as the page showed it, so the user
    // learns who was quicker.
    if (changed == Inbox::Changed::Meanwhile) {
        showMessage(s.console, "Changed meanwhile: fax " + now.id + " is " + now.state +
                                   (now.by.empty() ? "" : " (" + now.by + ", " + now.at + ")") + "; nothing done.");
    } else if (changed == Inbox::Changed::Gone) {
        showMessage(s.console, "That fax is no longer in the inbox.");
    } else {
        showMessage(s.console, "Not changed: " + error);
    }
    s.console.beep();
}

// A line typed on the message row; the page is drawn again after it (the
// field editor's caret row runs over the page's last row).
std::optional<std::string> askText(InboxScreen& s, const std::string& prompt, int length) {
    showMessage(s.console, prompt);
    std::string typed;
    // The field ends at the frame: a longer one would run off the screen.
    const int column = 4 + static_cast<int>(prompt.size());
    s.console.showCursor(CursorShape::Normal);
    // "Mail it to: " has 12 characters, so its field starts at column 16 and a length of 200 is
    // cut to 62.
    editField(s.console, kMessageRow, column, false, typed, std::min(length, 78 - column));
    s.console.showCursor(CursorShape::Hidden);
    draw(s);
    // Blanks alone count as no answer. What that means is up to the caller: forward() gives up,
    // mail() falls back on the addresses from the settings.
    if (typed.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    return typed;
}

// What a key leads to: Stay and Beep keep the loop of runInboxPage() going, Leave ends it with
// false and Forward with true.
enum class Next { Stay, Beep, Leave, Forward };

Next view(InboxScreen& s, const InboxEntry& entry) {
    if (!hooks().view) return Next::Beep;
    hooks().view(s.inbox.faxPath(entry).string());
    // Only a new fax becomes seen; looking at one that is done must not take that mark back.
    if (entry.state == kInboxNew) {
        InboxEntry now;
        std::string error;
        // Someone else's mark stands: it is the newer word.
        s.inbox.setState(entry, kInboxSeen, now, error);
    }
    reload(s);
    draw(s);
    return Next::Stay;
}

Next done(InboxScreen& s, const InboxEntry& entry) {
    if (entry.state == kInboxDone) {
        showMessage(s.console, "Fax " + entry.id + " is done already (" + entry.by + ", " + entry.at + ").");
        return Next::Beep;
    }
    InboxEntry now;
    std::string error;
    // setState() gets the entry as the page last read it and reports when the fax has changed or
    // gone since, so a stale screen does not overwrite another user's mark.
    const Inbox::Changed changed = s.inbox.setState(entry, kInboxDone, now, error);
    reload(s);
    draw(s);
    // sayUnchanged() has beeped already, so this returns Stay and not Beep.
    if (changed != Inbox::Changed::Changed) {
        sayUnchanged(s, changed, now, error);
        return Next::Stay;
    }
    showMessage(s.console, "Fax " + entry.id + " is done.");
    return Next::Stay;
}

Next forward(InboxScreen& s, const InboxEntry& entry) {
    if (hooks().forwards == nullptr) return Next::Beep;
    for (;;) {
        const std::optional<std::string> typed = askText(s, "Send it on to number or entry: ", 30);
        if (!typed) return Next::Stay;
        std::string dial = *typed;
        // The text is tried as a number first and as a phone book name only when it is not one.
        // The lookup takes the typed text, not `dial`, which has been through cleanDialString().
        // An unknown name leaves `dial` empty.
        if (!cleanDialString(dial, s.settings.accessCode).ok()) {
            dial = namesInBook(s.settings.accessCode)->numberNamed(*typed);
        }
        if (dial.empty()) {
            showMessage(s.console, "\"" + *typed + "\" is neither a number nor an entry of the phone book.");
            s.console.beep();
            // The next prompt uses the same message row, so the complaint waits for a key before
            // it is overwritten.
            s.console.waitKey();
            continue;
        }
        // Nothing is sent here: the fax joins the caller's list, and Next::Forward closes the
        // page. The list belongs to whoever set the hooks and must outlive the page.
        hooks().forwards->push_back(
            {s.inbox.faxPath(entry).string(), dial, "fax " + entry.id + " from " + callerOf(entry)});
        return Next::Forward;
    }
}

Next mail(InboxScreen& s, const InboxEntry& entry) {
    std::vector<MailRule> rules;
    std::string problem;
    std::vector<std::string> given;
    // Rules that cannot be parsed leave `given` empty, and the prompt then offers no default.
    if (parseMailRules(s.settings.mailTo, rules, problem)) given = mailAddressesFor(rules, entry.station, entry.name);
    for (;;) {
        const std::optional<std::string> typed =
            askText(s, given.empty() ? "Mail it to: " : "Mail it to (Enter: as mail.to says): ", 200);
        // Typed addresses replace those from the rules, they do not add to them. `to` is set
        // afresh on each round, so a rejected line leaves nothing behind.
        std::vector<std::string> to = given;
        if (typed) {
            to.clear();
            if (!parseAddresses(*typed, to, problem)) {
                showMessage(s.console, problem);
                s.console.beep();
                s.console.waitKey();
                continue;
            }
        }
        // Reached with no addresses when nothing was typed and no rule matched: the user has given
        // up.
        if (to.empty()) return Next::Stay;
        showMessage(s.console, "Mailing fax " + entry.id + "...");
        // Puts the message on the screen before mailFax() keeps the program busy.
        s.console.present();
        std::string error;
        const bool ok = mailFax(s.settings, s.inbox, entry, to, false, error);
        reload(s);
        draw(s);
        std::string list;
        for (const std::string& a : to) list += (list.empty() ? "" : ", ") + a;
        showMessage(s.console, ok ? "Mailed fax " + entry.id + " to " + list + "." : "Not mailed: " + error);
        return ok ? Next::Stay : Next::Beep;
    }
}

Next onKey(InboxScreen& s, const KeyPress& key) {
    const char c = pageKey(key);
    if (c == kEscKey) return Next::Leave;
    if (key.isExtended(key::kPageDown) || key.isExtended(key::kPageUp)) {
        const int next = s.page + (key.isExtended(key::kPageDown) ? 1 : -1);
        // Beyond either end the page stays as it is; the new number is stored only after this
        // check.
        if (next < 0 || next >= inboxPages(s.entries.size())) return Next::Beep;
        s.page = next;
        s.chosen = 0;
        draw(s);
        return Next::Stay;
    }
    // A local copy: `entry` below refers into it and stays good while the actions reload the
    // inbox.
    const std::vector<InboxEntry> rows = s.rows();
    // '3' picks index 2. A digit beyond the rows shown falls through to the switch and beeps.
    if (c >= '1' && c <= '7' && static_cast<std::size_t>(c - '1') < rows.size()) {
        s.chosen = static_cast<std::size_t>(c - '1');
        draw(s);
        return Next::Stay;
    }
    if (rows.empty() || s.chosen >= rows.size()) return Next::Beep;
    const InboxEntry& entry = rows[s.chosen];
    switch (c) {
    case 'V':
        return view(s, entry);
    case 'D':
        return done(s, entry);
    case 'F':
        return forward(s, entry);
    case 'M':
        return mail(s, entry);
    default:
        return Next::Beep;
    }
}

}  // namespace

// The widths have to match kInboxHeading; they add up to 64, within the 72 columns draw() gives
// the row.
std::string inboxRow(const InboxEntry& e) {
    return padded(e.received, 17) + padded(callerOf(e), 32) + padded(std::to_string(e.pages), 7) + padded(e.state, 8);
}

// Joins the parts that apply with "; ", as in "done by desk 14:05; not mailed: no answer". It is
// empty for a new fax with nothing else to tell.
std::string inboxNote(const InboxEntry& e) {
    std::string note;
    if (e.state != kInboxNew && !e.by.empty()) note = e.state + " by " + e.by + " " + e.at;
    const auto add = [&](const std::string& part) { note += (note.empty() ? "" : "; ") + part; };
    // A mailing that went through hides the error of another attempt.
    if (!e.mailed.empty()) {
        add("mailed " + e.mailed + " to " + e.mailedTo);
    } else if (!e.mailError.empty()) {
        add("not mailed: " + e.mailError);
    }
    if (!e.reminded.empty()) add("reminded " + e.reminded);
    if (!e.cutShort.empty()) add("incomplete: " + e.cutShort);
    return note;
}

std::vector<InboxEntry> inboxPage(const std::vector<InboxEntry>& oldestFirst, int page) {
    std::vector<InboxEntry> rows;
    // `page` must not be negative. With seven rows and ten entries, page 1 skips 7 and yields
    // indexes 2, 1 and 0; a page past the end yields nothing.
    const std::size_t skip = static_cast<std::size_t>(page) * kRows;
    for (std::size_t i = skip; i < oldestFirst.size() && rows.size() < kRows; ++i) {
        rows.push_back(oldestFirst[oldestFirst.size() - 1 - i]);
    }
    return rows;
}

// Rounds up: at seven rows, 15 entries give (15 + 6) / 7 = 3 pages. An empty inbox still has one
// page, so page 0 is valid.
int inboxPages(std::size_t entries) { return entries == 0 ? 1 : static_cast<int>((entries + kRows - 1) / kRows); }

void setInboxHooks(InboxHooks given) { hooks() = std::move(given); }

bool runInboxPage(Console& console, const FaxSettings& settings) {
    InboxScreen s{console, settings, Inbox(inboxDirectory(settings)), {}, 0, 0};
    reload(s);
    draw(s);
    for (;;) {
        const Next next = onKey(s, console.waitKey());
        if (next == Next::Leave) return false;
        if (next == Next::Forward) return true;
        if (next == Next::Beep) console.beep();
    }
}

}  // namespace vestral::fax
