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

    // The script's line, a log it names pointed to where it is kept: the
    // log is copied there at once, as the next try writes over it.
    std::string pointed(const std::string& line);

    // The script begins another try: the logs it names from now on are new.
    void newTry();

    // Keeps the logs the script's lines named, or every one when `all`, and
    // removes them from the working directory. What to tell: the lines that
    // say why (with `reasons`) and where each whole log is.
    std::vector<std::string> keep(bool all, bool reasons);

    // Where the log `leaf` is (or is to be) kept: stateDirectory()/
    // efax-WHAT-TIME.log, or -2, -3 ... when that name is taken already.
    std::string kept(const std::string& leaf);

    // Where the logs kept so far are, in the order they were kept: for the
    // journal's files.
    std::vector<std::string> keptFiles() const;

    // The last line of the kept logs that says why the call failed, and
    // the text of the log that pointed() copied last.
    const std::string& lastReason() const { return lastReason_; }
    // Why the call failed in the modem's own words where it gave them (NO
    // ANSWER, NO DIALTONE, BUSY, NO CARRIER), else the last line's words.
    std::string callReason() const;
    const std::string& lastCopied() const { return lastCopied_; }

private:
    struct Kept {
        std::string leaf;
        std::string path;
        bool copied = false;
        bool current = false;  // the copy is of the log as it stands
    };
    Kept& entry(const std::string& leaf, bool fresh);
    std::string freePath() const;
    void noteReasons(const std::string& bytes, bool say, std::vector<std::string>& told);

    std::string dir_;
    std::string what_;
    std::string stamp_;
    std::vector<Kept> kept_;
    std::string lastReason_;
    std::string modemReason_;
    std::string fileless_;  // the last reason line not about a page's file
    std::string lastCopied_;
};

}  // namespace vestral::fax
