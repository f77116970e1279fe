// The received faxes (R) and the jobs (S) pages: numbered lists of what the
// line says.
#include <algorithm>
#include <optional>

#include "fax/records/phone_names.hpp"
#include "fax/screen/option_pages.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/screen/page_numbers.hpp"

namespace vestral::fax {

namespace {

// The heading is drawn in colour 15 and the colour put back to 7 for the rows. With no rows
// drawNumberedRows draws nothing, and `empty` stands where the first would. The frame clears the
// screen, so a caller shows its message after this call.
void drawListPage(Console& console, const char* title, const char* heading, const std::vector<std::string>& rows,
                  const std::string& empty, std::size_t chosen, bool marked, const std::vector<KeyLabel>& keys,
                  const std::vector<std::string>& notes = {}) {
    drawFramedPage(console, title, keys);
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText(heading);
    console.setColor(7);
    if (rows.empty()) printAt(console, 6, 8, empty);
    drawNumberedRows(console, rows, chosen, marked, " more.", notes);
}

// What the key handlers share with the loop in runJobsPage. `chosen` is a place in the list as
// last read, counted from 0, and `note` outlives a reload, to be shown once the page is drawn
// again.
struct JobsPage {
    Console& console;
    FaxLine& line;
    const std::string& accessCode;
    // Without a value when the line could not list the jobs; an empty vector means it answered
    // with none.
    std::optional<std::vector<LineJob>> jobs;
    std::size_t rows = 0;
    std::size_t chosen = 0;
    std::string note;
};

enum class JobsNext { Stay, Reload, Leave };

JobsNext cancelChosen(JobsPage& page, char) {
    if (!page.jobs || page.jobs->empty()) return JobsNext::Stay;
    // In range: runJobsPage puts `chosen` back to 0 when it is past the list, and choose takes no
    // index beyond it. The reference holds until the reload replaces the list.
    const LineJob& job = (*page.jobs)[page.chosen];
    showMessage(page.console,
                messageNaming("Cancel job " + job.id + " to ", job.number, page.accessCode, "? Y cancels it."));
    const KeyPress answer = page.console.waitKey();
    // The outcome goes into the note and not straight to the message row, which the reload
    // overwrites and clears.
    page.note = pageKey(answer) == 'Y' ? page.line.cancel(job.id) : "Kept.";
    return JobsNext::Reload;
}

JobsNext choose(JobsPage& page, char c) {
    const auto index = static_cast<std::size_t>(c - '1');
    // With three jobs listed, '5' gives index 4, which is refused with a bell; with twelve, '7' is
    // still the last one taken.
    if (index >= std::min<std::size_t>(page.rows, kListRows)) return JobsNext::Stay;
    page.chosen = index;
    return JobsNext::Reload;
}

JobsNext leave(JobsPage&, char) { return JobsNext::Leave; }

struct JobsKey {
    char first;
    char last;
    JobsNext (*run)(JobsPage& page, char key);
};

constexpr JobsKey kJobsKeys[] = {
    {'1', '7', choose},
    {'C', 'C', cancelChosen},
    {kEscKey, kEscKey, leave},
};

}  // namespace

void runReceivedPage(Console& console, FaxLine& line) {
    std::vector<std::string> rows;
    std::string error;
    std::string note;
    if (!line.dials()) {
        note = "No fax line is configured: nothing is received.";
    } else {
        showMessage(console, "Asking the fax line...");
        console.present();
        const std::optional<std::vector<WaitingFax>> faxes = line.waiting(error);
        if (!faxes) {
            note = "Cannot list the received faxes: " + error;
        } else {
            for (const WaitingFax& fax : *faxes) {
                // 17, 6 and 22 cells match the words of the heading; the id comes last, where its
                // length moves no other column.
                rows.push_back(padded(fax.received, 17) + padded(fax.pages, 6) +
                               padded(withName(fax.senderName, fax.sender), 22) + fax.id);
            }
            note = rows.empty() ? "" : "R stores them in this order, one for each name given.";
        }
    }
    drawListPage(console, "VESTRAL Fax Utility Received Faxes", "No. Received         Pages Sender                File",
                 rows, "No received fax waits to be stored.", 0, false, keyRow({{"Esc ", "Return"}}));
    showMessage(console, note);
    for (;;) {
        if (pageKey(console.waitKey()) == kEscKey) return;
        console.beep();
    }
}

bool runJobsPage(Console& console, FaxLine& line, const std::string& accessCode) {
    if (!line.keepsJobs()) {
        showMessage(console, "Jobs are kept by a HylaFAX server: choose it as the fax line (A) first.");
        console.beep();
        // The options page is still on the screen, so jobs() there answers Stay and the message
        // remains readable.
        return false;
    }
    JobsPage page{console, line, accessCode, std::nullopt, 0, 0, {}};
    for (;;) {
        showMessage(console, "Asking the server...");
        console.present();
        std::string error;
        page.jobs = line.jobs(error);
        std::vector<std::string> rows;
        std::vector<std::string> reasons;
        if (page.jobs) {
            for (const LineJob& job : *page.jobs) {
                rows.push_back(padded(job.id, 6) + cell(numberWithNameWithin(job.number, accessCode, 24), 25) +
                               padded(job.state, 20) + padded(job.pages, 7) + job.dials);
                // A station and a reason are joined with "; ". A note is pushed for each job, even
                // an empty one, since drawNumberedRows pairs notes with rows by index.
                std::string note = job.station.empty() ? "" : "answered as " + job.station;
                if (!job.reason.empty()) note += (note.empty() ? "" : "; ") + job.reason;
                reasons.push_back(note);
            }
        }
        page.rows = rows.size();
        // If the last of three jobs goes while chosen, two rows are left and `chosen` is 2, so the
        // mark returns to the first.
        if (page.chosen >= rows.size()) page.chosen = 0;
        drawListPage(console, "VESTRAL Fax Utility Jobs on the Server",
                     "No. Job   Number                   State               Pages  Dials", rows,
                     page.jobs ? "No job of yours is queued on the server." : "Cannot list the jobs: " + error,
                     page.chosen, true, keyRow({{"1-7 ", "Choose"}, {"C ", "Cancel"}, {"Esc ", "Return"}}), reasons);
        showMessage(console, page.note);
        // Keys that change nothing stay in this inner loop, so a wrong key costs a bell and no new
        // question to the server.
        for (JobsNext next = JobsNext::Stay; next != JobsNext::Reload;) {
            const char c = pageKey(console.waitKey());
            const auto key = std::find_if(std::begin(kJobsKeys), std::end(kJobsKeys),
                                          [&](const JobsKey& k) { return c != 0 && c >= k.first && c <= k.last; });
            next = key == std::end(kJobsKeys) ? JobsNext::Stay : key->run(page, c);
            if (next == JobsNext::Leave) return true;
            if (next == JobsNext::Stay) console.beep();
        }
    }
}

}  // namespace vestral::fax
