/*
 * Decides from a document's first bytes how it would be made into pages, or words the reason why
 * it cannot be. sendableProblem opens the file, takes its size and head from the same descriptor,
 * and lets contentRefusal judge the type before the size limits apply. The same conversionOf
 * serves the refusal and the choice of limit, so the two cannot disagree about a head.
 */
#include "fax/documents/sendable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "fax/base/conversion_bounds.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"

namespace vestral::fax {

namespace {

bool starts(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

}  // namespace

Conversion conversionOf(std::string_view head) {
    // PNG and JPEG are matched before the file is classified, because conversionFor refuses
    // pictures as a kind.
    if (starts(head, "\x89PNG") || starts(head, "\xff\xd8\xff")) return Conversion::Picture;
    return conversionFor(classifyFile(head));
}

Conversion conversionFor(FileKind kind) {
    switch (kind) {
    case FileKind::Pdf:
    case FileKind::PostScript:
        return Conversion::Ghostscript;
    case FileKind::Text:
        return Conversion::TextToPages;
    case FileKind::Tiff:
        return Conversion::TiffPages;
    case FileKind::Image:
    case FileKind::Other:
        break;
    }
    return Conversion::Refuse;
}

std::string describeContent(std::string_view head) {
    // An empty file is named as such before classification, and contentRefusal turns it away
    // whatever its kind would be.
    if (head.empty()) return "empty";
    switch (classifyFile(head)) {
    case FileKind::Tiff:
        return "a TIFF image";
    case FileKind::Pdf:
        return "a PDF document";
    case FileKind::PostScript:
        return "a PostScript document";
    case FileKind::Text:
        return "text";
    case FileKind::Image:
        if (starts(head, "\x89PNG")) return "a PNG image";
        if (starts(head, "\xff\xd8\xff")) return "a JPEG image";
        if (starts(head, "GIF8")) return "a GIF image";
        return "a PBM/PGM/PPM image";
    case FileKind::Other:
        break;
    }
    if (starts(head, "PK\x03\x04")) return "a ZIP archive (an office document?)";
    // The literal is split because E is a hexadecimal digit and would otherwise become part of the
    // \x7f escape.
    if (starts(head,
               "\x7f"
               "ELF"))
        return "a program";
    if (starts(head, "\x1f\x8b")) return "gzip-compressed data";
    return "binary data";
}

std::string contentRefusal(const std::string& name, std::string_view head) {
    if (!head.empty() && conversionOf(head) != Conversion::Refuse) return {};
    return "Cannot send \"" + printable(name) + "\": it is " + describeContent(head) +
           "; a fax can be sent from text, PostScript, PDF, TIFF, PNG and JPEG files.";
}

std::string sendableProblem(const std::string& name) {
    std::string error;
    const int fd = openRegularFile(name, error);
    if (fd < 0) return "Cannot send \"" + printable(name) + "\": " + error + ".";
    struct stat st {};
    const std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::string head = firstBytesOf(fd, 4096);
    ::close(fd);
    if (std::string problem = contentRefusal(name, head); !problem.empty()) return problem;
    // Refused before a byte is copied or converted.
    const auto mb = [](std::size_t bytes) { return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
    // Text has its own limit, checked first so that the message can speak of fax pages. Sizes are
    // rounded up: one byte over 20 MB reads as 21 MB, not as 20 MB being more than 20.
    if (conversionOf(head) == Conversion::TextToPages && size > kTextLimit) {
        return "Cannot send \"" + printable(name) + "\": it is " + mb(size) + " MB of text, more than " +
               std::to_string(defaultLimits().pages) + " fax pages hold (at most " + mb(kTextLimit) + " MB).";
    }
    if (size > kDocumentLimit) {
        return "Cannot send \"" + printable(name) + "\": it is " + mb(size) + " MB, larger than the " +
               mb(kDocumentLimit) + " MB FAX converts.";
    }
    return {};
}

}  // namespace vestral::fax
