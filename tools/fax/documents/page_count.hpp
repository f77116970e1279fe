// The pages documents make, counted before anything is converted or dialled.
#pragma once

#include <string>
#include <vector>

#include "fax/base/conversion_bounds.hpp"

namespace vestral::fax {

// Counted without writing a page (text laid out, TIFF directories, a
// picture decoded, Ghostscript's bbox device for PostScript and PDF), under
// the same bounds as a conversion; false with the reason (naming the
// document) when one of them would not convert.
struct PageCount {
    bool ok = false;
    bool interrupted = false;
    std::string problem;
    int pages = 0;
};
PageCount countDocumentPages(const std::vector<std::string>& names, const ConversionLimits& limits = defaultLimits());

}  // namespace vestral::fax
