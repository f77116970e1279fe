/*
 * Makes a one-page PDF report of a journal entry, with a small grey picture of the fax's first
 * page where there is one, or finds the report made earlier. The picture is averaged down from the
 * TIFF and can be kept as a PGM beside the PDF, from which a lost report is made again. The entry
 * becomes lines of text, then PostScript, which Ghostscript turns into a PDF in a scratch
 * directory before it is copied into place. reportForEntry stores the file's name in the entry,
 * and reportFile starts from that name.
 */
#include "fax/records/transmission_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fax/base/children.hpp"
#include "fax/base/conversion_bounds.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/documents/image_pages.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// An eighth across: 216 dots of a fax page's 1728.
constexpr int kReduction = 8;
constexpr std::size_t kReducedLimit = 1024 * 1024;

// There are no hours: 61 is "1 minute 1 second", 3600 is "60 minutes 0 seconds".
std::string duration(long seconds) {
    if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    const long minutes = seconds / 60;
    const long rest = seconds % 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute " : " minutes ") + std::to_string(rest) +
           (rest == 1 ? " second" : " seconds");
}

// A PostScript string of the text: only printable ASCII, the rest '?'.
std::string psString(std::string_view text) {
    // Unescaped parentheses or backslashes would end or alter the PostScript string. The text is
    // taken byte by byte, so a UTF-8 letter of two bytes becomes two "?".
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c >= 0x20 && c < 0x7f) {
            out += c;
        } else {
            out += '?';
        }
    }
    return out + ")";
}

// Cut into pieces of at most `width` at blanks where it can.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    std::string rest = text;
    while (rest.size() > width) {
        // The search takes in the position `width` itself, so a word that ends exactly there stays
        // whole: "aaa bbb" at 3 gives "aaa" and "bbb".
        std::size_t cut = rest.rfind(' ', width);
        // A blank at the very start would give an empty piece, so the cut is then made at the full
        // width. `width` must be above 0, or a text without blanks would not get shorter.
        if (cut == std::string::npos || cut == 0) cut = width;
        out.push_back(rest.substr(0, cut));
        // Drops the one blank cut at; further blanks stay at the head of the next piece.
        rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
    }
    out.push_back(rest);
    return out;
}

}  // namespace

fs::path reportsDirectory() { return stateDirectory() / "reports"; }

std::optional<ReducedPage> reducePage(const std::string& tiff, std::string& error) {
    GrayImage page;
    if (!readTiffPage(tiff, 0, page, error)) return std::nullopt;
    if (page.width <= 0 || page.height <= 0) {
        error = "an empty page";
        return std::nullopt;
    }
    // As many rows as dots across make a square: normal resolution has half.
    const double aspect = page.xres > 0 && page.yres > 0 ? page.yres / page.xres : 1.0;
    const int stepX = kReduction;
    // At 204 by 98 dots an inch the aspect is 0.48, and 8 * 0.48 + 0.5 = 4.34 gives 4 rows to 8
    // dots; at 204 by 196 it gives 8. At least one row is taken, or the division below would be by
    // zero.
    const int stepY = std::max(1, static_cast<int>(kReduction * aspect + 0.5));
    ReducedPage out;
    // Dots left over past the last full block are dropped: 1730 across still give 216. A page
    // smaller than one block gives one pixel.
    out.width = std::max(1, page.width / stepX);
    out.height = std::max(1, page.height / stepY);
    out.grey.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            long sum = 0;
            int count = 0;
            // The page's edge matters here just for a page smaller than one block; the average is
            // then of the dots there are.
            for (int dy = 0; dy < stepY && y * stepY + dy < page.height; ++dy) {
                for (int dx = 0; dx < stepX && x * stepX + dx < page.width; ++dx) {
                    sum += page.at(x * stepX + dx, y * stepY + dy);
                    ++count;
                }
            }
            out.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(count > 0 ? sum / count : 255);
        }
    }
    return out;
}

