/*
 * Recognises documents by their first bytes, counts the fax pages they would make, and converts
 * them to one G3 TIFF a page. prepareDocuments copies and checks all its sources before it
 * converts the first. Text is then laid out as PostScript and joins PostScript and PDF in
 * ghostscriptPages; TIFFs go through tiffPages, which falls back on the same function; pictures
 * are drawn directly. countDocumentPages makes the same choice through conversionOf, but works on
 * the user's files. Scratch and page files share one directory, told apart by a letter and the
 * document's number.
 */
#include "fax/documents/documents.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/base/conversion_bounds.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/documents/image_pages.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
constexpr int kTabStop = 8;
// US Letter in points; Courier 10 pt is 6 pt a column: 80 columns in 480.
constexpr int kLeft = 66;
// Baselines run from 750 down to 750 - 61 * 11 = 79 points for the 62 lines of a page, and columns
// from 66 to 546, which leaves 66 points on both sides.
constexpr int kTop = 750;
constexpr int kLeading = 11;

// substr stops at the end of a short head, so a file shorter than the magic simply compares
// unequal.
bool starts(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

// One character for a PostScript string: printable ASCII, or the Latin-1
// code as an octal escape (the font is re-encoded), '?' for the rest.
void appendPsChar(std::string& out, unsigned code) {
    // Parentheses delimit a PostScript string and a backslash starts an escape, so a bare one in
    // the text could end the string early and break the page.
    if (code == '(' || code == ')' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code >= 32 && code < 127) {
        out += static_cast<char>(code);
    } else if (code >= 0xA0 && code <= 0xFF) {
        char octal[8];
        // Always three digits, so a digit that follows in the text is not read as part of the
        // escape: code 0xE9 followed by "1" gives \3511, read as \351 and then 1.
        std::snprintf(octal, sizeof octal, "\\%03o", code);
        out += octal;
    } else {
        out += '?';
    }
}

// The next character of `text` from `i`: a UTF-8 sequence as its code
// point, a stray byte as itself (Latin-1 text stays readable).
unsigned nextCode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = byte(i);
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9, the Latin-1 code of the same letter. Lead bytes C0 and
    // C1 are left out, as they could only begin an overlong form.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size() && (byte(i + 1) & 0xC0) == 0x80) {
        const unsigned code = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        i += 2;
        return code;
    }
    if (c >= 0xE0 && c <= 0xF4) {
        // These characters lie outside Latin-1. The three bytes E2 82 AC are taken together and
        // become one '?' in one column, not three.
        const std::size_t length = c < 0xF0 ? 3 : 4;
        if (i + length <= text.size()) {
            bool sequence = true;
            for (std::size_t k = 1; k < length; ++k) sequence = sequence && (byte(i + k) & 0xC0) == 0x80;
            if (sequence) {
                i += length;
                return '?';
            }
        }
    }
    // Reached by ASCII and by bytes that start no complete sequence. Moving on by one byte
    // guarantees that the caller's loop ends, even on a sequence cut off at the end of the text.
    ++i;
    return c;
}

// Builds the page part of the PostScript. A page is opened by its first line or by a form feed,
// and closed by the line that no longer fits, a form feed or finish(), which must be called last.
// The text given to line() goes between parentheses as it is, so it must have passed through
// appendPsChar.
class PageWriter {
public:
    std::string out;
    int pages = 0;

    void line(const std::string& text) {
        // A full page is closed when another line comes, not when it fills, so exactly 62 lines
        // make one page and 63 make two.
        if (row_ == kTextLinesPerPage) endPage();
        if (row_ == 0) beginPage();
        out += std::to_string(kLeft) + " " + std::to_string(kTop - row_ * kLeading) + " moveto (" + text + ") show\n";
        ++row_;
    }
    void formFeed() {
        // With no line on the page, a blank page is opened and closed: two form feeds in a row
        // give an empty page between them, as on a printer.
        if (row_ == 0) beginPage();
        endPage();
    }
    void finish() {
        if (row_ > 0 || open_) endPage();
    }

private:
    int row_ = 0;
    bool open_ = false;
    void beginPage() {
        ++pages;
        open_ = true;
        // F is defined in layOutText's prolog and sets the font again on each page, so no page
        // relies on one before it.
        out += "%%Page: " + std::to_string(pages) + " " + std::to_string(pages) + "\nF\n";
    }
    void endPage() {
        out += "showpage\n";
        row_ = 0;
        open_ = false;
    }
};

