// The cover page in front of a fax: a template the user can replace
// (cover.ps or cover.txt beside fax.conf; a plain one built in), filled
// with the recipient, the sending station (the identity in fax.conf), the
// date, the page count with the cover itself, and a line typed for it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vestral::fax {

struct CoverFacts {
    std::string toName;
    std::string toNumber;
    std::string fromName;
    std::string fromNumber;
    std::string date;
    int pages = 0;  // all the fax's pages, this one included
    std::string text;
};

struct CoverTemplate {
    std::string text;
    bool postscript = false;
    std::string source;  // the file it came from; empty for the built-in one
};

// The built-in template, laid out as text.
std::string defaultCoverTemplate();

// cover.ps, else cover.txt, in `dir`; else the built-in one. A file that
// cannot be read is said in `problem` and the built-in one is used.
CoverTemplate loadCoverTemplate(const std::filesystem::path& dir, std::string& problem);

// The template with @TO_NAME@, @TO_NUMBER@, @FROM_NAME@, @FROM_NUMBER@,
// @DATE@, @PAGES@ and @TEXT@ replaced by the facts: in a PostScript template
// as string contents (parentheses and backslashes escaped, only printable
// ASCII), in a text one without control characters. Other @ words stay.
std::string fillCoverTemplate(const CoverTemplate& cover, const CoverFacts& facts);

}  // namespace vestral::fax