bool saveReducedPage(const ReducedPage& page, const fs::path& path, std::string& error) {
    GrayImage image;
    image.width = page.width;
    image.height = page.height;
    image.pixels = page.grey;
    return writePgm(image, 0, 0, page.width, page.height, path.string(), error);
}

std::optional<ReducedPage> loadReducedPage(const fs::path& path) {
    std::string bytes;
    std::string error;
    if (!readRegularFile(path.string(), kReducedLimit, bytes, error)) return std::nullopt;
    int width = 0;
    int height = 0;
    int most = 0;
    int used = 0;
    // %n is not counted in sscanf's result, hence 3 and not 4; it gives the length of the header
    // up to the 255.
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &width, &height, &most, &used) != 3 || width <= 0 || height <= 0 ||
        most != 255 || width > 4096 || height > 4096) {
        return std::nullopt;
    }
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // One whitespace byte ends a PGM header. Just one is skipped, since the first pixels may have
    // the value of a blank themselves.
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    // A file cut short is refused, which also keeps the copy below inside the bytes read; bytes
    // after the picture are ignored.
    if (bytes.size() < start + size) return std::nullopt;
    ReducedPage page;
    page.width = width;
    page.height = height;
    page.grey.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return page;
}

std::vector<std::string> reportLines(const JournalEntry& e) {
    // Every direction but "receive" is worded as a sending; reportPostScript picks its title by
    // the same test.
    const bool sent = e.direction != "receive";
    std::string files;
    for (const std::string& f : e.files) files += (files.empty() ? "" : ", ") + f;
    std::string pages = std::to_string(e.pages);
    // "2 of 5 sent" when a count was announced, else "2 sent".
    if (e.announced > 0) pages += " of " + std::to_string(e.announced);
    pages += sent ? " sent" : " received";
    std::string when = e.time;
    // The date is the first 10 characters and the clock starts at 11, so an end on the same day is
    // given by its clock alone: "2026-12-24 14:52:10 to 14:53:40".
    if (!e.ended.empty())
        when += " to " + (e.ended.substr(0, 10) == e.time.substr(0, 10) ? e.ended.substr(11) : e.ended);
    std::string result = e.result.empty() ? std::string("not known") : e.result;
    // The labels are filled up to 20 characters, the indent reportPostScript gives to the further
    // pieces of a long value.
    std::vector<std::string> lines = {
        "Time:               " + when,
        std::string(sent ? "Number dialled:     " : "Calling number:     ") +
            (e.number.empty() ? std::string("not known") : e.number),
        "Name:               " + (e.name.empty() ? std::string("not in the phone book") : e.name),
        std::string(sent ? "Answering station:  " : "Calling station:    ") +
            (e.station.empty() ? std::string("not told by the line") : e.station),
        "Pages:              " + pages,
        "Time on the line:   " + duration(e.seconds),
        "Line:               " + e.line,
        "Result:             " + result,
        "Reason:             " + (e.reason.empty() ? std::string("-") : e.reason),
        "Job:                " + (e.job.empty() ? std::string("-") : e.job),
        "Documents:          " + (files.empty() ? std::string("-") : files),
    };
    // Done on the finished lines, so that a station's own text and the file names go through it as
    // well.
    for (std::string& line : lines) line = printable(line);
    return lines;
}

