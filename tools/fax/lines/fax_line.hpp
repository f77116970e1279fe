// A fax line: what FAX sends faxes on and fetches received faxes from. One
// implementation a line, each in a file of its own (outbox_line, hylafax_line,
// efax_line) with its own settings' rows, made from the settings in one place
// (line_table.cpp). The commands and the option screen speak to a line
// through this alone.
//
// A line says how a call goes while it goes (the server's job states, the
// modem script's lines); how it ended comes back as a result, which the
// caller words.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fax/documents/conversion.hpp"
#include "fax/lines/line_time.hpp"
#include "fax/settings/fax_settings.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

struct Outgoing {
    std::vector<std::string> documents;  // as the user named them
    std::string number;                  // cleaned, as a modem dials it
    std::string dialString;              // as the phone book composed it
    const PreparedSet* pages = nullptr;  // the fax pages, for a line that dials
    // How the recipient is named in what the line says ("Branch North,
    // 5550102"); the number when empty.
    std::string label;
    // When the line is to send it, on its own schedule (HylaFAX); now when
    // empty. The outbox keeps it with the time for FAX send-due.
    std::optional<std::time_t> at;
    // The identity this number answered with before (empty: none kept),
    // and whether one that gives none counts as another station.
    std::string expectedStation{};
    bool strictStation = false;
};

enum class SendEnd {
    Sent,         // the recipient has every page
    Queued,       // waits in the outbox (`where`)
    Held,         // the server holds job `job`; FAX no longer follows it
    HeldToRetry,  // a try failed; the server holds job `job` for the next
    NotSent,      // `problem` says why, `told` what the line's tools said
    Interrupted,  // an end signal; `job` when the server has the fax already
    Unknown,      // the line lost sight of the fax (`problem`, `told`)
};

struct SendResult {
    SendEnd end = SendEnd::NotSent;
    int pages = 0;
    std::string number;
    std::string job;
    // The server's address, for the commands that show and remove a job.
    std::string server;
    std::string where;
    std::string problem;
    std::vector<std::string> told;
    // Why the fax did not go, in one line in the line's own words (for the
    // outbox, when it waits there to be sent again, and the journal).
    std::string reason;
    // Which pages went on which call, when the line called more than once
    // ("page 1 on the first call, pages 2-3 on the second").
    std::string calls;
    // Whether the line has said how it ended already (the server's last job
    // state): the caller then adds only what the user can do.
    bool endShown = false;
    // How the recipient is named in the words (Outgoing's label).
    std::string label;
    // The reasons of the tries that failed while the job was followed.
    std::vector<std::string> failedTries;
    // The identity the answering machine gave (its CSI); empty when none.
    std::string station;
    // It was not the station expected (Outgoing's): the line stopped the
    // call where it can, and said it loudly where it cannot.
    bool wrongStation = false;
    // The call itself where the line knows it from its own stamps: when it
    // began and its seconds, without the waits between tries (-1: unknown).
    std::time_t callBegan = 0;
    long callSeconds = -1;
};

// How a job on the line ended, for a FAX run after the one that left it.
struct JobEnd {
    std::string id;
    bool done = false;    // every page went
    bool failed = false;  // the line gave up
    int pagesSent = 0;
    int pagesTotal = 0;
    long lastTry = 0;  // seconds since the epoch
    std::string reason;
    std::string station{};  // the identity that answered, where the line keeps it
    // When the last call began and how long it was on the line, where the
    // line tells (0: not told).
    long began = 0;
    long seconds = 0;
};

// A received fax that waits to be stored, as R would store it next.
struct WaitingFax {
    std::string id;        // its name on the line (the record of stored faxes)
    std::string received;  // ISO 8601 to the minute
    std::string pages;
    std::string sender;              // the calling station's number as it gave it
    std::string senderName;          // the phone book's entry for it
    std::vector<std::string> files;  // its page files, where the line keeps them here
    std::string cutShort;            // why the line says the whole fax did not come
};

// A fax the line received on its own, for the inbox (FAX receive-due).
struct AnsweredFax {
    std::string source;    // the line, as the inbox names it
    std::string remote;    // the fax's name on the line
    std::string received;  // ISO 8601 to the minute
    int pages = 0;
    std::string station;             // the calling station's identity as it gave it
    std::string cutShort;            // why the line says the whole fax did not come
    std::vector<std::string> files;  // its page files, where the line keeps them here
};

