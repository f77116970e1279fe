/*
 * Copies the logs the fax script leaves in its working directory to the state directory, and
 * gathers from their text why a call failed. While the script runs, pointed() copies a log as soon
 * as a line names it, and newTry() marks the copies so far as stale, so that a log of the same
 * name gets a new path. At the end keep() goes through the logs still there, copies those that
 * lack a current copy and removes them. Both feed noteReasons(), whose findings callReason() draws
 * on.
 */
#include "fax/lines/efax_logs.hpp"

#include <algorithm>
#include <filesystem>

#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/lines/efax_script.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogLimit = 4 * 1024 * 1024;

}  // namespace

ScriptLogs::ScriptLogs(std::string dir, std::string what)
    : dir_(std::move(dir)), what_(std::move(what)), stamp_(timestamp("%Y%m%d-%H%M%S")) {}

// The search runs backwards, so the newest record of a log wins. With `fresh`, a copy from an
// earlier try is passed over and a record with a new path is added; one not copied yet is reused.
// The reference holds only until another record is added, as push_back may move the vector.
ScriptLogs::Kept& ScriptLogs::entry(const std::string& leaf, bool fresh) {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->leaf == leaf && !(fresh && it->copied && !it->current)) return *it;
    }
    kept_.push_back({leaf, freePath(), false, false});
    return kept_.back();
}

// A name neither an earlier call nor this one holds.
std::string ScriptLogs::freePath() const {
    const std::string stem = (stateDirectory() / ("efax-" + what_ + "-" + stamp_)).string();
    std::string path = stem + ".log";
    std::error_code ec;
    // A path promised to a log but not copied yet is not on disk, so the records are asked too.
    // symlink_status() also counts a link whose target is gone as taken.
    const auto taken = [&](const std::string& p) {
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) return true;
        return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.path == p; });
    };
    for (int n = 2; taken(path); ++n) path = stem + "-" + std::to_string(n) + ".log";
    return path;
}

void ScriptLogs::noteReasons(const std::string& bytes, bool say, std::vector<std::string>& told) {
    for (const std::string& line : efaxReasonLines(bytes)) {
        if (say) told.push_back("  " + printable(line));
        // The "returning N" line may be told, but it is not stored as the last reason.
        if (line.find("returning") == std::string::npos) lastReason_ = line;
    }
    // The modem's word may be followed by a line for each page not sent
    // ("failed -> FILE"), more than those told: the whole log is asked.
    // A log without one leaves the last try's word standing.
    std::string modem;
    for (const std::string& line : efaxReasonLines(bytes, bytes.size())) {
        if (std::string words = modemResult(line); !words.empty()) modem = std::move(words);
        if (line.find("returning") == std::string::npos && line.find("failed -> ") == std::string::npos) {
            fileless_ = line;
        }
    }
    if (!modem.empty()) modemReason_ = std::move(modem);
}

std::string ScriptLogs::callReason() const {
    if (!modemReason_.empty()) return modemReason_;
    // The script's lines about its files say nothing of the call.
    const std::string& last = fileless_.empty() ? lastReason_ : fileless_;
    return last.empty() ? std::string() : printable(reasonWords(last));
}

std::string ScriptLogs::pointed(const std::string& line) {
    const auto see = line.find("(see ");
    const auto end = see == std::string::npos ? see : line.find(".efax.log)", see);
    if (end == std::string::npos) return line;
    const std::string leaf = line.substr(see + 5, end + 9 - (see + 5));
    // The leaf is joined to dir_ below, so a name with a slash could lead elsewhere; such a line
    // is returned as it came.
    if (leaf.find('/') != std::string::npos) return line;
    Kept& kept = entry(leaf, true);
    std::string bytes;
    std::string error;
    // A log named twice in one try is copied once: entry() then returns the current record, with
    // `copied` set.
    if (!kept.copied && readRegularFile(dir_ + "/" + leaf, kLogLimit, bytes, error)) {
        std::error_code ec;
        fs::create_directories(fs::path(kept.path).parent_path(), ec);
        kept.copied = copyIntoNew(dir_ + "/" + leaf, kept.path, error);
        kept.current = kept.copied;
        std::vector<std::string> ignored;
        noteReasons(bytes, false, ignored);
        lastCopied_ = bytes;
    }
    // Named, so kept at the end even when it could not be copied now.
    return line.substr(0, see + 5) + kept.path + line.substr(end + 9);
}

void ScriptLogs::newTry() {
    for (Kept& kept : kept_) kept.current = false;
}

std::vector<std::string> ScriptLogs::keep(bool all, bool reasons) {
    std::vector<std::string> told;
    std::error_code ec;
    for (const std::string& log : filesEndingWith(dir_, ".efax.log")) {
        const std::string leaf = fs::path(log).filename().string();
        const bool named = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.leaf == leaf; });
        std::string bytes;
        std::string error;
        if ((all || named) && readRegularFile(log, kLogLimit, bytes, error)) {
            noteReasons(bytes, reasons, told);
            // The log as pointed() copied it last (no try wrote over it since).
            if (bytes == lastCopied_) {
                // If the last try wrote no log, newTry() has still marked the old copy stale;
                // without this the same text would be stored again under a second name.
                for (Kept& k : kept_) {
                    if (k.leaf == leaf && k.copied) k.current = true;
                }
            }
            Kept& kept = entry(leaf, true);
            if (!kept.copied) {
                fs::create_directories(fs::path(kept.path).parent_path(), ec);
                kept.copied = copyIntoNew(log, kept.path, error);
                kept.current = kept.copied;
            }
            if (kept.copied) {
                told.push_back("The whole log is in " + printable(kept.path) + ".");
            } else {
                told.push_back("Cannot keep the log " + printable(kept.path) + ": " + printable(error));
            }
        }
        fs::remove(log, ec);
    }
    return told;
}

// Asking for a log without a record reserves a path for it, and that record makes keep() treat the
// log as named.
std::string ScriptLogs::kept(const std::string& leaf) { return entry(leaf, false).path; }

std::vector<std::string> ScriptLogs::keptFiles() const {
    std::vector<std::string> files;
    for (const Kept& k : kept_) {
        // A path that was reserved but holds no copy is left out.
        if (k.copied) files.push_back(k.path);
    }
    return files;
}

}  // namespace vestral::fax