// Document 2, page 1 is d2p00001.001. This must stay the form ghostscriptPages gives to
// -sOutputFile. The five padded digits make name order equal page order.
std::string pageName(const std::string& dir, std::size_t document, int page) {
    char leaf[64];
    // Ends in .NNN: the efax script takes such files as fax pages as they are.
    std::snprintf(leaf, sizeof leaf, "d%zup%05d.001", document, page);
    return dir + "/" + leaf;
}

// Directory order is unspecified, so the sort is what puts pages in order. Prefixes must end in a
// character other than a digit: "d1p" does not match document 10, where "d1" would. An unreadable
// directory gives an empty list, which both callers treat as failure.
std::vector<std::string> filesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (leaf.rfind(prefix, 0) == 0) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string toolOutput(const ProcessResult& r) {
    std::string text = r.started ? r.output : r.startError;
    // The words end up inside one sentence, so line ends become blanks and the trailing ones go.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return printable(text.substr(0, 200));
}

std::string toolOutput(const BoundedRun& r) {
    // A program that did not start has no output; the reason it did not start takes its place.
    std::string text = r.started ? r.output : r.startError;
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A converter that said nothing: how it ended is the reason there is.
    if (text.empty() && r.signal != 0)
        return "it was ended by signal " + std::to_string(r.signal) + " and said nothing";
    if (text.empty()) return "it ended with status " + std::to_string(r.exitCode) + " and said nothing";
    return printable(text.substr(0, 200));
}

std::string pagesOverLimit(int pages, const ConversionLimits& limits) {
    return "it makes " + std::to_string(pages) + " pages, more than the " + std::to_string(limits.pages) +
           " pages any fax holds";
}

// Takes the pages from the directory after the run, so `pages` is replaced, not added to. Both
// page sizes are 11 inches long: 2156 rows at 196 dpi and 1078 at 98. -dBATCH and -dNOPAUSE keep
// Ghostscript from waiting for a key. On false, `error` holds the reason without the document's
// name, which prepareDocuments adds.
bool ghostscriptPages(const std::string& source, const std::string& dir, std::size_t document,
                      std::vector<std::string>& pages, std::string& error, bool fine, const ConversionLimits& limits) {
    if (!findProgram("gs")) {
        error = "Ghostscript is not installed (apt-get install ghostscript)";
        return false;
    }
    const std::string prefix = "d" + std::to_string(document) + "p";
    // The watch describes the files that -sOutputFile names below; the two must be changed
    // together.
    WatchedOutput watch;
    watch.dir = dir;
    watch.prefix = prefix;
    watch.suffix = ".001";
    // Standard fax pages: 1728 dots across at 204 x 196 dpi (fine) or
    // 204 x 98 (normal), US Letter long, the document scaled to fit;
    // one-dimensional G3, which every line takes.
    const BoundedRun r =
        runBounded({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", fine ? "-r204x196" : "-r204x98",
                    fine ? "-g1728x2156" : "-g1728x1078", "-dFIXEDMEDIA", "-dFitPage",
                    "-sOutputFile=" + dir + "/" + prefix + "%05d.001", source},
                   watch, limits);
    // Listed before success is tested, since a failed run may have left files that must be
    // removed.
    pages = filesStartingWith(dir, prefix);
    if (!r.succeeded() || pages.empty()) {
        // What a stopped converter left is no fax.
        for (const std::string& page : pages) ::unlink(page.c_str());
        pages.clear();
        // A bound that stopped the run explains more than the exit status it caused, so bounds are
        // tested first; the tool's own words are the last resort.
        if (r.bound == Bound::Interrupted) {
            error = "interrupted";
        } else if (r.bound != Bound::None) {
            error = boundReason("Ghostscript", r.bound, limits);
        } else if (r.succeeded()) {
            error = "it makes no page";
        } else {
            error = "Ghostscript could not convert it: " + toolOutput(r);
        }
        return false;
    }
    return true;
}

