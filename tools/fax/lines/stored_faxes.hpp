// Which received faxes this user has already stored under a name, so that
// each is fetched once and the oldest waiting comes first. One line a fax:
// the line it came from ("efax", "hylafax HOST:PORT"), a tab, its file name
// on that line. Kept in stateDirectory()/received-faxes.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace vestral::fax {

std::filesystem::path storedFaxesPath();

class StoredFaxes {
public:
    explicit StoredFaxes(std::filesystem::path file) : file_(std::move(file)) {}
    // A missing record is empty; false (with `error`) when it cannot be read.
    bool load(std::string& error);
    // load(), saying why it cannot to a command that then ends.
    bool loadOrSay();
    bool contains(const std::string& source, const std::string& name) const;
    // Appends one line; the directory is made when needed.
    bool add(const std::string& source, const std::string& name, std::string& error);

private:
    std::filesystem::path file_;
    std::set<std::pair<std::string, std::string>> seen_;
};

}  // namespace vestral::fax
