// The script's logs live in its working directory and go with it: kept in
// the state directory under names fixed when the call starts, so that a
// line of the script's that names one ("There were errors (see
// T5551234.efax.log).") can point to where it is kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vestral::fax {

class ScriptLogs {
public:
    // `dir` is where the script runs; `what` names the call ("send").
    ScriptLogs(std::string dir, std::string what);

    // The script's line, a log it names pointed to where it is kept.
    std::string pointed(const std::string& line);

    // Keeps the logs the script's lines named, or every one when `all`, and
    // removes them from the working directory. What to tell: the lines that
    // say why (with `reasons`) and where each whole log is.
    std::vector<std::string> keep(bool all, bool reasons);

    // The last line of the kept logs that says why the call failed.
    const std::string& lastReason() const { return lastReason_; }

    // Where the log `leaf` is kept: stateDirectory()/efax-WHAT-TIME.log, or
    // -2, -3 ... when that name is taken already.
    std::string kept(const std::string& leaf);

private:
    std::string dir_;
    std::string what_;
    std::string stamp_;
    bool taken(const std::string& path) const;

    std::vector<std::pair<std::string, std::string>> kept_;
    std::vector<std::string> named_;
    std::string lastReason_;
};

}  // namespace vestral::fax
