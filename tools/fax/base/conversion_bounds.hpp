// A converter (Ghostscript) run under bounds, so that a document that
// never ends, inflates without end or prints pages without end stops
// within minutes with a sentence saying which bound it met. The bounds lie
// far above any real fax: a fax of 1000 pages is hours on the line, and
// such a document converts in well under a minute.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vestral::fax {

struct ConversionLimits {
    int seconds = 300;                               // wall clock, and CPU time in the converter
    std::size_t memoryBytes = 1024UL * 1024 * 1024;  // the converter's address space
    int pages = 1000;                                // pages written or counted
    std::size_t scratchBytes = 512UL * 1024 * 1024;  // page files in the watched directory
    int idleSeconds = 60;                            // without a new page: no real page takes that long
};

// The limits in force: the defaults above.
const ConversionLimits& defaultLimits();

enum class Bound { None, Time, Memory, Pages, Scratch, Stalled, Interrupted };

struct BoundedRun {
    bool started = false;
    std::string startError;
    int exitCode = -1;
    int signal = 0;
    Bound bound = Bound::None;
    int pages = 0;       // page files seen, or page lines counted
    std::string output;  // the last part of standard output and error
    bool succeeded() const { return started && bound == Bound::None && exitCode == 0; }
};

struct WatchedOutput {
    // Page files: `prefix` followed by the page number in five digits and
    // `suffix` (Ghostscript's -sOutputFile pattern), in `dir`.
    std::string dir;
    std::string prefix;
    std::string suffix;
    // Or pages counted from the output: each line holding `pageLine`.
    std::string pageLine;
};

// Runs `argv` in its own process group with standard input from /dev/null,
// ending the whole group when a bound is met or an end signal comes.
BoundedRun runBounded(const std::vector<std::string>& argv, const WatchedOutput& watch, const ConversionLimits& limits);

// "it ran past 1000 pages, more than any fax holds", ... : why `tool` was
// stopped, for a message that names the document.
std::string boundReason(const std::string& tool, Bound bound, const ConversionLimits& limits);

}  // namespace vestral::fax
