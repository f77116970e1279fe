// One local modem driven by efax-gtk's own efax build (efax-0.9a) without
// a script, received faxes kept as efax-gtk keeps them: a directory in its
// faxin for each fax, named by the time the fax came (YYYYmmddHHMMSS), the
// pages in it named after it (20270105035333/20270105035333.001). efax-gtk
// lists and prints them as its own; R and receive-due take them from there.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fax/lines/fax_line.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

std::unique_ptr<FaxLine> makeEfaxGtkLine(const FaxSettings& settings);

// Its own settings' rows: the modem, efax-gtk's faxin, the lock's
// directory, more efax-0.9a options, the rings, the retries.
std::span<const Setting> efaxGtkSettings();

// The line's pieces that need no modem, for its tests.
namespace efaxgtk {

// The line's own settings.
struct LineSetup {
    std::string device;   // a name under /dev (ttyS0) or a full path
    std::string faxin;    // efax-gtk's faxin directory
    std::string lockDir;  // where the UUCP lock file goes (/var/lock)
    std::string options;  // more efax-0.9a options (-o1 -c1,3,0,2,0,0,0,0)
    std::string rings = "1";
    // Seconds between tries: after a busy line, and after a call that sent
    // some pages (the next sends the rest), as efax's own fax script waits.
    std::string busyRetries = "30 60 120 300 60 600 60 60 1200 60 60";
    std::string failRetries = "300 300";
    std::string stationNumber;
    std::string stationName;
};

// The device's path: /dev/ttyS0 for ttyS0.
std::string devicePath(const std::string& device);
// The lock file as efax-gtk names it: LCK.. and the device's name under
// /dev, a '/' in it as '_' (/var/lock/LCK..ttyS0).
std::string lockFile(const std::string& lockDir, const std::string& device);

// efax-0.9a's options of the user's own as words; why one cannot go (the
// device, the lock, the files, the identity and the header are the line's);
// empty when all can.
std::vector<std::string> optionWords(const std::string& options);
std::string optionsProblem(const std::string& options);

// Delays in seconds between tries, blank-separated ("30 60 120"); nothing
// when one is not a number of seconds (at most a day).
std::optional<std::vector<int>> retryDelays(const std::string& text);

// The page header of each page: the date and time of the call, the
// station's number and name, the page ("p. %d/%d" for efax-0.9a); a '%'
// of the station's own doubled.
std::string pageHeader(const std::string& date, const std::string& number, const std::string& name);

// efax-0.9a's arguments: to send `pages` to `number` (as the modem dials
// it), and to answer the next call into `pattern`.NNN in the directory it
// runs in (auto-answer after `rings`; `share`: the lock is let go while it
// waits, so that a send on the modem can take it).
std::vector<std::string> sendArgs(const LineSetup& setup, const std::string& header, const std::string& number,
                                  const std::vector<std::string>& pages);
std::vector<std::string> answerArgs(const LineSetup& setup, const std::string& pattern, bool share);

// What one run of efax-0.9a said.
struct RunLog {
    std::vector<std::string> sent;    // "sent page doc.001"
    std::vector<std::string> failed;  // "failed page doc.002"
    std::vector<std::string> saved;   // "page saved to /x/current.001"
    std::string station;              // "The remote ID is  +1 800 555 0001"
    std::string modem;                // the modem's last result (NO CARRIER, BUSY...)
    std::string error;                // its last "Error: ..." words
    bool success = false;             // "finished - success"
    bool finished = false;            // any "finished - ..."
    std::string ending;               // its words: "invalid modem response"
};
RunLog readRun(std::string_view output);

// Whether a line of its output is for the user, not the modem's commands
// and answers (which go into the log only).
bool shownLine(std::string_view line);

// A line without "efax-0.9a: " before it, as it is shown.
std::string withoutProgramName(std::string_view line);
// The words of a line without "efax-0.9a: " and its time stamp.
std::string lineWords(std::string_view line);

// Why a run that did not send the fax failed, in a few words: busy, the
// modem's result, efax-0.9a's error, else its exit status's meaning.
std::string failureReason(int exitCode, const RunLog& log);

// The call's time from the first "dialing" line to the "finished" line,
// efax-0.9a stamping its lines within the day (HH:MM:SS); `now` gives the
// date. Nothing without both lines.
struct CallTime {
    std::time_t began = 0;
    long seconds = 0;
};
std::optional<CallTime> callTime(std::string_view output, std::time_t now);

// Whether a received page file holds no page: empty, or a TIFF of no
// lines (what efax-0.9a leaves of a call answered without a page).
bool emptyPage(const std::string& path);

// A fax in faxin, as efax-gtk keeps it.
struct KeptFax {
    std::string id;                  // its directory's name: 20270105035333
    std::vector<std::string> pages;  // ID/ID.001, ID/ID.002, ...
    std::string station;             // from the answering efax-0.9a's log, where FAX answered
    std::string cutShort;            // why the whole fax did not come, where that log says so
};
// The faxes in `faxin` (directories of 14 digits, or of 12 from efax-gtk
// before 3.0.4), oldest first; the one being received (faxin/current) and
// anything else are left alone.
std::vector<KeptFax> listFaxin(const std::string& faxin);

// "20270105035333" as "2027-01-05 03:53"; "050105035333" as "2005-01-05 03:53".
std::string receivedTime(const std::string& id);

// The log FAX keeps with a fax it answered (not a page: efax-gtk prints ID.*).
constexpr const char* kAnswerLog = "efax-0.9a.log";

// After the answering efax-0.9a ended: the pages it left in `faxin`/current
// (current.001, ...) go into a new directory named by `now` (a second later
// when that is taken), with the run's `log`; the directory appears whole.
// Empty pages (a call answered without a page) are removed. The new
// fax's ID; empty when there was none or it could not be moved (`error`).
std::string fileCurrent(const std::string& faxin, std::time_t now, std::string_view log, std::string& error);

}  // namespace efaxgtk

}  // namespace vestral::fax