// One of the user's jobs on the line, as the server shows it.
struct LineJob {
    std::string id;
    std::string number;
    std::string state;
    std::string pages;      // sent:total
    std::string dials;      // made:most
    std::string reason;     // the server's status text: why a try failed
    std::string station{};  // the identity that answered, once a page went
};

class ReceivedFaxes;
class StoredFaxes;

class FaxLine {
public:
    virtual ~FaxLine() = default;

    // False for the outbox, which holds faxes until a line is chosen.
    virtual bool dials() const = 0;
    // Whether the line can be used now (its programs, its settings), each
    // problem said; checked before anything is converted or dialled.
    virtual bool usable() = 0;
    // `fax.pages` set when dials().
    virtual SendResult send(const Outgoing& fax) = 0;
    // How fast the line sends, for the time a fax will take.
    virtual LineSpeed speed() const { return {}; }

    // What R would store, oldest first; nothing (and `error`) when the line
    // cannot be asked. A line that does not dial receives nothing.
    virtual std::optional<std::vector<WaitingFax>> waiting(std::string& error) = 0;
    // The received faxes for one run of R (received_loop.cpp); nothing when
    // they cannot be reached (said).
    virtual std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes& record) = 0;

    // Whether the line sends a fax at a later time on its own schedule (a
    // server's queue); the outbox keeps it for FAX send-due otherwise.
    virtual bool schedulesItsOwnSends() const { return false; }
    // Whether the line keeps jobs of its own that FAX can list and remove
    // (a server's send queue), and tells later how they ended.
    virtual bool keepsJobs() const { return false; }
    virtual std::optional<std::vector<LineJob>> jobs(std::string& error) {
        error = "this line keeps no jobs";
        return std::nullopt;
    }
    // Removes one job; what the line said.
    virtual std::string cancel(const std::string& /*id*/) { return "This line keeps no jobs."; }
    // Every job the line knows, running or ended (a server's send and done
    // queues), as they stand; nothing when it keeps none or cannot be asked.
    virtual std::optional<std::vector<JobEnd>> jobEnds(std::string& error) {
        error = "this line keeps no jobs";
        return std::nullopt;
    }
    // The identity that answered job `id`, where the line keeps it.
    virtual std::string jobStation(const std::string& /*id*/) { return {}; }
    // When the last call of ended job `end` began and its seconds on the
    // line (end.began, end.seconds), where the line tells.
    virtual void jobCallTimes(JobEnd& /*end*/) {}
    // The line as the journal names it ("hylafax HOST:PORT", "efax ttyS0").
    virtual std::string journalName() const = 0;

    // The whole faxes the line received on its own and keeps, stored by R
    // or not, oldest first, for the inbox (FAX receive-due); nothing (and
    // `error`) when it cannot be asked or receives nothing.
    virtual std::optional<std::vector<AnsweredFax>> answered(std::string& error) {
        error = "no fax line is configured";
        return std::nullopt;
    }
};

// A row of the line table (line_table.cpp).
struct LineRow {
    // fax.conf's "line = NAME".
    const char* name;
    // What it is, on the option screen's "Fax Line" row.
    const char* what;
    // What FAX --help says of it.
    const char* help;
    std::unique_ptr<FaxLine> (*make)(const FaxSettings& settings);
    // Its own settings, in the order fax.conf writes them and the option
    // screen offers them.
    std::span<const Setting> (*settings)();
};

// Every line, the outbox (no line, the default) first.
std::span<const LineRow> lineTable();

// The lines as fax.conf knows them, for reading and writing it.
std::span<const LineSettings> knownLines();

// The row of the line named `name`; the outbox's for a name not in the
// table (reading fax.conf refuses one).
const LineRow& lineRow(std::string_view name);

// The line the settings choose.
std::unique_ptr<FaxLine> makeFaxLine(const FaxSettings& settings);

// The line that takes a fax to be sent later: the chosen one when it
// schedules its own sends, else the outbox.
std::unique_ptr<FaxLine> makeLaterLine(const FaxSettings& settings);

// The line after `name` in the table, for the option screen's A key.
const LineRow& nextLine(std::string_view name);

}  // namespace vestral::fax