// A bilevel fax-width TIFF keeps its pixels (only the compression changes);
// anything else is drawn again through PostScript.
bool tiffPages(const std::string& source, const std::string& dir, std::size_t document, std::vector<std::string>& pages,
               std::string& error, bool fine, const ConversionLimits& limits) {
    // Both routes are checked for at once: the first three tools serve the one that keeps the
    // pixels, tiff2ps the one that draws again, which may be needed after the first has failed.
    for (const char* tool : {"tiffinfo", "tiffsplit", "tiffcp", "tiff2ps"}) {
        if (!findProgram(tool)) {
            error = std::string(tool) + " is not installed (apt-get install libtiff-tools)";
            return false;
        }
    }
    // Counted before anything is split: a file of a million tiny pages
    // would make a million files.
    std::string why;
    const int count = tiffPageCount(source, why);
    if (count < 0) {
        error = "libtiff cannot read it: " + printable(why);
        return false;
    }
    // A count equal to the bound is accepted.
    if (count > limits.pages) {
        error = pagesOverLimit(count, limits);
        return false;
    }
    // Drawn again a page is held whole: its size is checked first.
    if (!tiffPagesFit(source, why)) {
        error = printable(why);
        return false;
    }
    const ProcessResult info = runCaptured({"tiffinfo", source});
    // Of the resolution asked for, too: a fine page sent as normal would
    // arrive twice as long.
    const std::size_t at = info.output.find("Resolution: ");
    // Reads the second number of the first resolution line: "Resolution: 204, 196" gives 196.
    // Without such a line it is 0, and the file is drawn again.
    const double yres =
        at == std::string::npos ? 0 : std::strtod(info.output.c_str() + info.output.find(", ", at) + 2, nullptr);
    // The blank after 1728 and the line end after 1 keep 17280 and 16 from matching. At 196 dpi a
    // file passes for fine, at 98 for normal; asked for the other way round, it is drawn again.
    const bool faxShaped = info.output.find("Image Width: 1728 ") != std::string::npos &&
                           info.output.find("Bits/Sample: 1\n") != std::string::npos && at != std::string::npos &&
                           (fine ? yres > 150 : (yres > 50 && yres <= 150));
    if (faxShaped) {
        // Pieces begin with "t", so a listing of the "d" page files never takes one for a page.
        const std::string prefix = "t" + std::to_string(document) + "-";
        const ProcessResult split = runCaptured({"tiffsplit", source, dir + "/" + prefix});
        // tiffsplit numbers its pieces with letters (aaa, aab, ...), so sorted names are in page
        // order.
        const std::vector<std::string> pieces = filesStartingWith(dir, prefix);
        bool ok = split.succeeded() && !pieces.empty();
        for (std::size_t i = 0; ok && i < pieces.size(); ++i) {
            const std::string page = pageName(dir, document, static_cast<int>(i + 1));
            ok = runCaptured({"tiffcp", "-c", "g3:1d", pieces[i], page}).succeeded();
            if (ok) pages.push_back(page);
        }
        for (const std::string& piece : pieces) ::unlink(piece.c_str());
        if (ok) return true;
        // The route below uses the same page names and lists whatever is in the directory, so a
        // page left here could be sent as one of its own.
        for (const std::string& page : pages) ::unlink(page.c_str());
        pages.clear();
    }
    const std::string postscript = dir + "/s" + std::to_string(document) + ".ps";
    // -a takes all the images in the file; without it tiff2ps would draw just one. The size is US
    // Letter in inches.
    const ProcessResult r = runToFile({"tiff2ps", "-a", "-h", "11", "-w", "8.5", source}, postscript);
    if (!r.succeeded()) {
        error = "tiff2ps could not read it: " + toolOutput(r);
        return false;
    }
    return ghostscriptPages(postscript, dir, document, pages, error, fine, limits);
}

std::string refusal(const std::string& name, std::string_view head);

}  // namespace

// PNG and JPEG are picked out by their magic before the kind is asked, because conversionFor
// refuses pictures as a kind. A GIF therefore ends in Refuse.
Conversion conversionOf(std::string_view head) {
    if (starts(head, "\x89PNG") || starts(head, "\xff\xd8\xff")) return Conversion::Picture;
    return conversionFor(classifyFile(head));
}

Conversion conversionFor(FileKind kind) {
    // There is no default label, so a compiler that warns about switches can point out a new
    // FileKind; until it has a case it is refused.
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
    // The literal is in two parts because E is a hexadecimal digit and would otherwise be read as
    // part of \x7f.
    if (starts(head,
               "\x7f"
               "ELF"))
        return "a program";
    if (starts(head, "\x1f\x8b")) return "gzip-compressed data";
    return "binary data";
}

