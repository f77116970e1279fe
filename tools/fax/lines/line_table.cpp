// The one place a line is chosen: a row for each, with its own settings.
// A new line is a file of its own (its FaxLine, its make function and its
// settings' rows), a row here with those two functions declared above it
// (or in the line's header) and its name in the CMake list.
#include <memory>
#include <vector>

#include "fax/lines/efax_line.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/hylafax_line.hpp"
#include "fax/lines/outbox_line.hpp"

namespace vestral::fax {

namespace {

std::span<const Setting> noSettings() { return {}; }

constexpr LineRow kLines[] = {
    {"spool", "no fax line: sends wait in K", "no fax line: SEND queues the fax in the outbox (the default)",
     makeOutboxLine, noSettings},
    {"hylafax", "a HylaFAX server", "a HylaFAX server (sendfax, faxstat; faxes fetched over its protocol)",
     makeHylafaxLine, hylafaxSettings},
    {"efax", "one local modem", "one local modem through efax's fax script", makeEfaxLine, efaxSettings},
};

}  // namespace

std::span<const LineRow> lineTable() { return kLines; }

std::span<const LineSettings> knownLines() {
    static const std::vector<LineSettings> known = [] {
        std::vector<LineSettings> lines;
        for (const LineRow& row : kLines) lines.push_back({row.name, row.settings()});
        return lines;
    }();
    return known;
}

const LineRow& lineRow(std::string_view name) {
    for (const LineRow& row : kLines) {
        if (name == row.name) return row;
    }
    return kLines[0];
}

std::unique_ptr<FaxLine> makeFaxLine(const FaxSettings& settings) { return lineRow(settings.line).make(settings); }

std::unique_ptr<FaxLine> makeLaterLine(const FaxSettings& settings) {
    std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    if (line->dials() && !line->schedulesItsOwnSends()) return makeOutboxLine(settings);
    return line;
}

const LineRow& nextLine(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        if (name == kLines[i].name) return kLines[(i + 1) % std::size(kLines)];
    }
    return kLines[0];
}

}  // namespace vestral::fax
