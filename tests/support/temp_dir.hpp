// A fresh directory for one test, current while the test runs, removed
// afterwards (read-only leftovers included).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vestral::test {

// Changes the current directory of the whole process, so objects must end in the reverse order of
// their making, as nested locals do: each one returns to the directory it found.
class TempDir {
public:
    TempDir() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vestral-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // mkdtemp replaces the X's inside `pattern` itself, so the path is taken after the call.
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // The directory is left before it is removed. The error_code overloads are used throughout
        // so that a failed step does not throw out of the destructor.
        fs::current_path(previous_, ec);
        // Read-only leftovers of a test must not stop the clean-up.
        for (const auto& entry : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // The loop above visits what is in the directory but not the directory itself.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream s;
        // A file that cannot be opened reads as an empty string, so use exists() where absent and
        // empty must be told apart.
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace vestral::test