TextLayout layOutText(std::string_view text) {
    PageWriter writer;
    // The prolog copies Courier without its FID entry, which definefont supplies anew, and gives
    // the copy the Latin-1 encoding. Without that the octal escapes from appendPsChar would show
    // other characters or none.
    writer.out =
        "%!PS-Adobe-3.0\n"
        "%%Creator: VESTRAL FAX\n"
        "%%DocumentMedia: Letter 612 792 0 () ()\n"
        "%%EndComments\n"
        "/Courier findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
        "/Encoding ISOLatin1Encoding def currentdict end /Courier-Latin1 exch definefont pop\n"
        "/F { /Courier-Latin1 findfont 10 scalefont setfont } def\n";
    // Holds escaped text, so its length is no measure of the width: an opening parenthesis adds
    // two bytes here and one to `column`.
    std::string line;
    int column = 0;
    bool pending = false;  // a line has begun since the last line end
    const auto flush = [&] {
        // Runs for an empty line too, so blank lines in the text keep their place on the page.
        writer.line(line);
        line.clear();
        column = 0;
        pending = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned code = nextCode(text, i);
        if (code == '\n') {
            // Both are dropped: a carriage return so that CR LF text lays out like LF text, and
            // 0x1a because DOS files may end with it.
            flush();
        } else if (code == '\r' || code == 0x1a) {
            continue;
        } else if (code == '\f') {
            // The unfinished line belongs to the page being ended, so it is written first.
            if (pending) flush();
            writer.formFeed();
        } else if (code == '\t') {
            // The body runs at least once, so a tab on a stop moves to the next one: column 5 goes
            // to 8, column 8 to 16.
            do {
                line += ' ';
                ++column;
            } while (column % kTabStop != 0 && column < kColumns);
            pending = true;
            if (column >= kColumns) flush();
        } else {
            // Wrapping waits for the 81st character, so a line of exactly 80 followed by a line
            // end does not leave a blank line after it.
            if (column == kColumns) flush();
            appendPsChar(line, code);
            ++column;
            pending = true;
        }
    }
    // Writes a last line that has no line end; text that does end in one gets no extra line.
    if (pending) flush();
    writer.finish();
    writer.out += "%%EOF\n";
    return {std::move(writer.out), writer.pages};
}

// Zero for a set that failed, as prepareDocuments leaves no documents in it.
int PreparedSet::pageCount() const {
    int count = 0;
    for (const PreparedDocument& d : documents) count += static_cast<int>(d.pages.size());
    return count;
}

namespace {

// An empty result means the document can be sent. An empty head is refused whatever its kind would
// be.
std::string refusal(const std::string& name, std::string_view head) {
    if (!head.empty() && conversionOf(head) != Conversion::Refuse) return {};
    return "Cannot send \"" + printable(name) + "\": it is " + describeContent(head) +
           "; a fax can be sent from text, PostScript, PDF, TIFF, PNG and JPEG files.";
}

}  // namespace

namespace {

bool firstBytes(const std::string& name, std::string& head, std::string& error) {
    const int fd = openRegularFile(name, error);
    if (fd < 0) return false;
    // The same 4096 bytes are looked at in sendableProblem and prepareDocuments, so a file is
    // recognised alike in all three.
    head = firstBytesOf(fd, 4096);
    ::close(fd);
    return true;
}

}  // namespace

