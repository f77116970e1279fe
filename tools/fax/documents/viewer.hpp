// FAX VIEW: a fax's pages drawn in the terminal (in braille, or in its own
// graphics through chafa) or the desktop's viewer under a graphical
// display, anything textual in a pager.
#pragma once

#include <string>

#include "fax/base/conversion_bounds.hpp"

namespace vestral::fax {

// The rows a page of `width` x `height` pixels at `xres` x `yres` dpi takes
// when drawn `columns` wide in cells twice as tall as wide.
int renderedRows(long width, long height, double xres, double yres, int columns);

// Shows the file; false (with the reason said) when it cannot. A document
// is converted as a send converts it, under the same `limits`.
bool viewFile(const std::string& name, const ConversionLimits& limits = defaultLimits());

}  // namespace vestral::fax
