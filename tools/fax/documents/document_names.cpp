/*
 * Pairs each typed document name with the path to send, and tells the user of each path that
 * differs from what was typed. The order and number of the names are kept from input to result.
 */
#include "fax/documents/document_names.hpp"

#include <filesystem>

#include "fax/base/messages.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<ResolvedName> resolveDocumentNames(const std::vector<std::string>& names) {
    std::vector<ResolvedName> resolved;
    const fs::path first = names.empty() ? fs::path() : fs::path(names.front()).parent_path();
    for (std::size_t i = 0; i < names.size(); ++i) {
        ResolvedName r{names[i], names[i]};
        std::error_code ec;
        const bool bare = names[i].find('/') == std::string::npos;
        // With "docs/a.ps" and "b.ps" typed, the second becomes docs/b.ps if b.ps is absent here
        // and present there. symlink_status does not follow links, so a dangling link counts as
        // present.
        if (i > 0 && bare && !first.empty() && !fs::exists(fs::symlink_status(names[i], ec))) {
            const fs::path there = first / names[i];
            if (fs::exists(fs::symlink_status(there, ec))) r.path = there.string();
        }
        resolved.push_back(std::move(r));
    }
    return resolved;
}

std::vector<std::string> documentPaths(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const ResolvedName& r : resolveDocumentNames(names)) {
        if (r.moved()) {
            say("\"" + printable(r.typed) + "\" is not in the current directory; sending \"" + printable(r.path) +
                "\" from the first document's directory.");
        }
        paths.push_back(r.path);
    }
    return paths;
}

}  // namespace vestral::fax