std::string sendableProblem(const std::string& name) {
    std::string error;
    const int fd = openRegularFile(name, error);
    if (fd < 0) return "Cannot send \"" + printable(name) + "\": " + error + ".";
    struct stat st {};
    const std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::string head = firstBytesOf(fd, 4096);
    ::close(fd);
    if (std::string problem = refusal(name, head); !problem.empty()) return problem;
    // Refused before a byte is copied or converted.
    const auto mb = [](std::size_t bytes) { return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
    // Exactly kTextLimit still passes. mb rounds up, so one byte over 20 MB is reported as 21 MB
    // and not as "20 MB, more than 20".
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

// All or nothing: on failure `documents` is empty and `problem` is a whole sentence. Copies and
// pages already made stay in `dir`, whose clearing is left to the caller. With no names the set is
// ok and empty.
PreparedSet prepareDocuments(const std::vector<std::string>& names, const std::string& dir, bool fine,
                             const ConversionLimits& limits) {
    PreparedSet set;
    struct Source {
        std::string copy;
        Conversion conversion;
    };
    std::vector<Source> sources;
    // Every document is read and recognised before any is converted: one
    // that cannot be sent stops the fax before a minute of conversion.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string copy = dir + "/s" + std::to_string(i + 1);
        std::string error;
        // Scratch copies, removed at the end: nothing to wait for the disk.
        if (!copyIntoNew(name, copy, error, Sync::No)) {
            // The error may already begin with the file's name; it is taken off so that the
            // sentence does not name the file twice.
            const std::string prefix = name + ": ";
            if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
            set.problem = "Cannot send \"" + printable(name) + "\": " + error + ".";
            return set;
        }
        std::string head;
        if (FILE* f = std::fopen(copy.c_str(), "rbe")) {
            head.resize(4096);
            // Cut to what was read, so a short file is not judged by the zero bytes of the buffer.
            // If the copy cannot be opened, the head stays empty and the document is refused.
            head.resize(std::fread(head.data(), 1, head.size(), f));
            std::fclose(f);
        }
        // The copy is checked: what is recognised is what is sent.
        set.problem = refusal(name, head);
        if (!set.problem.empty()) return set;
        sources.push_back({copy, conversionOf(head)});
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Counts from 1 like the copies above, so s1 and d1p00001.001 belong to the same document.
        const std::size_t document = i + 1;
        PreparedDocument prepared;
        prepared.name = names[i];
        std::string error;
        bool ok = false;
        switch (sources[i].conversion) {
        case Conversion::Ghostscript:
            ok = ghostscriptPages(sources[i].copy, dir, document, prepared.pages, error, fine, limits);
            break;
        case Conversion::TiffPages:
            ok = tiffPages(sources[i].copy, dir, document, prepared.pages, error, fine, limits);
            break;
        case Conversion::Picture: {
            // A picture makes one page, so there is no count to hold against the bound.
            const std::string page = pageName(dir, document, 1);
            std::string why;
            ok = pictureToFaxPage(sources[i].copy, page, why, fine);
            if (ok) {
                prepared.pages.push_back(page);
            } else {
                error = printable(why);
            }
            break;
        }
        case Conversion::TextToPages: {
            std::string text;
            ok = readRegularFile(sources[i].copy, kTextLimit, text, error);
            if (!ok) break;
            const TextLayout layout = layOutText(text);
            // The layout already knows its page count, so text that is too long is turned away
            // before anything is stored or Ghostscript starts.
            if (layout.pages > limits.pages) {
                error = pagesOverLimit(layout.pages, limits);
                ok = false;
                break;
            }
            const std::string postscript = sources[i].copy + ".ps";
            ok = storeExclusive(
                postscript,
                [&](int fd, std::string& why) {
                    return writeAll(fd, layout.postscript.data(), layout.postscript.size(), why);
                },
                error, Sync::No);
            if (ok) ok = ghostscriptPages(postscript, dir, document, prepared.pages, error, fine, limits);
            break;
        }
        // refusal() has already stopped such a document in the first loop.
        case Conversion::Refuse:
            break;
        }
        // Tested before `ok`, because a signal can also make the converter fail, and the user
        // would then be told that the document was at fault.
        if (interrupted()) {
            set.problem = "Interrupted while converting \"" + printable(names[i]) + "\"; nothing was sent.";
            set.documents.clear();
            return set;
        }
        if (!ok) {
            set.problem = "Cannot send \"" + printable(names[i]) + "\": " + error + ".";
            set.documents.clear();
            return set;
        }
        set.documents.push_back(std::move(prepared));
    }
    set.ok = true;
    return set;
}

std::vector<ResolvedName> resolveDocumentNames(const std::vector<std::string>& names) {
    std::vector<ResolvedName> resolved;
    // Empty when the first name is bare; later names are then left as typed.
    const fs::path first = names.empty() ? fs::path() : fs::path(names.front()).parent_path();
    for (std::size_t i = 0; i < names.size(); ++i) {
        ResolvedName r{names[i], names[i]};
        std::error_code ec;
        const bool bare = names[i].find('/') == std::string::npos;
        // Names containing a slash are never moved, and the current directory goes before the
        // first document's.
        if (i > 0 && bare && !first.empty() && !fs::exists(fs::symlink_status(names[i], ec))) {
            const fs::path there = first / names[i];
            if (fs::exists(fs::symlink_status(there, ec))) r.path = there.string();
        }
        resolved.push_back(std::move(r));
    }
    return resolved;
}

std::vector<std::string> documentPaths(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const ResolvedName& r : resolveDocumentNames(names)) {
        if (r.moved()) {
            say("\"" + printable(r.typed) + "\" is not in the current directory; sending \"" + printable(r.path) +
                "\" from the first document's directory.");
        }
        paths.push_back(r.path);
    }
    return paths;
}

