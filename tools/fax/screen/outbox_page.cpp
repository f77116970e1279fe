// The outbox page (O): the faxes that wait, one chosen with 1-7 to be sent
// (S), all of them (A), copied to a further number (C), or deleted (D).
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "fax/base/messages.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/lines/outbox.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/send_later.hpp"
#include "fax/screen/option_pages.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/page_numbers.hpp"
#include "fax/settings/dialled_number.hpp"

namespace vestral::fax {

namespace {

// "2026-12-22 19:31:05" as "2026-12-22 19:31".
std::string minutes(const std::string& submitted) { return submitted.substr(0, 16); }

// What stands in a job's way, or how its last try went.
std::string jobNote(const OutboxJob& job) {
    // The first that applies wins: a job that cannot go says so even if it was tried before, and
    // one in a call shows that before any earlier failure. A job not tried yet gets an empty note,
    // which drawNumberedRows leaves out.
    if (!job.problem.empty()) return "cannot be sent: " + job.problem;
    if (!job.calling.empty()) return job.calling;
    if (job.interrupted) return "call cut off " + minutes(job.tried) + ": it may have been sent; S sends it again";
    return job.tried.empty() ? "" : "not sent " + minutes(job.tried) + ": " + job.reason;
}

// `jobs` is the outbox as last read from its directory, and `chosen` counts from 0 into that list.
// `toSend` belongs to the caller and is filled by the two send keys.
struct OutboxPage {
    Console& console;
    const FaxSettings& settings;
    FaxLine& line;
    std::filesystem::path outbox;
    std::vector<OutboxJob> jobs;
    std::size_t chosen = 0;
    std::vector<std::string>& toSend;
};

void draw(OutboxPage& page) {
    drawFramedPage(page.console, "VESTRAL Fax Utility Outbox",
                   {{kKeyRow, 4, "1-7 ", "Choose"},
                    {kKeyRow, 16, "S ", "Send"},
                    {kKeyRow, 25, "A ", "Send All"},
                    {kKeyRow, 38, "C ", "Copy"},
                    {kKeyRow, 47, "D ", "Delete"},
                    {kKeyRow, 58, "Esc ", "Return"}});
    Console& console = page.console;
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText("No. Queued           Number                   Pages Documents");
    console.setColor(7);
    if (page.jobs.empty()) printAt(console, 6, 8, "The outbox is empty.");
    // Each job on a row, and under it why it waits when a line failed it.
    std::vector<std::string> rows;
    std::vector<std::string> notes;
    for (const OutboxJob& job : page.jobs) {
        std::string documents;
        for (const std::string& d : job.documents) documents += (documents.empty() ? "" : ", ") + d;
        // A job with a set time shows "at " and that time without its first five characters, to
        // fit 17 cells; the others show when they were queued. The four columns make 68 cells when
        // the number fits its own, within the 72 drawNumberedRows gives a row.
        rows.push_back(padded(job.sendAt.empty() ? minutes(job.submitted) : "at " + job.sendAt.substr(5), 17) +
                       cell(numberWithNameWithin(job.number, page.settings.accessCode, 24), 25) +
                       padded(job.pages.empty() ? "?" : job.pages, 6) + padded(documents, 20));
        notes.push_back(jobNote(job));
    }
    drawNumberedRows(console, rows, page.chosen, true, " more; send or delete these first.", notes);
}

// Beep is for a handler that leaves the bell to the loop; one that has rung it, or has nothing to
// ring for, answers Stay.
enum class OutboxNext { Stay, Beep, Leave, Send };

OutboxNext choose(OutboxPage& page, char c) {
    const auto index = static_cast<std::size_t>(c - '1');
    // The table lets '1' to '9' through, but at most seven rows are drawn: '8' gives index 7 and
    // is refused, as is '3' with two jobs.
    if (index >= std::min<std::size_t>(page.jobs.size(), kListRows)) return OutboxNext::Beep;
    page.chosen = index;
    draw(page);
    return OutboxNext::Stay;
}

// Nothing to act on, or no line to send on: said, with a bell.
bool refused(OutboxPage& page, bool sending) {
    if (page.jobs.empty()) {
        showMessage(page.console, "The outbox is empty.");
    } else if (sending && !page.line.dials()) {
        showMessage(page.console, "Choose a fax line first (A on the options); the faxes stay in the outbox.");
    } else {
        return false;
    }
    // Rung here, so the callers answer Stay; Beep would ring a second time.
    page.console.beep();
    return true;
}

OutboxNext sendChosen(OutboxPage& page, char) {
    if (refused(page, true)) return OutboxNext::Stay;
    // A job with a problem is stopped here, before its name reaches `toSend`; an interrupted one
    // is let through, as its note offers.
    if (const OutboxJob& job = page.jobs[page.chosen]; !job.problem.empty()) {
        showMessage(page.console, "Not sent: " + job.problem + ". D deletes it.");
        return OutboxNext::Beep;
    }
    // Just the name is handed over: nothing is sent on this page, which closes and gives the names
    // to its caller.
    page.toSend.push_back(page.jobs[page.chosen].name);
    return OutboxNext::Send;
}

OutboxNext sendAll(OutboxPage& page, char) {
    if (refused(page, true)) return OutboxNext::Stay;
    // Those that cannot go are said again when the others are sent.
    for (const OutboxJob& job : page.jobs) page.toSend.push_back(job.name);
    // `jobs` is the whole outbox, so the jobs past the seventh row, counted but not drawn, go as
    // well.
    return OutboxNext::Send;
}

// A journal line for a job the page made or removed.
void noteOutboxJob(const OutboxPage& page, const std::string& number, const std::string& pages, const char* result,
                   const std::string& reason, const std::vector<std::string>& files, const std::string& job) {
    JournalEntry entry;
    entry.time = journalTime(std::time(nullptr));
    entry.direction = "send";
    entry.number = number;
    entry.name = bookNameFor(number, page.settings.accessCode);
    // atoi gives 0 for an empty page count, the case the page shows as "?".
    entry.announced = std::atoi(pages.c_str());
    entry.line = kOutboxLine;
    entry.result = result;
    entry.reason = reason;
    entry.files = files;
    entry.job = job;
    noteInJournal(entry);
}

OutboxNext deleteChosen(OutboxPage& page, char) {
    if (refused(page, false)) return OutboxNext::Stay;
    const OutboxJob& job = page.jobs[page.chosen];
    showMessage(page.console, messageNaming("Delete the fax to ", job.number, page.settings.accessCode,
                                            " queued " + minutes(job.submitted) + "? Y deletes it."));
    if (pageKey(page.console.waitKey()) != 'Y') {
        showMessage(page.console, "Kept.");
        return OutboxNext::Stay;
    }
    // Not while another run has it in a call: claimed first, as a send.
    JobClaim claim(page.outbox, job.name);
    std::string error;
    const bool busy = claim.state() == JobClaim::State::Busy;
    const OutboxJob gone = job;
    // remove is not called for a job that is busy or gone. `error` then stays empty, and the
    // messages below rely on that to tell a vanished job from a failed removal.
    const bool deleted = !busy && claim.state() != JobClaim::State::Gone && claim.remove(error);
    // The journal's "queued" line would otherwise stand for ever.
    if (deleted) {
        noteOutboxJob(page, gone.number, gone.pages, kResultCancelled, "deleted from the outbox", gone.documents,
                      gone.name);
    }
    // Read again whatever the outcome, as another run may have changed the outbox meanwhile.
    // Places shift when a job goes, so the mark returns to the first.
    page.jobs = listOutbox(page.outbox);
    page.chosen = 0;
    draw(page);
    // `busy` is tested first, because a busy job also has `deleted` false and an empty `error`,
    // and would read as no longer there.
    showMessage(page.console, busy            ? "It is being sent by " + claim.holder() + "; it is not deleted."
                              : deleted       ? std::string("Deleted.")
                              : error.empty() ? std::string("It is no longer in the outbox.")
                                              : "Cannot delete it: " + error);
    return OutboxNext::Stay;
}

// A copy of the chosen fax for one more recipient: its own job, with the
// same time to be sent.
OutboxNext copyChosen(OutboxPage& page, char) {
    if (refused(page, false)) return OutboxNext::Stay;
    const OutboxJob job = page.jobs[page.chosen];
    const std::optional<std::string> dial =
        askDialableNumber(page.console, "Copy to number: ", page.settings.accessCode);
    if (!dial) return OutboxNext::Stay;
    // The job's own copies, taken without following a link, as a send
    // takes them.
    ScratchDir copies;
    // `problem` carries the reason of whichever step fails, the directory or the taking; an empty
    // document list is the single sign of either.
    std::string problem = copies.ok() ? "" : copies.error();
    const std::vector<std::string> documents =
        copies.ok() ? takeJobDocuments(page.outbox, job, copies.path(), problem) : std::vector<std::string>{};
    if (documents.empty()) {
        showMessage(page.console, "Not copied: " + problem + ".");
        return OutboxNext::Beep;
    }
    const CleanNumber number = cleanDialString(*dial, page.settings.accessCode);
    // The documents were taken into `copies`, so this must run while that directory is in scope.
    // The number goes in both cleaned and as typed.
    const QueuedResult copy =
        queueInOutbox(page.outbox, documents, number.number, *dial, nullptr, parseScheduleText(job.sendAt));
    // Its own job, so its own line in the journal.
    if (copy.ok) {
        // Names without their directory, as the paths point into the scratch directory:
        // "dir/a.tif" is noted as "a.tif".
        std::vector<std::string> files;
        for (const std::string& d : documents) files.push_back(std::filesystem::path(d).filename().string());
        noteOutboxJob(page, number.number, job.pages, kResultQueued, "copied from " + job.name, files,
                      copy.job.filename().string());
    }
    page.jobs = listOutbox(page.outbox);
    draw(page);
    showMessage(page.console, copy.ok ? messageNaming("Copied: the fax to ", number.number, page.settings.accessCode,
                                                      " waits in the outbox too.")
                                      : (copy.lines.empty() ? std::string("Not copied.") : copy.lines.front()));
    return OutboxNext::Stay;
}

OutboxNext leave(OutboxPage&, char) { return OutboxNext::Leave; }

struct OutboxKey {
    char first;
    char last;
    OutboxNext (*run)(OutboxPage& page, char key);
};

// The ranges are inclusive and do not overlap, so the order of the rows does not matter. Letters
// stand in upper case, the form pageKey gives.
constexpr OutboxKey kOutboxKeys[] = {
    {'1', '9', choose},       {'S', 'S', sendChosen}, {'A', 'A', sendAll},
    {'D', 'D', deleteChosen}, {'C', 'C', copyChosen}, {kEscKey, kEscKey, leave},
};

}  // namespace

std::string cell(const std::string& text, std::size_t width) {
    // 24 cells in a width of 25 get one blank; 25 cells become 26, where padded would leave no
    // blank, and 30 become 31, where it would cut five.
    return cellsOf(text) < width ? padded(text, width) : printable(text) + " ";
}

// Runs until Esc or a send key takes effect; true comes from the latter, with at least one name in
// `toSend`, as refused turns an empty outbox away.
bool runOutboxPage(Console& console, const FaxSettings& settings, FaxLine& line, std::vector<std::string>& toSend) {
    OutboxPage page{console, settings, line, outboxDirectory(settings), {}, 0, toSend};
    page.jobs = listOutbox(page.outbox);
    draw(page);
    for (;;) {
        const char c = pageKey(console.waitKey());
        const auto key = std::find_if(std::begin(kOutboxKeys), std::end(kOutboxKeys),
                                      [&](const OutboxKey& k) { return c != 0 && c >= k.first && c <= k.last; });
        const OutboxNext next = key == std::end(kOutboxKeys) ? OutboxNext::Beep : key->run(page, c);
        if (next == OutboxNext::Leave) return false;
        if (next == OutboxNext::Send) return true;
        if (next == OutboxNext::Beep) console.beep();
    }
}

}  // namespace vestral::fax
