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

std::string ScriptLogs::pointed(const std::string& line) {
    const auto see = line.find("(see ");
    const auto end = see == std::string::npos ? see : line.find(".efax.log)", see);
    if (end == std::string::npos) return line;
    const std::string leaf = line.substr(see + 5, end + 9 - (see + 5));
    if (leaf.find('/') != std::string::npos) return line;
    named_.push_back(leaf);
    return line.substr(0, see + 5) + kept(leaf) + line.substr(end + 9);
}

std::vector<std::string> ScriptLogs::keep(bool all, bool reasons) {
    std::vector<std::string> told;
    std::error_code ec;
    for (const std::string& log : filesEndingWith(dir_, ".efax.log")) {
        const std::string leaf = fs::path(log).filename().string();
        if (all || std::find(named_.begin(), named_.end(), leaf) != named_.end()) {
            std::string bytes;
            std::string error;
            if (readRegularFile(log, kLogLimit, bytes, error)) {
                for (const std::string& line : efaxReasonLines(bytes)) {
                    if (reasons) told.push_back("  " + printable(line));
                    if (line.find("returning") == std::string::npos) lastReason_ = line;
                }
                const std::string target = kept(leaf);
                fs::create_directories(fs::path(target).parent_path(), ec);
                if (copyIntoNew(log, target, error)) {
                    told.push_back("The whole log is in " + printable(target) + ".");
                } else {
                    told.push_back("Cannot keep the log " + printable(target) + ": " + printable(error));
                }
            }
        }
        fs::remove(log, ec);
    }
    return told;
}

std::string ScriptLogs::kept(const std::string& leaf) {
    for (const auto& [known, path] : kept_) {
        if (known == leaf) return path;
    }
    // A name no earlier call holds: two calls in one second keep two logs.
    const std::string stem = (stateDirectory() / ("efax-" + what_ + "-" + stamp_)).string();
    std::string path = stem + ".log";
    std::error_code ec;
    for (int n = 2; fs::symlink_status(path, ec).type() != fs::file_type::not_found || taken(path); ++n) {
        path = stem + "-" + std::to_string(n) + ".log";
    }
    kept_.emplace_back(leaf, path);
    return path;
}

bool ScriptLogs::taken(const std::string& path) const {
    for (const auto& entry : kept_) {
        if (entry.second == path) return true;
    }
    return false;
}

}  // namespace vestral::fax
