/*
 * Makes a uniquely named directory under an absolute TMPDIR, or else under /tmp, and deletes it
 * with its contents on destruction; path_ stays empty when creation fails, so the destructor then
 * removes nothing.
 */
#include "fax/base/scratch_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vestral::fax {

ScratchDir::ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/vestral-fax.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = pattern + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vestral::fax
