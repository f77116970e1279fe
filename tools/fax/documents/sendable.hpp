// Whether a fax line can take a document, and how it is made into pages:
// each one recognised by its content, never its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Text larger than this holds more than the page bound: refused unread.
inline constexpr std::size_t kTextLimit = 20UL * 1024 * 1024;

// Why the document cannot be faxed (not a regular file, empty, of a type a
// fax line cannot take, larger than its converter takes), as a sentence
// naming it; empty when it can. Nothing is read beyond the first bytes.
std::string sendableProblem(const std::string& name);

// The sentence refusing `name` for what its first bytes `head` are; empty
// when a fax line takes such a document.
std::string contentRefusal(const std::string& name, std::string_view head);

}  // namespace vestral::fax
