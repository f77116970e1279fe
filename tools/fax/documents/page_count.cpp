/*
 * Adds up the pages a list of documents would make, leaving at the first one that cannot be
 * converted. Each name is checked by sendableProblem and then opened again for its first bytes,
 * which choose the way of counting. The count then passes the interrupt flag and the page limit
 * before it joins the total. ok is set only after the loop, so every early return leaves it false.
 */
#include "fax/documents/page_count.hpp"

#include <unistd.h>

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

bool firstBytes(const std::string& name, std::string& head, std::string& error) {
    const int fd = openRegularFile(name, error);
    if (fd < 0) return false;
    head = firstBytesOf(fd, 4096);
    ::close(fd);
    return true;
}

}  // namespace

PageCount countDocumentPages(const std::vector<std::string>& names, const ConversionLimits& limits) {
    PageCount count;
    const auto fail = [&](const std::string& name, const std::string& why) {
        count.problem = "Cannot send \"" + printable(name) + "\": " + why + ".";
        count.pages = 0;
        return count;
    };
    for (const std::string& name : names) {
        // This sentence already names the document, so it does not go through fail, which would
        // add the prefix again.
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
            pages = layOutText(text).pages;
            break;
        }
        case Conversion::TiffPages:
            pages = tiffPageCount(name, error);
            if (pages < 0) return fail(name, "libtiff cannot read it: " + printable(error));
            // A file over the page limit skips this check and is refused below for its page count.
            if (pages <= limits.pages && !tiffPagesFit(name, error)) return fail(name, printable(error));
            break;
        case Conversion::Picture: {
            GrayImage picture;
            // Decoded only to prove that it can be; the pixels are dropped and a picture is one
            // page.
            if (!readPicture(name, picture, error)) return fail(name, printable(error));
            pages = 1;
            break;
        }
        case Conversion::Ghostscript: {
            if (!findProgram("gs")) return fail(name, "Ghostscript is not installed (apt-get install ghostscript)");
            // The bbox device draws every page and writes none.
            WatchedOutput watch;
            // The device prints one such line for each page; its %%HiResBoundingBox: lines do not
            // match, so no page counts twice.
            watch.pageLine = "%%BoundingBox:";
            const BoundedRun r =
                runBounded({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", name}, watch, limits);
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
        // The limit holds for each document, not the total: with a limit of 100, two documents of
        // 60 pages pass and give 120.
        if (pages > limits.pages) return fail(name, pagesOverLimit(pages, limits));
        count.pages += pages;
    }
    count.ok = true;
    return count;
}

}  // namespace vestral::fax
