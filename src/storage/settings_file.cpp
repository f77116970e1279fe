#include "storage/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "common/error.hpp"
#include "storage/file_names.hpp"

namespace vestral {

namespace {

constexpr char kEndOfFile = 0x1A;

class ValueReader {
public:
    explicit ValueReader(std::string_view bytes) {
        const auto end = bytes.find(kEndOfFile);
        for (char c : bytes.substr(0, end)) {
            if (c != '\0') text_.push_back(c);
        }
    }
    bool atEnd() const { return pos_ >= text_.size(); }

    std::string next() {
        while (!atEnd() && peek() == ' ') ++pos_;
        if (atEnd()) throw RunTimeError(err::kInputPastEnd, "readSettings");
        return peek() == '"' ? quoted() : unquoted();
    }

private:
    char peek() const { return text_[pos_]; }

    std::string quoted() {
        ++pos_;
        const auto close = text_.find('"', pos_);
        if (close == std::string::npos) {
            std::string value = text_.substr(pos_);
            pos_ = text_.size();
            return value;
        }
        std::string value = text_.substr(pos_, close - pos_);
        pos_ = close + 1;
        while (!atEnd() && peek() == ' ') ++pos_;
        if (!atEnd() && peek() == ',') {
            ++pos_;
        } else if (!atEnd() && peek() == '\r') {
            ++pos_;
            if (!atEnd() && peek() == '\n') ++pos_;
        }
        return value;
    }

    std::string unquoted() {
        std::string value;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == ',') break;
            if (c == '\r') {
                if (!atEnd() && peek() == '\n') ++pos_;
                break;
            }
            if (c == '\n') {
                if (!atEnd() && peek() == '\r') ++pos_;
                continue;
            }
            value.push_back(c);
        }
        const auto first = value.find_first_not_of(" \t");
        if (first == std::string::npos) return {};
        const auto last = value.find_last_not_of(' ');
        return value.substr(first, last - first + 1);
    }

    std::string text_;
    std::size_t pos_ = 0;
};

std::string fileBytes(int fd, const std::string& place) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, place);
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string withoutQuotes(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c != '"') out.push_back(c);
    }
    return out;
}

// Replaces the file as a whole: a temporary beside it, flushed, renamed over
// it, so a crash leaves either the old or the new file.
void replaceFile(const std::string& name, const std::string& bytes, const std::string& place) {
    struct stat st {};
    mode_t mode = 0666 & ~[] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw RunTimeError(err::kPathFileAccess, place);
        // Read-only by its mode bits, also for root, as DOS's read-only attribute.
        if ((st.st_mode & 0222) == 0 || ::access(name.c_str(), W_OK) != 0)
            throw RunTimeError(err::kPathFileAccess, place);
        mode = st.st_mode & 07777;
    }
    std::string temp = name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throwErrno(errno, place);
    auto fail = [&](int e) {
        ::close(fd);
        ::unlink(temp.c_str());
        throwErrno(e, place);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (::fdatasync(fd) != 0 && errno != EINVAL) fail(errno);
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throwErrno(errno, place);
    }
    if (::rename(temp.c_str(), name.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        throwErrno(e, place);
    }
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

void parseSettings(std::string_view bytes, Settings& settings) {
    ValueReader reader(bytes);
    if (reader.atEnd()) return;
    std::string directory = reader.next();
    std::string editor = reader.next();
    std::string location = reader.next();
    settings.documentDirectory = std::move(directory);
    settings.editorName = std::move(editor);
    settings.currentLocationText = std::move(location);
    settings.currentLocation = locationFromText(settings.currentLocationText);
}

void readSettings(Settings& settings) {
    const std::string name = resolveFileName(kSettingsFileName);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwErrno(errno, "readSettings");
    std::string bytes;
    try {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw RunTimeError(err::kPathFileAccess, "readSettings");
        bytes = fileBytes(fd, "readSettings");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    parseSettings(bytes, settings);
}

std::string formatSettings(const Settings& s) {
    return "\"" + withoutQuotes(s.documentDirectory) + "\",\"" + withoutQuotes(s.editorName) + "\",\"" +
           withoutQuotes(s.currentLocationText) + "\"\r\n";
}

void writeSettings(const Settings& settings) {
    replaceFile(resolveFileName(kSettingsFileName), formatSettings(settings), "writeSettings");
}

void createSettingsFile() { replaceFile(kSettingsFileName, formatSettings(Settings{}), "createSettingsFile"); }

std::int16_t locationFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (!isDigit(i) && !(i < text.size() && text[i] == '.' && isDigit(i + 1))) return 0;
    long whole = 0;
    for (; isDigit(i); ++i) whole = std::min(whole * 10 + (text[i] - '0'), 100000L);  // saturates: 16 bits hold less
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Round half to even from the fraction's digits, exactly.
        if (isDigit(i)) {
            const char first = text[i++];
            bool restNonZero = false;
            for (; isDigit(i); ++i) restNonZero |= text[i] != '0';
            if (first > '5' || (first == '5' && (restNonZero || whole % 2 == 1))) ++whole;
        }
    }
    return static_cast<std::int16_t>(std::min<long>(whole, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace vestral
