// What a converter said, or why it was refused, as the end of a sentence
// naming the document.
#pragma once

#include <string>

#include "fax/base/children.hpp"
#include "fax/base/conversion_bounds.hpp"

namespace vestral::fax {

// The first words of its output on one line, or how it ended when it said
// nothing (for a bounded run).
std::string toolOutput(const ProcessResult& r);
std::string toolOutput(const BoundedRun& r);

// "it makes 1200 pages, more than the 1000 pages any fax holds".
std::string pagesOverLimit(int pages, const ConversionLimits& limits);

}  // namespace vestral::fax
