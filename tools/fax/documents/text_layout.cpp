/*
 * Lays plain text out as a PostScript document of Courier pages and counts them. layOutText reads
 * one character at a time through nextCode, gathers an escaped line with appendPsChar, and hands
 * it to PageWriter when it ends or is full. PageWriter places the line and opens and closes pages
 * around it. finish has to come after the last line, or the final page would lack its showpage.
 */
#include "fax/documents/text_layout.hpp"

#include <cstdio>

namespace vestral::fax {

namespace {

constexpr int kColumns = 80;
constexpr int kTabStop = 8;
// US Letter in points; Courier 10 pt is 6 pt a column: 80 columns in 480.
constexpr int kLeft = 66;
// The baseline of a page's first row; each further row is kLeading lower, so row 10 stands at 640.
constexpr int kTop = 750;
constexpr int kLeading = 11;

// One character for a PostScript string: printable ASCII, or the Latin-1
// code as an octal escape (the font is re-encoded), '?' for the rest.
void appendPsChar(std::string& out, unsigned code) {
    // These would end, nest or escape within the parentheses that PageWriter puts around the line.
    if (code == '(' || code == ')' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code >= 32 && code < 127) {
        out += static_cast<char>(code);
    } else if (code >= 0xA0 && code <= 0xFF) {
        char octal[8];
        // The letter é, 0xE9, becomes \351.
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
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9. 0xC0 and 0xC1 begin no valid sequence and are
    // left as stray bytes.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size() && (byte(i + 1) & 0xC0) == 0x80) {
        const unsigned code = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        i += 2;
        return code;
    }
    if (c >= 0xE0 && c <= 0xF4) {
        const std::size_t length = c < 0xF0 ? 3 : 4;
        if (i + length <= text.size()) {
            bool sequence = true;
            for (std::size_t k = 1; k < length; ++k) sequence = sequence && (byte(i + k) & 0xC0) == 0x80;
            if (sequence) {
                i += length;
                // Well-formed sequences of this length lie beyond Latin-1; one mark for the whole
                // sequence keeps it to one column.
                return '?';
            }
        }
    }
    ++i;
    return c;
}

// A page is opened by its first line and a full one closed only when another line comes, so text
// that exactly fills a page leaves no empty one behind.
class PageWriter {
public:
    std::string out;
    int pages = 0;

    void line(const std::string& text) {
        if (row_ == kTextLinesPerPage) endPage();
        if (row_ == 0) beginPage();
        out += std::to_string(kLeft) + " " + std::to_string(kTop - row_ * kLeading) + " moveto (" + text + ") show\n";
        ++row_;
    }
    // On a fresh page this makes a blank page, so two form feeds in a row leave one; a page
    // already full is only closed.
    void formFeed() {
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
        // F, defined in the prologue, sets the font anew on each page.
        out += "%%Page: " + std::to_string(pages) + " " + std::to_string(pages) + "\nF\n";
    }
    void endPage() {
        out += "showpage\n";
        row_ = 0;
        open_ = false;
    }
};

}  // namespace

TextLayout layOutText(std::string_view text) {
    PageWriter writer;
    writer.out =
        "%!PS-Adobe-3.0\n"
        "%%Creator: VESTRAL FAX\n"
        "%%DocumentMedia: Letter 612 792 0 () ()\n"
        "%%EndComments\n"
        "/Courier findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
        "/Encoding ISOLatin1Encoding def currentdict end /Courier-Latin1 exch definefont pop\n"
        "/F { /Courier-Latin1 findfont 10 scalefont setfont } def\n";
    std::string line;
    int column = 0;
    bool pending = false;  // a line has begun since the last line end
    const auto flush = [&] {
        writer.line(line);
        line.clear();
        column = 0;
        pending = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned code = nextCode(text, i);
        if (code == '\n') {
            flush();
        } else if (code == '\r' || code == 0x1a) {
            // Dropping the carriage return makes CR LF a single line end.
            continue;
        } else if (code == '\f') {
            if (pending) flush();
            writer.formFeed();
        } else if (code == '\t') {
            // At least one blank, then on to the next multiple of eight: column 3 goes to 8, and 8
            // to 16.
            do {
                line += ' ';
                ++column;
            } while (column % kTabStop != 0 && column < kColumns);
            pending = true;
            if (column >= kColumns) flush();
        } else {
            // Wrapping waits for the 81st character, so a line of exactly 80 and its line end take
            // one row.
            if (column == kColumns) flush();
            appendPsChar(line, code);
            ++column;
            pending = true;
        }
    }
    // The last line may lack a line end; empty text makes no page at all.
    if (pending) flush();
    writer.finish();
    writer.out += "%%EOF\n";
    return {std::move(writer.out), writer.pages};
}

}  // namespace vestral::fax