std::string reportPostScript(const JournalEntry& e, const ReducedPage* page) {
    std::string ps =
        "%!PS-Adobe-3.0\n%%Pages: 1\n%%BoundingBox: 0 0 612 792\n%%EndComments\n"
        "<< /PageSize [612 792] >> setpagedevice\n"
        "/Helvetica-Bold findfont 18 scalefont setfont 72 720 moveto " +
        psString(e.direction == "receive" ? "RECEPTION REPORT" : "TRANSMISSION REPORT") +
        " show\n"
        "/Helvetica findfont 9 scalefont setfont 72 704 moveto " +
        psString("VESTRAL Fax Utility, made " + journalTime(std::time(nullptr))) +
        " show\n/Courier findfont 10 scalefont setfont\n";
    // In points from the bottom of the page, so it falls as the text goes down.
    int y = 676;
    for (const std::string& line : reportLines(e)) {
        // The value's pieces stay under the value, past the label.
        const std::vector<std::string> pieces = wrap(line, 80);
        // At 14 points a line, the last place above 420 is 424: 19 pieces fit, and what comes
        // after is left out to keep space for the picture.
        for (std::size_t i = 0; i < pieces.size() && y > 420; ++i) {
            ps += "72 " + std::to_string(y) + " moveto " + psString((i > 0 ? std::string(20, ' ') : "") + pieces[i]) +
                  " show\n";
            y -= 14;
        }
    }
    y -= 10;
    ps += "/Helvetica findfont 9 scalefont setfont 72 " + std::to_string(y) + " moveto " +
          psString(page != nullptr ? "First page, reduced:" : "First page: not kept for this fax.") + " show\n";
    if (page != nullptr && page->width > 0 && page->height > 0) {
        // 216 points across (3 inches), the page's shape kept, under the text.
        const double width = 216;
        // The picture's height follows its shape: 216 by 275 pixels become 216 by 275 points.
        double height = width * page->height / page->width;
        // From 8 points under the caption down to a margin of 54. With eleven unwrapped lines the
        // caption is at 676 - 154 - 10 = 512, which leaves 450.
        const double room = y - 8 - 54;
        double scaledWidth = width;
        // Too tall a picture is brought down to the room, its width by the same factor, so the
        // shape stays.
        if (height > room) {
            scaledWidth = width * room / height;
            height = room;
        }
        const int top = y - 8;
        char place[160];
        std::snprintf(place, sizeof place, "gsave 72 %.1f translate %.1f %.1f scale\n", top - height, scaledWidth,
                      height);
        ps += place;
        // The rows are stored from the top while PostScript counts upwards, so the matrix has a
        // negative height and starts at the top. `row` holds one row of bytes, filled by each call
        // of the reading procedure.
        ps += "/row " + std::to_string(page->width) + " string def\n" + std::to_string(page->width) + " " +
              std::to_string(page->height) + " 8 [" + std::to_string(page->width) + " 0 0 -" +
              std::to_string(page->height) + " 0 " + std::to_string(page->height) +
              "] {currentfile row readhexstring pop} image\n";
        static constexpr char kHex[] = "0123456789abcdef";
        std::size_t column = 0;
        // The image operator reads width times height bytes from what follows, so `grey` must hold
        // exactly that many; with fewer it would take its digits from the commands after them. 175
        // is written as "af".
        for (const std::uint8_t v : page->grey) {
            ps += kHex[v >> 4];
            ps += kHex[v & 15];
            // Forty bytes make a line of 80 digits; readhexstring passes over the line ends.
            if (++column == 40) {
                ps += '\n';
                column = 0;
            }
        }
        ps += "\ngrestore\n";
        // Drawn after the grestore, in points again, so that the line's width is not scaled with
        // the picture.
        char frame[160];
        std::snprintf(frame, sizeof frame, "0.5 setlinewidth 72 %.1f %.1f %.1f rectstroke\n", top - height, scaledWidth,
                      height);
        ps += frame;
    }
    ps += "showpage\n%%EOF\n";
    return ps;
}

std::string newReportName(const fs::path& dir, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    static int made = 0;
    for (;;) {
        // The process id keeps runs of the same second apart, the counter the reports of one run,
        // as in "20261224-145210-4321-1.pdf".
        const std::string name =
            std::string(stamp) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".pdf";
        // The name is looked for but not reserved; a link to nothing counts as taken.
        if (!fs::exists(fs::symlink_status(dir / name))) return name;
    }
}

