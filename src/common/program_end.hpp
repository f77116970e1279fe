// Ways out of the program that are not run-time errors.
#pragma once

namespace vestral {

// Ctrl-C or Ctrl-Break at a prompt: "*Break*" and the closing key prompt.
struct BreakRequest {};

}  // namespace vestral
