/*
 * Turns the words of the command line into a Request: an action with its file names and, for a
 * send, the number to dial. The first word picks the command in any case, and each command then
 * checks the words after it. Nothing is opened or dialled here; a wrong call comes back as
 * Action::Usage with the problem in words, so the caller has one result type to look at.
 */
#include "fax/request.hpp"

#include <algorithm>
#include <cctype>

namespace vestral::fax {

namespace {

std::string upper(std::string_view word) {
    std::string out(word);
    // toupper() is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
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
    if (words.empty()) return usage("No command given.");
    const std::string command = upper(words[0]);
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    Request r;

    if (command == "SEND") {
        // The last TO: the dial string is the phone book's, and may have
        // been split at its blanks; a document may be called "to".
        const auto to = std::find_if(rest.rbegin(), rest.rend(), [](const std::string& w) { return upper(w) == "TO"; });
        if (to == rest.rend()) return usage("SEND needs TO and the number to dial.");
        // Turns the reverse iterator into an index from the front. For "a.ps TO 555 0102" rest has
        // four words and rend() - to is 2, so toIndex is 1: one document before it, two words of
        // number after it.
        const auto toIndex = static_cast<std::size_t>(rest.rend() - to) - 1;
        if (toIndex == 0) return usage("SEND needs the names of the documents before TO.");
        if (toIndex + 1 == rest.size()) return usage("SEND needs the number to dial after TO.");
        r.action = Action::Send;
        r.names.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(toIndex));
        // Words after TO are joined again with single blanks, so "555" and "0102" become "555
        // 0102".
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
           "  FAX RECEIVE <file> [<file>...]            store received faxes, newest first\n"
           "  FAX VIEW <file>                           show a fax or a text file\n"
           "  FAX options                               choose and set up the fax line\n";
}

}  // namespace vestral::fax
