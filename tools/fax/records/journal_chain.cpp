// The journal's hash chain: written by appendJournal, checked here.
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fax/base/safe_files.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

namespace fs = std::filesystem;

// Writes lower-case hex, the high half of each byte first: 0xAF becomes "af", and a SHA-256 gives
// 64 characters. When OpenSSL fails the result is empty, which matches no chained line's hash in
// the check below.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string out;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string sha256File(const fs::path& path, std::string& error) {
    const int fd = openRegularFile(path.string(), error);
    if (fd < 0) return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // From here ok carries the state down to one clean-up: after a failure no later digest step
    // runs, but the context and the descriptor are still released. Freeing a null context does
    // nothing.
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before it moved any bytes, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        ok = EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
    EVP_MD_CTX_free(context);
    ::close(fd);
    if (!ok) return {};
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" give different digests.
std::string chainHash(std::string_view previous, std::string_view body) {
    std::string text;
    text.reserve(previous.size() + 1 + body.size());
    text.append(previous);
    text += '\n';
    text.append(body);
    return sha256Hex(text);
}

namespace {

// A journal line copied out of the reader's text, because it is judged only once the line after it
// has been read. Body, serial and hash are filled only when chained is true.
struct Seen {
    fs::path file;
    std::size_t number = 0;
    std::string body;
    long serial = 0;
    std::string hash;
    bool chained = false;
};

// `where` begins a sentence; `whereIn` goes inside one.
std::string whereIn(const Seen& line) {
    return "line " + std::to_string(line.number) + " of " + line.file.filename().string() +
           (line.serial > 0 ? " (serial " + std::to_string(line.serial) + ")" : "");
}

std::string where(const Seen& line) {
    std::string text = whereIn(line);
    // Relies on whereIn beginning with the word "line".
    text[0] = 'L';
    return text;
}

Seen seen(const fs::path& file, std::size_t number, std::string_view text) {
    Seen line{file, number, {}, 0, {}, false};
    // A carriage return left at the end would count as part of the hash column, making it 65
    // characters, and the line would pass for unchained.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::optional<JournalEntry> e = parseJournalLine(text);
    const std::size_t tab = text.rfind('\t');
    // The hash is the last column, so the body that was hashed ends before the last tab. A line
    // without a positive serial and a 64-character hash stays unchained; verifyJournal decides
    // whether that is allowed where it stands.
    if (e && e->serial > 0 && e->hash.size() == 64 && tab != std::string_view::npos) {
        line.body = std::string(text.substr(0, tab));
        line.serial = e->serial;
        line.hash = e->hash;
        line.chained = true;
    }
    return line;
}

// Where the chain started after older months were removed.
struct Anchor {
    long serial = 0;
    std::string hash = kChainStart;
};

// Reads the tab-separated lines of `file`.removed: the serial is the second column, the hash the
// third. No such file means no anchors.
std::vector<Anchor> anchors(const fs::path& file) {
    std::vector<Anchor> out;
    std::FILE* f = std::fopen((file.string() + ".removed").c_str(), "re");
    if (f == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        std::string line(buffer);
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        // Needs the second tab and 64 characters after it. With tabs at 7 and 10 the serial is the
        // two characters between them, and the line must have at least 75.
        if (b == std::string::npos || line.size() < b + 65) continue;
        Anchor anchor;
        anchor.serial = std::atol(line.substr(a + 1, b - a - 1).c_str());
        anchor.hash = line.substr(b + 1, 64);
        out.push_back(anchor);
    }
    std::fclose(f);
    return out;
}

}  // namespace

// Walks the lines in the order written, holding the serial and hash of the last good one, and
// stops at the first that does not follow it. lastSerial and lastHash then still describe that
// last good line. A journal with no lines is intact, with serial 0 and kChainStart.
ChainCheck verifyJournal(const fs::path& file) {
    ChainCheck check;
    std::string error;
    // Lines waiting aside are outside the chain until they go in.
    const fs::path later = fs::path(file.string() + ".later");
    // Two lines at a time: whether the next one follows on tells an inserted
    // line from a changed one.
    std::optional<Seen> pending;
    long serial = 0;
    std::string hash = kChainStart;
    bool started = false;
    const std::vector<Anchor> starts = anchors(file);
    // Both must hold: after serial 41 only 42 will do, and its hash must come out of 41's hash and
    // its own body.
    const auto follows = [&](const Seen& line, long afterSerial, const std::string& afterHash) {
        return line.serial == afterSerial + 1 && chainHash(afterHash, line.body) == line.hash;
    };
    // Checks `line` (with `next` the line after it, if any); false once a
    // problem is found.
    const auto step = [&](const Seen& line, const Seen* next) {
        // Unchained lines are counted only ahead of the first chained one; after it they break the
        // chain.
        if (!line.chained) {
            if (!started) {
                ++check.unchained;
                return true;
            }
            check.problem = where(line) + " is not chained: it was put in, or cut short while written.";
            return false;
        }
        if (!started) {
            started = true;
            if (follows(line, 0, kChainStart)) {
                serial = line.serial;
                hash = line.hash;
                ++check.lines;
                return true;
            }
            // The first chained line need not be serial 1: it may go on from any recorded anchor,
            // so months removed for their age do not read as a break.
            for (const Anchor& anchor : starts) {
                if (follows(line, anchor.serial, anchor.hash)) {
                    serial = line.serial;
                    hash = line.hash;
                    ++check.lines;
                    return true;
                }
            }
            check.problem = line.serial > 1 && starts.empty()
                                ? "The lines before " + whereIn(line) + " were removed (its serial should be 1)."
                                : where(line) + " was changed.";
            return false;
        }
        if (follows(line, serial, hash)) {
            serial = line.serial;
            hash = line.hash;
            ++check.lines;
            return true;
        }
        // A serial that does not rise is out of place. Otherwise the next line decides: if it
        // follows the last good line directly, this one stands between two that belong together.
        if (line.serial <= serial || (next != nullptr && next->chained && follows(*next, serial, hash))) {
            check.problem = where(line) + " was put in: it is not part of the journal as written.";
        } else if (line.serial > serial + 1) {
            // After serial 41 a line with serial 45 gives missing = 3, told as serials 42 to 44.
            const long missing = line.serial - serial - 1;
            check.problem = (missing == 1 ? "A line (serial " + std::to_string(serial + 1) + ") was removed"
                                          : std::to_string(missing) + " lines (serials " + std::to_string(serial + 1) +
                                                " to " + std::to_string(line.serial - 1) + ") were removed") +
                            " before " + whereIn(line) + ".";
        } else {
            // Here the serial is the expected one, so only the body or the hash can differ.
            check.problem = where(line) + " was changed.";
        }
        return false;
    };
    bool going = true;
    const bool read = forEachJournalLine(
        file,
        [&](const fs::path& path, std::size_t number, std::uint64_t, std::string_view text) {
            if (path.parent_path() == later) return true;
            if (text.starts_with("time\tdirection\t")) return true;
            if (text.empty()) return true;
            Seen line = seen(path, number, text);
            // Each line is judged one step late, when its successor is known. A false result also
            // ends the reading.
            if (pending) going = step(*pending, &line);
            pending = std::move(line);
            return going;
        },
        error);
    if (!read) {
        check.problem = "Cannot read the journal: " + error + ".";
        return check;
    }
    // The last line has no successor and is judged here, unless a problem was already found.
    if (going && pending) going = step(*pending, nullptr);
    check.lastSerial = serial;
    check.lastHash = hash;
    check.intact = going;
    return check;
}

}  // namespace vestral::fax
