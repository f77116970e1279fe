/*
 * Keeps the links between record numbers and UIDs in a tab-separated text file that is read and
 * replaced whole. load fills folder and links, uidOf and recordOf work on that map in memory, and
 * save writes it back in the form load accepts, so a UID made by uidOf lasts only once save has
 * run. SyncState takes no lock itself: a caller sharing the file takes a SyncHold before load and
 * keeps it until save is done.
 */
#include "storage/sync_state.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/file_io.hpp"
#include "storage/file_names.hpp"

namespace vestral {

namespace {

constexpr const char* kHeader =
    "# VESTRAL: phone-book entries and their cards. Record, UID, the entry at the last sync (hex), the card's "
    "digest.";

// Two lower-case digits a byte, high half first, so a 48-byte record becomes 96 characters and no
// byte of it can be mistaken for a tab or a line end.
std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Accepts only what hexOf writes: an odd length or an upper-case digit gives nullopt, and empty
// text gives empty bytes.
std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// True for text that can stand as one field of a line: not empty, and without tabs, line ends or
// other control characters. The cast lets bytes from 0x80 up (UTF-8) pass where char is signed.
bool plainField(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return !text.empty();
}

}  // namespace

std::string newUid() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already received stay, and the fallback below is mixed into them.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
        // No random source: time and process, still unique on this machine.
        const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < 8; ++i) bytes[i] ^= static_cast<unsigned char>(now >> (8 * i));
        bytes[8] ^= static_cast<unsigned char>(::getpid());
    }
    // Version 4 in the high half of byte 6 and the variant in the top two bits of byte 8: 0xFF
    // becomes 0x4F and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = hexOf(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// Starts from an empty state. A bad line stops the reading, and the links before it stay in the
// map, so after false the state is incomplete and must not be saved over the file.
bool SyncState::load(std::string& error) {
    links.clear();
    folder.clear();
    const std::string name = resolveFileName(kSyncStateFileName);
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return true;
        error = name + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("folder\t")) {
            folder = line.substr(7);
            continue;
        }
        std::istringstream fields(line);
        std::string record, uid, entry, card;
        // getline fails on an empty last field, which is why save writes "-" for a missing card.
        if (!std::getline(fields, record, '\t') || !std::getline(fields, uid, '\t') ||
            !std::getline(fields, entry, '\t') || !std::getline(fields, card, '\t')) {
            error = name + ": line " + std::to_string(number) + " is not a link";
            return false;
        }
        int n = 0;
        // Anything but a digit, or a digit after n has reached 1000, sets 100000, which then
        // sticks: "200" goes 2, 20, 200, while "12x4" ends at 100000 and is refused below. An
        // empty field leaves 0, refused too.
        for (const char c : record) n = c >= '0' && c <= '9' && n < 1000 ? n * 10 + (c - '0') : 100000;
        const auto bytes = entry == "-" ? std::optional<std::string>("") : fromHex(entry);
        if (n < 1 || n > 9999 || !plainField(uid) || !bytes || (!bytes->empty() && bytes->size() != 48)) {
            error = name + ": line " + std::to_string(number) + " is not a link";
            return false;
        }
        links[n] = {uid, *bytes, card == "-" ? std::string() : card};
    }
    return true;
}

bool SyncState::save(std::string& error) const {
    std::string text = std::string(kHeader) + "\n";
    if (plainField(folder)) text += "folder\t" + folder + "\n";
    for (const auto& [n, link] : links) {
        // A link whose UID would break the line format is left out, as load would refuse the whole
        // file over it.
        if (!plainField(link.uid) || link.uid.find('\t') != std::string::npos) continue;
        text += std::to_string(n) + "\t" + link.uid + "\t" + (link.record.empty() ? "-" : hexOf(link.record)) + "\t" +
                (plainField(link.card) ? link.card : "-") + "\n";
    }
    try {
        fileio::replaceFile(resolveFileName(kSyncStateFileName), text, 0666);
    } catch (const std::system_error& e) {
        error = std::string(kSyncStateFileName) + ": " + std::strerror(e.code().value());
        return false;
    }
    return true;
}

const std::string& SyncState::uidOf(int record, bool& made) {
    // Adds an empty link when the record has none. The returned reference holds until that link is
    // erased or load clears the map.
    SyncLink& link = links[record];
    made = link.uid.empty();
    if (made) link.uid = newUid();
    return link.uid;
}

std::optional<int> SyncState::recordOf(const std::string& uid) const {
    for (const auto& [n, link] : links)
        if (link.uid == uid) return n;
    return std::nullopt;
}

SyncHold::~SyncHold() {
    if (fd_ >= 0) ::close(fd_);
}

bool SyncHold::take(int waitMillis, std::string& error) {
    // The lock has a file of its own because save replaces the state file by a rename: a lock on
    // that would stay with the old file, and another copy could lock the new one.
    const std::string name = resolveFileName(std::string(kSyncStateFileName) + ".lock");
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
        // Checked after each try, so a wait of 0 still tries once.
        if (std::chrono::steady_clock::now() >= until) {
            error = "another sync of this phone book is still running (" + name + " is held)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vestral
