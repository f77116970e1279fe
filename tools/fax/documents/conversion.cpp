/*
 * Turns the documents of a fax into one file per page in a working directory, and joins such pages
 * into a single file. prepareDocuments first copies and recognises the documents, then converts
 * the copies in the same order, each the way its content calls for. Text, and a TIFF that cannot
 * keep its pixels, become PostScript first and then take the Ghostscript path. The steps find each
 * other's files by name: for document 1, s1 is the copy, s1.ps its PostScript, t1- starts its
 * split pieces and d1p its finished pages.
 */
#include "fax/documents/conversion.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/documents/converter_words.hpp"
#include "fax/documents/image_pages.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/documents/text_layout.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Document 1, page 2 gives d1p00002.001, the same pattern ghostscriptPages hands to Ghostscript.
// The zero padding makes the order of names the order of pages.
std::string pageName(const std::string& dir, std::size_t document, int page) {
    char leaf[64];
    // Ends in .NNN: the efax script takes such files as fax pages as they are.
    std::snprintf(leaf, sizeof leaf, "d%zup%05d.001", document, page);
    return dir + "/" + leaf;
}

// A directory is listed in no set order, so the names are sorted to put pages in sequence. A
// directory that cannot be read ends the loop and gives what was found so far, perhaps nothing.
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

// Fills pages with the sorted output of one Ghostscript run, or leaves it empty and sets error.
// Both page sizes are 11 inches long: 2156 rows at 196 dpi, 1078 rows at 98 dpi.
bool ghostscriptPages(const std::string& source, const std::string& dir, std::size_t document,
                      std::vector<std::string>& pages, std::string& error, bool fine, const ConversionLimits& limits) {
    if (!findProgram("gs")) {
        error = "Ghostscript is not installed (apt-get install ghostscript)";
        return false;
    }
    // The "p" closes the number, so d1p does not also match the pages of document 11.
    const std::string prefix = "d" + std::to_string(document) + "p";
    // The watch names the files -sOutputFile writes below; directory, prefix and suffix must
    // change together with it.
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
    pages = filesStartingWith(dir, prefix);
    // A clean exit without a page counts as a failure too, which is why succeeded() is asked again
    // below: there it can only mean that no page was made.
    if (!r.succeeded() || pages.empty()) {
        // What a stopped converter left is no fax.
        for (const std::string& page : pages) ::unlink(page.c_str());
        pages.clear();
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
    // tiffinfo writes the resolution as "204, 196", so the number after the comma is the vertical
    // one. 196 passes for fine and 98 for normal; a 98 file asked for as fine is drawn again.
    const double yres =
        at == std::string::npos ? 0 : std::strtod(info.output.c_str() + info.output.find(", ", at) + 2, nullptr);
    const bool faxShaped = info.output.find("Image Width: 1728 ") != std::string::npos &&
                           info.output.find("Bits/Sample: 1\n") != std::string::npos && at != std::string::npos &&
                           (fine ? yres > 150 : (yres > 50 && yres <= 150));
    if (faxShaped) {
        // A prefix apart from d1p, so that the raw pieces are never listed as finished pages.
        const std::string prefix = "t" + std::to_string(document) + "-";
        const ProcessResult split = runCaptured({"tiffsplit", source, dir + "/" + prefix});
        const std::vector<std::string> pieces = filesStartingWith(dir, prefix);
        bool ok = split.succeeded() && !pieces.empty();
        // Stops at the first piece that fails; one bad page sends the whole document to the
        // PostScript path below, not just that page.
        for (std::size_t i = 0; ok && i < pieces.size(); ++i) {
            const std::string page = pageName(dir, document, static_cast<int>(i + 1));
            ok = runCaptured({"tiffcp", "-c", "g3:1d", pieces[i], page}).succeeded();
            if (ok) pages.push_back(page);
        }
        for (const std::string& piece : pieces) ::unlink(piece.c_str());
        if (ok) return true;
        // ghostscriptPages lists the directory by the d prefix, so pages left from this attempt
        // could be counted among its own.
        for (const std::string& page : pages) ::unlink(page.c_str());
        pages.clear();
    }
    const std::string postscript = dir + "/s" + std::to_string(document) + ".ps";
    // All pages (-a), fitted to 8.5 by 11 inches.
    const ProcessResult r = runToFile({"tiff2ps", "-a", "-h", "11", "-w", "8.5", source}, postscript);
    if (!r.succeeded()) {
        error = "tiff2ps could not read it: " + toolOutput(r);
        return false;
    }
    return ghostscriptPages(postscript, dir, document, pages, error, fine, limits);
}

}  // namespace

int PreparedSet::pageCount() const {
    int count = 0;
    for (const PreparedDocument& d : documents) count += static_cast<int>(d.pages.size());
    return count;
}

// All or nothing: ok is set only after the last document is converted. On a failure problem holds
// the sentence to show and documents is empty, even if earlier documents had converted well.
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
            // The sentence below already quotes the name, so a leading "name: " in the error is
            // cut: "a.txt: cannot be read" becomes "cannot be read".
            const std::string prefix = name + ": ";
            if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
            set.problem = "Cannot send \"" + printable(name) + "\": " + error + ".";
            return set;
        }
        std::string head;
        if (FILE* f = std::fopen(copy.c_str(), "rbe")) {
            // Room for 4096 bytes, then cut to what was read: a file of 100 bytes leaves a head of
            // 100, with no zero padding to mislead the recognition.
            head.resize(4096);
            head.resize(std::fread(head.data(), 1, head.size(), f));
            std::fclose(f);
        }
        // The copy is checked: what is recognised is what is sent.
        set.problem = contentRefusal(name, head);
        if (!set.problem.empty()) return set;
        // Each name either adds one source or ends the function, so sources[i] and names[i] stay
        // the same document in the loop below.
        sources.push_back({copy, conversionOf(head)});
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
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
            // A picture makes exactly one page.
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
            // The layout already knows its page count, so a text that is too long is refused
            // before any PostScript is written or Ghostscript started.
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
        case Conversion::Refuse:
            break;
        }
        // Asked before ok, so an interrupt is reported as one and not as a fault of the document;
        // a conversion that had just finished is dropped as well.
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

// The pages go into target in the order given.
bool joinPages(const std::vector<std::string>& pages, const std::string& target, std::string& error) {
    // The page stays: the same pages may go to several recipients.
    if (pages.size() == 1) {
        // A hard link costs no copying, but target and page are then one file: writing into target
        // in place would change the page for the other recipients. Where no link can be made, for
        // instance across file systems, the page is copied.
        if (::link(pages.front().c_str(), target.c_str()) == 0) return true;
        return copyIntoNew(pages.front(), target, error);
    }
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), pages.begin(), pages.end());
    // tiffcp takes its last argument as the output, so target must come after the pages.
    argv.push_back(target);
    const ProcessResult r = runCaptured(argv);
    if (!r.succeeded()) {
        error = "tiffcp could not join the pages: " + toolOutput(r);
        return false;
    }
    return true;
}

}  // namespace vestral::fax
