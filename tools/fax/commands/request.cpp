#include "fax/commands/request.hpp"

#include <algorithm>
#include <cctype>

#include "vestral_version.hpp"

namespace vestral::fax {

namespace {

std::string upper(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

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
    if (words.size() == 1 && words[0] == "--help") {
        r.action = Action::Help;
        return r;
    }
    if (words.size() == 1 && words[0] == "--version") {
        r.action = Action::Version;
        return r;
    }
    const std::string command = upper(words[0]);
    const std::vector<std::string> rest(words.begin() + 1, words.end());

    if (command == "SEND") {
        // The last TO: the dial string is the phone book's, and may have
        // been split at its blanks; a document may be called "to".
        const auto to = std::find_if(rest.rbegin(), rest.rend(), [](const std::string& w) { return upper(w) == "TO"; });
        if (to == rest.rend()) return usage("SEND needs TO and the number to dial.");
        const auto toIndex = static_cast<std::size_t>(rest.rend() - to) - 1;
        if (toIndex == 0) return usage("SEND needs the names of the documents before TO.");
        if (toIndex + 1 == rest.size()) return usage("SEND needs the number to dial after TO.");
        r.action = Action::Send;
        r.names.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(toIndex));
        for (std::size_t i = toIndex + 1; i < rest.size(); ++i) {
            if (i > toIndex + 1) r.dialString += ' ';
            r.dialString += rest[i];
        }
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
    return usage("Unknown command \"" + words[0] + "\".");
}

std::string usageText() {
    return "Usage:\n"
           "  FAX SEND <file> [<file>...] TO <number>   send documents to one number\n"
           "  FAX RECEIVE <file> [<file>...]            store received faxes, oldest first\n"
           "  FAX VIEW <file>                           show a fax or a text file\n"
           "  FAX options                               choose and set up the fax line\n"
           "  FAX --help | --version\n";
}

std::string helpText() {
    return "FAX: receives, sends and shows faxes for the VESTRAL phone book.\n\n" + usageText() +
           "\n"
           "Documents to send may be text, PostScript, PDF, TIFF, PNG or JPEG; each is\n"
           "converted to fax pages before anything is dialled. The number after TO may\n"
           "hold blanks, ( ) - . / and the dial modifiers W and P; a \"+\" first or after\n"
           "the outside line is dialled as the access code.\n"
           "\n"
           "Fax lines (\"backend\" in fax.conf):\n"
           "  spool    no fax line: SEND queues the fax in the outbox (the default)\n"
           "  hylafax  a HylaFAX server (sendfax, faxstat; faxes fetched over its protocol)\n"
           "  efax     one local modem through efax's fax script\n"
           "\n"
           "Settings: ${XDG_CONFIG_HOME:-~/.config}/vestral/fax.conf, \"name = value\" lines:\n"
           "  backend                  spool, hylafax or efax\n"
           "  outbox                   the outbox directory (default below)\n"
           "  hylafax.host             the server's host name or address (localhost)\n"
           "  hylafax.port             its port (4559)\n"
           "  hylafax.user             the user name on the server (the login name)\n"
           "  hylafax.sendfax-options  more sendfax options, blank-separated\n"
           "  efax.device              the modem device, ttyS0 or a full path\n"
           "  efax.station-number      the sending station's number in the page header\n"
           "  efax.station-name        its name (empty: the efax script's defaults)\n"
           "  efax.class               the modem class: 1, 2 or 2.0 (empty: efax asks)\n"
           "  efax.options             NAME=value words for efax's fax script, of these:\n"
           "                           FROM NAME PAGE RES LOCK INIT RESET SPKR CLASSINIT\n"
           "                           FCINIT TXCAP RXCAP RXINIT TXINIT DIALPREFIX\n"
           "                           DIALSUFFIX BUSYRETRIES FAILRETRIES VERB VERBLOG\n"
           "                           ANSRINGS; values of letters, digits and\n"
           "                           + - . , : / = _ @ % & # * ^ ~, blanks only inside\n"
           "                           double quotes: FROM=\"+1 212 555 0100\"\n"
           "  access-code              dialled for the \"+\" of a number abroad, on every\n"
           "                           line (011, North America's; 00 in most of the world)\n"
           "FAX options edits them on a full screen.\n"
           "\n"
           "Files:\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/vestral/outbox    queued without a line\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/vestral/received  what efax received\n"
           "  ${XDG_STATE_HOME:-~/.local/state}/vestral/   efax logs of failed calls, and\n"
           "                                               the record of the faxes stored\n"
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
