// Documents made ready for a fax line before anything is dialled: each one
// converted to fax pages, one TIFF G3 file a page, so that what is sent is
// what the user sees and the page count is known beforehand.
#pragma once

#include <string>
#include <vector>

#include "fax/base/conversion_bounds.hpp"

namespace vestral::fax {

struct PreparedDocument {
    std::string name;                // as the user typed it
    std::vector<std::string> pages;  // page files in order
};

struct PreparedSet {
    bool ok = false;
    std::string problem;  // why not, naming the file
    std::vector<PreparedDocument> documents;
    int pageCount() const;
};

// Converts each document into `dir` (pages named docN.001, docN.002, ...),
// at fine resolution (204 x 196 dpi) or normal (204 x 98). Nothing is
// dialled on failure, so every document is checked first. The converters
// run under `limits`; one that meets a bound is stopped, its pages removed,
// and the problem says which bound.
PreparedSet prepareDocuments(const std::vector<std::string>& names, const std::string& dir, bool fine = true,
                             const ConversionLimits& limits = defaultLimits());

// The pages of one document joined into one multi-page TIFF (for HylaFAX).
bool joinPages(const std::vector<std::string>& pages, const std::string& target, std::string& error);

}  // namespace vestral::fax
