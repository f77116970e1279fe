/*
 * Converts a fax TIFF to a PDF by running external programs, chosen by what is installed. When
 * tiff2pdf is present but fails, that is the end of it: the PostScript route is not tried as well.
 * firstLine() boils a failed run down to a short reason.
 */
#include "fax/mail/fax_pdf.hpp"

#include "fax/base/children.hpp"
#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

std::string firstLine(const ProcessResult& r) {
    if (!r.started) return r.startError;
    const std::string line = r.output.substr(0, r.output.find('\n'));
    // A program that fails without a word is reported as, say, "status 1".
    return line.empty() ? "status " + std::to_string(r.exitCode) : printable(line);
}

}  // namespace

bool faxToPdf(const std::string& tiff, const std::string& pdf, std::string& error) {
    if (findProgram("tiff2pdf")) {
        // "--" ends the options, so a path that starts with a dash is still taken as a file.
        const ProcessResult r = runCaptured({"tiff2pdf", "-o", pdf, "--", tiff});
        if (r.succeeded()) return true;
        error = "tiff2pdf could not convert the fax: " + firstLine(r);
        return false;
    }
    if (findProgram("tiff2ps") && findProgram("gs")) {
        const std::string ps = pdf + ".ps";
        // tiff2ps writes to standard output, hence the file next to the PDF; -a converts all pages
        // of the TIFF.
        const ProcessResult r = runToFile({"tiff2ps", "-a", "--", tiff}, ps);
        if (!r.succeeded()) {
            error = "tiff2ps could not convert the fax: " + firstLine(r);
            return false;
        }
        const ProcessResult g =
            runCaptured({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", pdf, ps});
        if (g.succeeded()) return true;
        error = "Ghostscript could not convert the fax: " + firstLine(g);
        return false;
    }
    error = "neither tiff2pdf (libtiff-tools) nor tiff2ps and Ghostscript are installed";
    return false;
}

}  // namespace vestral::fax
