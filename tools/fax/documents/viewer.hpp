// FAX VIEW: a fax image drawn in the terminal with chafa (or the desktop's
// viewer under a graphical display), anything textual in a pager.
#pragma once

#include <string>

namespace vestral::fax {

// The rows a page of `width` x `height` pixels at `xres` x `yres` dpi takes
// when drawn `columns` wide in cells twice as tall as wide.
int renderedRows(long width, long height, double xres, double yres, int columns);

// Shows the file; false (with the reason said) when it cannot.
bool viewFile(const std::string& name);

}  // namespace vestral::fax
