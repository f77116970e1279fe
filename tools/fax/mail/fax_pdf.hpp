// A received fax (a TIFF of fax pages) as a PDF to mail: libtiff's
// tiff2pdf, or tiff2ps and Ghostscript where tiff2pdf is missing.
#pragma once

#include <string>

namespace vestral::fax {

// Into the new file `pdf`; false with the reason.
bool faxToPdf(const std::string& tiff, const std::string& pdf, std::string& error);

}  // namespace vestral::fax
