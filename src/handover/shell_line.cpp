/*
 * Builds each fax command in two parallel forms, plain text and shell text, which differ only in
 * how the directory prefix and dial string are quoted. All three commands start in withNames, and
 * sending then appends the number to both forms.
 */
#include "handover/shell_line.hpp"

#include "storage/fixed_text.hpp"

namespace vestral {

namespace {

// The prefix stays joined to the first name, as one shell word.
CommandLine withNames(std::string_view command, std::string_view documentDirectory, std::string_view names) {
    const std::string prefix = documentPrefix(documentDirectory);
    CommandLine line;
    line.text = std::string(command) + prefix + std::string(names);
    // An empty prefix is left out, since quoting it would put a stray '' before the names. With
    // DOCS and "A B" this gives 'DOCS/'A B, so only A gets the directory.
    line.shellText = std::string(command) + (prefix.empty() ? std::string() : shellQuote(prefix)) + std::string(names);
    return line;
}

}  // namespace

std::string shellQuote(std::string_view data) {
    std::string word = "'";
    for (char c : data) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            word += "'\\''";
        } else if (c != '\0') {  // an argument cannot carry a zero byte
            word += c;
        }
    }
    word += '\'';
    return word;
}

std::string documentPrefix(std::string_view documentDirectory) {
    if (documentDirectory.empty()) return {};
    return trimRight(documentDirectory) + "/";
}

CommandLine receiveCommandLine(std::string_view documentDirectory, std::string_view names) {
    return withNames("FAX RECEIVE ", documentDirectory, names);
}

CommandLine sendCommandLine(std::string_view documentDirectory, std::string_view names, std::string_view dialString) {
    CommandLine line = withNames("FAX SEND ", documentDirectory, names);
    line.text += " TO " + std::string(dialString);
    // Quoting keeps blanks within the dial string inside one argument.
    line.shellText += " TO " + shellQuote(dialString);
    return line;
}

CommandLine viewCommandLine(std::string_view documentDirectory, std::string_view name) {
    return withNames("FAX VIEW ", documentDirectory, name);
}

}  // namespace vestral
