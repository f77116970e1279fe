/*
 * Turns the words typed after the program name into a Request, and builds the usage, help and
 * version texts. parseRequest picks a branch by the first word, and that branch checks its own
 * arguments and fills in the fields its action uses. A line it cannot accept leaves through
 * usage(), which carries the reason in `problem`. Nothing is read, dialled or printed here: dial
 * strings, times and file names are passed on as typed, for the code that runs the action. The
 * help texts take the fax lines and their settings from lineTable(), between passages written by
 * hand.
 */
#include "fax/commands/request.hpp"

#include <algorithm>
#include <cctype>

#include "fax/lines/fax_line.hpp"
#include "fax/settings/dialled_number.hpp"
#include "vestral_version.hpp"

namespace vestral::fax {

namespace {

// The cast to unsigned char matters: toupper is undefined for a negative value, which a byte
// beyond ASCII can be where char is signed.
std::string upper(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Used to name a command in a message in lower case, whatever case it was typed in.
std::string lowerWord(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// A part between two TO that does not dial is still a number, mistyped,
// when a number comes before it among the parts (it is no document's
// name then), or when it is mostly digits: the send names it and what is
// wrong with it, where the documents would hold a "TO".
bool mistypedNumber(std::string_view part, bool numberBefore) {
    // Blanks are left out of the count, so the grouping of a number does not weigh against it.
    // "555-12O4" with a letter O shows 8 characters, 6 of them digits, and 12 > 8 makes it a
    // number; "2024.txt" has 4 digits in 8, and 8 > 8 fails, so it can still be a document's name.
    std::size_t digits = 0;
    std::size_t shown = 0;
    for (char c : part) {
        if (c == ' ') continue;
        ++shown;
        if (c >= '0' && c <= '9') ++digits;
    }
    return numberBefore || (digits > 0 && digits * 2 > shown);
}

// Starts from a new Request, so whatever a branch had already filled in before it found the
// mistake is dropped and the caller sees only the action and the reason.
Request usage(std::string problem) {
    Request r;
    r.action = Action::Usage;
    r.problem = std::move(problem);
    return r;
}

}  // namespace

Request parseRequest(const std::vector<std::string>& words) {
    Request r;
    if (words.empty()) return usage("No command given.");
    // The two dashed words count only when alone and in lower case. "--help send" goes on to the
    // commands below and ends as an unknown command.
    if (words.size() == 1 && words[0] == "--help") {
        r.action = Action::Help;
        return r;
    }
    if (words.size() == 1 && words[0] == "--version") {
        r.action = Action::Version;
        return r;
    }
    const std::string command = upper(words[0]);
    // The empty line was refused above, so there is a first word to step over; `rest` may be
    // empty, and each command decides what that means.
    const std::vector<std::string> rest(words.begin() + 1, words.end());

    if (command == "SEND") {
        // Split at every TO: the part after the last is a recipient, and so
        // is each part before it that can be dialled; what comes before
        // the first of those is the documents (one may be called "to").
        std::vector<std::size_t> tos;
        // Holds positions in `rest`, in rising order. Part k of the line lies between tos[k - 1]
        // and tos[k], which the steps below rely on.
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (upper(rest[i]) == "TO") tos.push_back(i);
        }
        if (tos.empty()) return usage("SEND needs TO and the number to dial.");
        // Joins the words from `from` up to but not including `to`, with one blank between them;
        // an empty range gives an empty string.
        const auto joined = [&](std::size_t from, std::size_t to) {
            std::string text;
            for (std::size_t i = from; i < to; ++i) text += (i > from ? " " : "") + rest[i];
            return text;
        };
        // One past the last word of the last number: the end of the line, unless an AT is found
        // after the last TO. For "a.ps TO 555 1234 AT 18:00" the search meets AT at position 4, so
        // the time is "18:00", lastEnd is 4 and the number is "555 1234".
        std::size_t lastEnd = rest.size();
        // AT and the time close the line: a dial string holds no letters A or T.
        for (std::size_t i = rest.size(); i > tos.back() + 1; --i) {
            if (upper(rest[i - 1]) != "AT") continue;
            // AT as the very last word has no time behind it. The search runs from the end, so
            // this can hold only in its first round.
            if (i == rest.size()) return usage("AT needs the time to send at (18:00, tomorrow 07:30).");
            r.sendAt = joined(i, rest.size());
            lastEnd = i - 1;
            break;
        }
        // Catches a TO that ends the line and one followed directly by AT: in "a.ps TO AT 18:00"
        // lastEnd is 2, the position right after TO.
        if (tos.back() + 1 >= lastEnd) return usage("SEND needs the number to dial after TO.");
        // The part after the last TO is taken as a recipient without a look at whether it dials.
        std::vector<std::string> recipients = {joined(tos.back() + 1, lastEnd)};
        // Only whether a part reads as a number: the settings' access code
        // is not known yet, and the send checks each again with that.
        const auto dialable = [&](std::size_t k) {
            // Needs k of at least 1. Two TO in a row leave an empty part, which is no number.
            const std::size_t from = tos[k - 1] + 1;
            return from < tos[k] && cleanDialString(joined(from, tos[k]), "00").ok();
        };
        // Index of the TO that ends the documents. It starts at the last one and moves back over
        // each part accepted as a number. With "a.ps TO 123 TO 456" it goes from 1 to 0, and the
        // documents are the words before position 1.
        std::size_t first = tos.size() - 1;
        while (first > 0) {
            const std::size_t from = tos[first - 1] + 1;
            // Nothing stands between these two TO, so the earlier one is a document's name: in "to
            // TO 123" the documents end at position 1 and hold the word "to".
            if (from >= tos[first]) break;
            const std::string dial = joined(from, tos[first]);
            // The inner search runs only for a part that does not dial, and looks at the parts
            // before it. In "a.ps TO 123 TO x TO 456", where 123 dials and x does not, x still
            // becomes a recipient; stopping there would have made "a.ps", "TO", "123", "TO" and
            // "x" all documents.
            if (!cleanDialString(dial, "00").ok() && !mistypedNumber(dial, [&] {
                    for (std::size_t k = 1; k < first; ++k) {
                        if (dialable(k)) return true;
                    }
                    return false;
                }())) {
                break;
            }
            // The walk goes backwards, so each number is put in front to keep the recipients in
            // the order typed.
            recipients.insert(recipients.begin(), dial);
            --first;
        }
        // The line begins with the TO that ends the documents, so there are none to send.
        if (tos[first] == 0) return usage("SEND needs the names of the documents before TO.");
        r.action = Action::Send;
        r.names.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(tos[first]));
        r.dialStrings = std::move(recipients);
        // There is a first one: the part after the last TO was put in before the walk.
        r.dialString = r.dialStrings.front();
        return r;
    }
    if (command == "JOURNAL") {
        r.action = Action::Journal;
        // Accepts both "--since 7d" and "--since=7d". `i` is taken by reference because the first
        // form uses up the following word too, which the loop must then skip. An option given
        // twice keeps its later value.
        const auto value = [&](std::size_t& i, const std::string& option, std::string& into) {
            if (rest[i] == option && i + 1 < rest.size()) {
                into = rest[++i];
                return true;
            }
            // A test for the prefix. For "--since=7d" the value starts at 7 + 1 = 8, just after
            // the equals sign.
            if (rest[i].rfind(option + "=", 0) == 0) {
                into = rest[i].substr(option.size() + 1);
                return true;
            }
            return false;
        };
        // An option that lacks its value at the end of the line is tested before value() is tried,
        // which would turn it down and leave only the general message about what journal takes.
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "--failed") {
                r.failedOnly = true;
            } else if (rest[i] == "--verify") {
                r.verify = true;
            } else if (i + 1 == rest.size() && (rest[i] == "--since" || rest[i] == "--until")) {
                return usage("journal " + rest[i] + " needs the time after it (2026-12-01, \"2026-12-24 14:00\", " +
                             "today, 7d).");
            } else if (i + 1 == rest.size() && rest[i] == "--export") {
                return usage("journal --export needs the directory to write into.");
            } else if (!value(i, "--since", r.since) && !value(i, "--until", r.until) &&
                       !value(i, "--export", r.exportTo)) {
                return usage("journal takes --since WHEN, --until WHEN, --failed, --verify and --export DIR, not \"" +
                             rest[i] + "\".");
            }
        }
        // Checked after the loop, so that it holds whichever order the options were typed in.
        if (r.verify && (!r.exportTo.empty() || r.failedOnly || !r.since.empty() || !r.until.empty())) {
            return usage("journal --verify checks the whole journal and takes nothing else.");
        }
        return r;
    }
    if (command == "REPORT") {
        if (rest.empty()) return usage("report needs the job or the time of the journal line (\"2026-12-24 14:52\").");
        r.action = Action::Report;
        std::string key;
        // A time may come as two words: report 2026-12-24 14:52 gives the same key with and
        // without quotes, and `names` holds just that one key.
        for (const std::string& word : rest) key += (key.empty() ? "" : " ") + word;
        r.names = {key};
        return r;
    }
    if (command == "SEND-DUE") {
        if (!rest.empty()) return usage("send-due takes nothing after it.");
        r.action = Action::SendDue;
        return r;
    }
    if (command == "RECEIVE-DUE" || command == "INBOX" || command == "MAIL") {
        if (!rest.empty()) return usage(lowerWord(command) + " takes nothing after it.");
        // Only three commands reach this line, so what is neither INBOX nor MAIL is RECEIVE-DUE.
        r.action = command == "INBOX" ? Action::Inbox : command == "MAIL" ? Action::Mail : Action::ReceiveDue;
        return r;
    }
    if (command == "RECEIVE") {
        if (rest.empty()) return usage("RECEIVE needs the names of the files to store the faxes in.");
        r.action = Action::Receive;
        r.names = rest;
        return r;
    }
    if (command == "VIEW") {
        if (rest.empty()) return usage("VIEW needs the name of the file to show.");
        if (rest.size() > 1) return usage("VIEW shows one file at a time.");
        r.action = Action::View;
        r.names = rest;
        return r;
    }
    if (command == "OPTIONS") {
        if (!rest.empty()) return usage("options takes nothing after it.");
        r.action = Action::Options;
        return r;
    }
    // Quotes the word as typed, not the upper-case copy used for comparing.
    return usage("Unknown command \"" + words[0] + "\".");
}

