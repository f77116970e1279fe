// Documents made ready for a fax line before anything is dialled: each one
// recognised by its content (never its name) and converted to fax pages,
// one TIFF G3 file a page, so that what is sent is what the user sees and
// the page count is known beforehand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fax/documents/viewer.hpp"

namespace vestral::fax {

enum class Conversion {
    Ghostscript,  // PostScript and PDF
    TextToPages,  // laid out as PostScript here, then Ghostscript
    TiffPages,    // any compression: libtiff's tools, Ghostscript for colour
    Refuse,       // images and anything else a fax line cannot take
};

Conversion conversionFor(FileKind kind);

// How the user would name the type: "a PDF document", "a PNG image", ...
std::string describeContent(std::string_view head);

// Text pages as PostScript: Courier on US Letter, 80 columns and
// kTextLinesPerPage lines a page; long lines wrap, a form feed starts a page,
// tabs stop every 8 columns. Latin-1 letters written in UTF-8 are kept.
inline constexpr int kTextLinesPerPage = 62;
struct TextLayout {
    std::string postscript;
    int pages = 0;
};
TextLayout layOutText(std::string_view text);

struct PreparedDocument {
    std::string name;                // as the user typed it
    std::vector<std::string> pages;  // page files in order
};

struct PreparedSet {
    bool ok = false;
    std::string problem;  // why not, naming the file
    std::vector<PreparedDocument> documents;
    int pageCount() const;
};

// Why the document cannot be faxed (not a regular file, empty, of a type a
// fax line cannot take), as a sentence naming it; empty when it can.
std::string sendableProblem(const std::string& name);

// A rough time on the line: about 40 seconds a page at 9600 bit/s fine
// resolution, half that at normal, for the user to decide before a long call.
int lineSeconds(int pages, bool fine = true);
std::string lineTimeEstimate(int pages, bool fine = true);

// Converts each document into `dir` (pages named docN.001, docN.002, ...),
// at fine resolution (204 x 196 dpi) or normal (204 x 98). Nothing is
// dialled on failure, so every document is checked first.
PreparedSet prepareDocuments(const std::vector<std::string>& names, const std::string& dir, bool fine = true);

// The pages of one document joined into one multi-page TIFF (for HylaFAX).
bool joinPages(const std::vector<std::string>& pages, const std::string& target, std::string& error);

}  // namespace vestral::fax
