// Documents made ready for a fax line before anything is dialled: each one
// recognised by its content (never its name) and converted to fax pages,
// one TIFF G3 file a page, so that what is sent is what the user sees and
// the page count is known beforehand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fax/base/conversion_bounds.hpp"
#include "fax/documents/file_kind.hpp"

namespace vestral::fax {

enum class Conversion {
    Ghostscript,  // PostScript and PDF
    TextToPages,  // laid out as PostScript here, then Ghostscript
    TiffPages,    // any compression: libtiff's tools, Ghostscript for colour
    Picture,      // PNG and JPEG: scaled to the page, made black and white
    Refuse,       // other pictures and anything else a fax line cannot take
};

// By the kind alone; a picture is taken only as PNG or JPEG (conversionOf).
Conversion conversionFor(FileKind kind);
Conversion conversionOf(std::string_view head);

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

// Text larger than this holds more than the page bound: refused unread.
inline constexpr std::size_t kTextLimit = 20UL * 1024 * 1024;

// Why the document cannot be faxed (not a regular file, empty, of a type a
// fax line cannot take, larger than its converter takes), as a sentence
// naming it; empty when it can. Nothing is read beyond the first bytes.
std::string sendableProblem(const std::string& name);

// The names as typed, with each later bare name that is not found where it
// stands taken from the first document's directory when it is there (the
// phone book puts its document directory before the first name only).
struct ResolvedName {
    std::string typed;
    std::string path;  // what is sent
    bool moved() const { return typed != path; }
};
std::vector<ResolvedName> resolveDocumentNames(const std::vector<std::string>& names);
// The paths to send, each one taken from the first document's directory
// said to the user.
std::vector<std::string> documentPaths(const std::vector<std::string>& names);

// The pages the documents make, counted without writing a page (text laid
// out, TIFF directories, a picture decoded, Ghostscript's bbox device for
// PostScript and PDF), under the same bounds as a conversion; false with
// the reason (naming the document) when one of them would not convert.
struct PageCount {
    bool ok = false;
    bool interrupted = false;
    std::string problem;
    int pages = 0;
};
PageCount countDocumentPages(const std::vector<std::string>& names, const ConversionLimits& limits = defaultLimits());

// Converts each document into `dir` (pages named docN.001, docN.002, ...),
// at fine resolution (204 x 196 dpi) or normal (204 x 98). Nothing is
// dialled on failure, so every document is checked first. The converters
// run under `limits`; one that meets a bound is stopped, its pages removed,
// and the problem says which bound.
PreparedSet prepareDocuments(const std::vector<std::string>& names, const std::string& dir, bool fine = true,
                             const ConversionLimits& limits = defaultLimits());

// The pages of one document joined into one multi-page TIFF (for HylaFAX).
bool joinPages(const std::vector<std::string>& pages, const std::string& target, std::string& error);

}  // namespace vestral::fax
