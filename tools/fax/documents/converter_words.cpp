/*
 * Turns a finished converter run, or a page count above the bound, into the closing words of a
 * refusal sentence.
 */
#include "fax/documents/converter_words.hpp"

#include <algorithm>

#include "fax/base/messages.hpp"

namespace vestral::fax {

std::string toolOutput(const ProcessResult& r) {
    std::string text = r.started ? r.output : r.startError;
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The cut comes before printable(), so the bound is 200 bytes of the tool's own text, whatever
    // printable() makes of them.
    return printable(text.substr(0, 200));
}

std::string toolOutput(const BoundedRun& r) {
    std::string text = r.started ? r.output : r.startError;
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A converter that said nothing: how it ended is the reason there is.
    if (text.empty() && r.signal != 0)
        return "it was ended by signal " + std::to_string(r.signal) + " and said nothing";
    // A signal has been dealt with above, so the exit status is what is left to tell.
    if (text.empty()) return "it ended with status " + std::to_string(r.exitCode) + " and said nothing";
    return printable(text.substr(0, 200));
}

std::string pagesOverLimit(int pages, const ConversionLimits& limits) {
    return "it makes " + std::to_string(pages) + " pages, more than the " + std::to_string(limits.pages) +
           " pages any fax holds";
}

}  // namespace vestral::fax
