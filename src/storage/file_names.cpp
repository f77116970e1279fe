/*
 * Maps a file name to the spelling found in the current directory, trying the exact name before a
 * case-blind search.
 */
#include "storage/file_names.hpp"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace vestral {

std::string resolveFileName(const std::string& name) {
    struct stat st {};
    // lstat, so that a link with a missing target still counts as the exact name.
    if (::lstat(name.c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return name;
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) matches.emplace_back(e->d_name);
    }
    ::closedir(dir);
    if (matches.empty()) return name;
    // Several spellings: the same choice on every start.
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace vestral
