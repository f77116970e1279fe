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
                if (reasons) {
                    for (const std::string& line : efaxReasonLines(bytes)) told.push_back("  " + printable(line));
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
    auto at = std::find(leaves_.begin(), leaves_.end(), leaf);
    if (at == leaves_.end()) at = leaves_.insert(leaves_.end(), leaf);
    const auto n = at - leaves_.begin();
    return (stateDirectory() /
            ("efax-" + what_ + "-" + stamp_ + (n > 0 ? "-" + std::to_string(n + 1) : std::string()) + ".log"))
        .string();
}

}  // namespace vestral::fax
