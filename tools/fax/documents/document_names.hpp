// The documents' names as typed, and the paths sent.
#pragma once

#include <string>
#include <vector>

namespace vestral::fax {

// The names as typed, with each later bare name that is not found where it
// stands taken from the first document's directory when it is there (the
// phone book puts its document directory before the first name only).
struct ResolvedName {
    std::string typed;
    std::string path;  // what is sent
    bool moved() const { return typed != path; }
};
std::vector<ResolvedName> resolveDocumentNames(const std::vector<std::string>& names);
// The paths to send, each one taken from the first document's directory
// said to the user.
std::vector<std::string> documentPaths(const std::vector<std::string>& names);

}  // namespace vestral::fax