std::string usageText() {
    // Also placed inside helpText(), which counts on the newline at its end. A command added to
    // parseRequest needs its form written here by hand.
    return "Usage:\n"
           "  FAX SEND <file> [<file>...] TO <number>   send documents to one number\n"
           "      [TO <number>...] [AT <time>]          or to several, or later (18:00)\n"
           "  FAX RECEIVE <file> [<file>...]            store received faxes, oldest first\n"
           "  FAX VIEW <file>                           show a fax or a text file\n"
           "  FAX options                               choose and set up the fax line\n"
           "  FAX journal [--since <when>] [--until <when>] [--failed]\n"
           "                                            the record of faxes, for scripts\n"
           "  FAX journal --verify                      whether any line was changed\n"
           "  FAX journal --export <dir> [--since <when>] [--until <when>]\n"
           "                                            the journal, reports and documents\n"
           "  FAX report <job or time>                  the transmission report of a fax\n"
           "  FAX send-due                              send the faxes whose time has come\n"
           "  FAX receive-due                           bring in received faxes, mail them\n"
           "  FAX inbox                                 the inbox, for scripts\n"
           "  FAX mail                                  fax the mail on standard input\n"
           "  FAX --help | --version\n";
}

namespace {

// The help's columns: a name, then its words from this column on.
std::string helpRow(std::string_view name, std::size_t column, std::string_view words) {
    std::string out;
    std::string_view rest = words;
    bool first = true;
    // `first` lets the loop run once even for empty words, so that the name still gets its row. A
    // newline at the end of the words adds no empty row.
    while (!rest.empty() || first) {
        const auto end = rest.find('\n');
        std::string row = first ? "  " + std::string(name) : std::string();
        // Pads to the column, but leaves at least one blank after a name that reaches it. In
        // column 11, "spool" takes 7 characters with its indent and is filled to 11; a name of 9
        // characters takes 11 and gets 12. Later rows have no name and are blanks up to the
        // column.
        row.resize(std::max(row.size() + 1, column), ' ');
        out += row + std::string(rest.substr(0, end)) + "\n";
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        first = false;
    }
    return out;
}

std::string lineList() {
    std::string out;
    for (const LineRow& row : lineTable()) out += helpRow(row.name, 11, row.help);
    return out;
}

// "spool, hylafax or efax".
std::string lineNames() {
    const std::span<const LineRow> lines = lineTable();
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first name is tested for before the last, so a table of one line gives the bare
        // name; two give "a or b", and a comma appears only from three on.
        out += (i == 0 ? "" : i + 1 == lines.size() ? " or " : ", ") + std::string(lines[i].name);
    }
    return out;
}