PageCount countDocumentPages(const std::vector<std::string>& names, const ConversionLimits& limits) {
    PageCount count;
    // Clears the sum so far, so a caller does not take the pages of the earlier documents for the
    // whole.
    const auto fail = [&](const std::string& name, const std::string& why) {
        count.problem = "Cannot send \"" + printable(name) + "\": " + why + ".";
        count.pages = 0;
        return count;
    };
    for (const std::string& name : names) {
        // This is already a full sentence naming the document, so it does not go through fail,
        // which would wrap it again.
        if (std::string problem = sendableProblem(name); !problem.empty()) {
            count.problem = std::move(problem);
            return count;
        }
        std::string head;
        std::string error;
        if (!firstBytes(name, head, error)) return fail(name, error);
        int pages = 0;
        switch (conversionOf(head)) {
        case Conversion::TextToPages: {
            std::string text;
            if (!readRegularFile(name, kTextLimit, text, error)) return fail(name, error);
            // The same layout as in the conversion, so both give the same number; the PostScript
            // itself is thrown away.
            pages = layOutText(text).pages;
            break;
        }
        case Conversion::TiffPages:
            pages = tiffPageCount(name, error);
            if (pages < 0) return fail(name, "libtiff cannot read it: " + printable(error));
            // Over the page bound the size check is skipped, and the test after the switch gives
            // the reason.
            if (pages <= limits.pages && !tiffPagesFit(name, error)) return fail(name, printable(error));
            break;
        case Conversion::Picture: {
            GrayImage picture;
            // Decoded just to learn whether it can be; the pixels are not used.
            if (!readPicture(name, picture, error)) return fail(name, printable(error));
            pages = 1;
            break;
        }
        case Conversion::Ghostscript: {
            if (!findProgram("gs")) return fail(name, "Ghostscript is not installed (apt-get install ghostscript)");
            // The bbox device draws every page and writes none.
            WatchedOutput watch;
            // The device prints one such line a page. Its %%HiResBoundingBox: line does not
            // contain this text, so a page is not counted twice.
            watch.pageLine = "%%BoundingBox:";
            const BoundedRun r =
                runBounded({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", name}, watch, limits);
            // Kept apart from fail, so the caller can tell an interruption from a document that
            // cannot be sent.
            if (r.bound == Bound::Interrupted) {
                count.interrupted = true;
                count.problem = "Interrupted while reading \"" + printable(name) + "\".";
                return count;
            }
            if (r.bound != Bound::None) return fail(name, boundReason("Ghostscript", r.bound, limits));
            if (!r.succeeded() || r.pages == 0) return fail(name, "Ghostscript could not convert it: " + toolOutput(r));
            pages = r.pages;
            break;
        }
        case Conversion::Refuse:
            break;
        }
        if (interrupted()) {
            count.interrupted = true;
            count.problem = "Interrupted while reading \"" + printable(name) + "\".";
            return count;
        }
        // The bound holds for each document, not for the sum: with a bound of 1000, two documents
        // of 600 pages pass and count 1200.
        if (pages > limits.pages) return fail(name, pagesOverLimit(pages, limits));
        count.pages += pages;
    }
    count.ok = true;
    return count;
}

bool joinPages(const std::vector<std::string>& pages, const std::string& target, std::string& error) {
    // The page stays: the same pages may go to several recipients.
    if (pages.size() == 1) {
        // A hard link gives the page a second name without copying it. It cannot cross file
        // systems, for one, so a copy is the fallback.
        if (::link(pages.front().c_str(), target.c_str()) == 0) return true;
        return copyIntoNew(pages.front(), target, error);
    }
    // tiffcp writes its inputs in argument order and takes the last argument as the target, so
    // `pages` must be in page order.
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), pages.begin(), pages.end());
    argv.push_back(target);
    const ProcessResult r = runCaptured(argv);
    if (!r.succeeded()) {
        error = "tiffcp could not join the pages: " + toolOutput(r);
        return false;
    }
    return true;
}

}  // namespace vestral::fax
