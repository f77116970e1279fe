#include "fax/screen/journal_page.hpp"

#include "fax/records/phone_names.hpp"
#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

std::string column(const std::string& text, std::size_t width) {
    std::string out = printable(text).substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string pagesOf(const JournalEntry& e) {
    if (e.announced > 0) return std::to_string(e.pages) + "/" + std::to_string(e.announced);
    return e.pages > 0 ? std::to_string(e.pages) : "-";
}

}  // namespace

std::string journalRow(const JournalEntry& e) {
    const std::string who = e.name.empty() ? e.number : withName(e.name, e.number);
    return column(e.time.substr(0, 16), 17) + column(e.direction == "receive" ? "in" : "out", 5) +
           column(who.empty() ? "?" : who, 30) + column(pagesOf(e), 7) + column(e.result, 12);
}

std::vector<std::string> journalDetails(const JournalEntry& e, bool keptThere) {
    std::string files;
    for (const std::string& f : e.files) files += (files.empty() ? "" : ", ") + f;
    std::string kept = "not kept";
    if (!e.kept.empty()) kept = keptThere ? "kept (S sends them again)" : "no longer kept";
    if (e.kept.empty() && e.line == "outbox") kept = "in the outbox (O on the options sends them)";
    if (e.direction == "receive") kept = "";
    std::vector<std::string> lines = {
        "Time:       " + e.time,
        "Direction:  " + std::string(e.direction == "receive" ? "incoming" : "outgoing"),
        "Number:     " + (e.number.empty() ? std::string("not known") : e.number),
        "Name:       " + (e.name.empty() ? std::string("not in the phone book") : e.name),
        "Pages:      " + std::to_string(e.pages) + (e.announced > 0 ? " of " + std::to_string(e.announced) : ""),
        "Seconds:    " + std::to_string(e.seconds),
        "Line:       " + e.line,
        "Result:     " + e.result,
        "Reason:     " + (e.reason.empty() ? std::string("-") : e.reason),
        "Files:      " + (files.empty() ? std::string("-") : files),
        "Job:        " + (e.job.empty() ? std::string("-") : e.job),
    };
    if (!kept.empty()) lines.push_back("Documents:  " + kept);
    for (std::string& line : lines) line = printable(line);
    return lines;
}

std::vector<JournalEntry> journalPage(const std::vector<JournalEntry>& oldestFirst, int page) {
    std::vector<JournalEntry> rows;
    const std::size_t skip = static_cast<std::size_t>(page) * kJournalRows;
    for (std::size_t i = skip; i < oldestFirst.size() && rows.size() < static_cast<std::size_t>(kJournalRows); ++i) {
        rows.push_back(oldestFirst[oldestFirst.size() - 1 - i]);
    }
    return rows;
}

int journalPages(std::size_t entries) {
    return entries == 0 ? 1 : static_cast<int>((entries + kJournalRows - 1) / kJournalRows);
}

}  // namespace vestral::fax