std::string lineSettingsHelp() {
    std::string out;
    for (const LineRow& row : lineTable()) {
        // Column 27 is where the settings written by hand in helpText() start their words; change
        // both together or the list no longer lines up.
        for (const Setting& setting : row.settings()) out += helpRow(setting.conf, 27, setting.help);
    }
    return out;
}

}  // namespace

std::string helpText() {
    // The defaults named in this text, such as 30 days, 50 megabytes and 7 years, are plain words
    // here and do not follow the settings; a changed default has to be changed here too.
    return "FAX: receives, sends and shows faxes for the VESTRAL phone book.\n\n" + usageText() +
           "\n"
           "Documents to send may be text, PostScript, PDF, TIFF, PNG or JPEG; each is\n"
           "converted to fax pages before anything is dialled. The number after TO may\n"
           "hold blanks, ( ) - . / and the dial modifiers W and P; a \"+\" first or after\n"
           "the outside line is dialled as the access code.\n"
           "\n"
           "Fax lines (\"line\" in fax.conf):\n" +
           lineList() +
           "\n"
           "Settings: ${XDG_CONFIG_HOME:-~/.config}/vestral/fax.conf, \"name = value\" lines:\n"
           "  line                     " +
           lineNames() +
           " (\"backend\" is read too)\n"
           "  outbox                   the outbox directory (default below)\n" +
           lineSettingsHelp() +
           "  station.number           the office's fax number, on every line (efax's page\n"
           "                           header, the cover page; efax.station-number read)\n"
           "  station.name             its name (empty: the line's own; efax.station-name)\n"
           "  access-code              dialled for the \"+\" of a number abroad, on every\n"
           "                           line (011, North America's; 00 in most of the world)\n"
           "  resolution               fine (the default) or normal\n"
           "  cover                    a cover page: never (the default), always or ask\n"
           "  keep.days                how long sent documents are kept to resend (30)\n"
           "  keep.megabytes           and how much of them at most (50)\n"
           "  journal.years            how many years the journal's months are kept (7;\n"
           "                           0: for ever)\n"
           "  station-check            on (the default): a station that gives no identity\n"
           "                           passes; strict: it is stopped as a wrong one\n"
           "  confirm-new              yes: a new or changed number is dialled only after\n"
           "                           its last four digits are typed (no, the default)\n"
           "  inbox                    the inbox's directory (below), shared by the office\n"
           "  mail.to                  who received faxes are mailed to: addresses, and\n"
           "                           \"ENTRY = address\" or \"NUMBER = address\", \";\" between\n"
           "  mail.from                the From of FAX's mail (empty: sendmail's)\n"
           "  mail.senders             who may fax by mail: addresses and domains\n"
           "  inbox.remind             minutes after which a fax still new is mailed again\n"
           "  inbox.remind-to          to these addresses (empty: mail.to's)\n"
           "FAX options edits them on a full screen.\n"
           "\n"
           "Files:\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/vestral/outbox    queued without a line\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/vestral/received  what efax received\n"
           "  ${XDG_STATE_HOME:-~/.local/state}/vestral/   efax logs of failed calls, and\n"
           "                                               the record of the faxes stored,\n"
           "                                               the journal (journal.tsv and\n"
           "                                               a file a month), the reports\n"
           "                                               (reports/), the documents kept\n"
           "                                               (kept/), the inbox (inbox/),\n"
           "                                               the stations each number\n"
           "                                               answers as (stations.tsv)\n"
           "  ${XDG_CONFIG_HOME:-~/.config}/vestral/cover.ps or cover.txt  the cover page\n"
           "\n"
           "Environment: XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, HOME, PATH (the\n"
           "fax programs), TMPDIR (scratch files), PAGER (VIEW of text), DISPLAY and\n"
           "WAYLAND_DISPLAY (VIEW opens the desktop's viewer).\n"
           "\n"
           "Exit status: 0 done, 1 not done (the reason is said), 2 a command line that\n"
           "is not understood. See FAX(1).\n";
}

std::string versionText() { return std::string("FAX (VESTRAL fax utility) ") + kVersion + "\n"; }

}  // namespace vestral::fax