bool writeReport(const JournalEntry& entry, const ReducedPage* page, const fs::path& pdf, std::string& error) {
    // Looked for before any work, so that the user is told what to install.
    if (!findProgram("gs")) {
        error = "Ghostscript is not installed (apt-get install ghostscript)";
        return false;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        error = scratch.error();
        return false;
    }
    // Both files are in the scratch directory, so a run that fails or is stopped leaves no
    // half-made PDF under the report's name.
    const std::string source = scratch.path() + "/report.ps";
    const std::string made = scratch.path() + "/report.pdf";
    const std::string text = reportPostScript(entry, page);
    if (!storeExclusive(
            source, [&](int fd, std::string& why) { return writeAll(fd, text.data(), text.size(), why); }, error)) {
        return false;
    }
    ConversionLimits limits = defaultLimits();
    // One page needs little time; a run that reaches the limit is reported through boundReason.
    limits.seconds = 60;
    const BoundedRun run =
        runBounded({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + made, source},
                   {}, limits);
    if (!run.succeeded()) {
        // The order matters: a bound that stopped the run is the reason to give before its output,
        // and a run that did not start has just its start error.
        error = run.bound != Bound::None ? boundReason("Ghostscript", run.bound, limits)
                : !run.started           ? run.startError
                                         : "Ghostscript could not make it: " + run.output;
        return false;
    }
    // The directory is set to its owner's access alone at each report, since reports hold numbers,
    // names and a picture of a page.
    std::error_code ec;
    fs::create_directories(pdf.parent_path(), ec);
    ::chmod(pdf.parent_path().c_str(), 0700);
    return copyIntoNew(made, pdf.string(), error);
}

fs::path reportFile(const JournalEntry& entry, bool& madeNow, std::string& error) {
    madeNow = false;
    // The stored name must be a plain one inside the reports directory: with a slash, or a dot in
    // front, it is treated as if the entry had no report.
    fs::path pdf = entry.report.empty() || entry.report.find('/') != std::string::npos || entry.report[0] == '.'
                       ? fs::path()
                       : reportsDirectory() / entry.report;
    std::error_code ec;
    if (!pdf.empty() && fs::is_regular_file(pdf, ec)) return pdf;
    // A line from before the reports, or one whose report went.
    std::optional<ReducedPage> page;
    // The picture has the report's name with ".pgm", as reportForEntry saved it; without it the
    // report is made with no picture.
    if (!pdf.empty()) page = loadReducedPage(pdf.parent_path() / (pdf.stem().string() + ".pgm"));
    std::string stamp = entry.time;
    // "2026-12-24 14:52:10" becomes "2026-12-24-14-52-10", which holds no blank or slash.
    std::replace_if(
        stamp.begin(), stamp.end(), [](char c) { return c < '0' || c > '9'; }, '-');
    // The entry is not changed here, so the name is built from its serial or time: the next call
    // for the same line finds the file just made.
    pdf = reportsDirectory() / ("line-" + (entry.serial > 0 ? std::to_string(entry.serial) : stamp) + ".pdf");
    if (fs::is_regular_file(pdf, ec)) return pdf;
    // An empty path tells the caller of the failure, with the reason in `error` and `madeNow`
    // still false.
    if (!writeReport(entry, page ? &*page : nullptr, pdf, error)) return {};
    madeNow = true;
    return pdf;
}

void reportForEntry(JournalEntry& entry, const ReducedPage* page, bool keepPage, const fs::path& dir) {
    const std::string name = newReportName(dir, std::time(nullptr));
    std::string error;
    // A failed report is just a note to the user: the entry keeps its former `report`, and the
    // caller gets no error.
    if (!writeReport(entry, page, dir / name, error)) {
        say("Note: no transmission report was made: " + printable(error) + ".");
        return;
    }
    // Set once the PDF is there, so the entry does not name a file that was not made.
    entry.report = name;
    if (keepPage && page != nullptr) {
        // Takes the four characters of ".pdf" off, so that reportFile finds the picture by the
        // report's stem. If saving it fails, the report still stands.
        const fs::path kept = dir / (name.substr(0, name.size() - 4) + ".pgm");
        if (!saveReducedPage(*page, kept, error)) say("Note: the report's first page is not kept: " + printable(error));
    }
}

}  // namespace vestral::fax
