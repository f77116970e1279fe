// The one place a line is chosen: a row for each, with the settings of the
// line's own that the option screen offers. A new line is a file of its
// own and a row here (and its name among fax.conf's lines, its settings'
// rows in settings_table.cpp).
#include <memory>

#include "fax/lines/efax_line.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/lines/hylafax_line.hpp"
#include "fax/lines/outbox_line.hpp"

namespace vestral::fax {

namespace {

struct LineRow {
    LineKind kind;
    // On the option screen's "Fax Line" row: the name, then what it is.
    const char* description;
    std::unique_ptr<FaxLine> (*make)(const FaxSettings& settings);
    std::span<const LineField> (*fields)();
};

std::span<const LineField> noFields() { return {}; }

constexpr LineRow kLines[] = {
    {LineKind::Spool, "spool    (no fax line: sends wait in K)", makeOutboxLine, noFields},
    {LineKind::Hylafax, "hylafax  (a HylaFAX server, B to E)", makeHylafaxLine, hylafaxFields},
    {LineKind::Efax, "efax     (one local modem, F to J)", makeEfaxLine, efaxFields},
};

const LineRow& rowOf(LineKind kind) {
    for (const LineRow& row : kLines) {
        if (row.kind == kind) return row;
    }
    return kLines[0];
}

}  // namespace

std::unique_ptr<FaxLine> makeFaxLine(const FaxSettings& settings) { return rowOf(settings.line).make(settings); }

std::unique_ptr<FaxLine> makeLaterLine(const FaxSettings& settings) {
    std::unique_ptr<FaxLine> line = makeFaxLine(settings);
    if (line->dials() && !line->schedulesItsOwnSends()) return makeOutboxLine(settings);
    return line;
}

std::string lineDescription(LineKind line) { return rowOf(line).description; }

std::span<const LineField> lineFields(LineKind line) { return rowOf(line).fields(); }

LineKind nextLine(LineKind line) {
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        if (kLines[i].kind == line) return kLines[(i + 1) % std::size(kLines)].kind;
    }
    return kLines[0].kind;
}

}  // namespace vestral::fax
