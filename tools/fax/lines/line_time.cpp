#include "fax/lines/line_time.hpp"

#include <filesystem>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

// Each page's end: the receiver's confirmation and the next training.
constexpr int kPageSeconds = 3;

// efax's bit rate codes: V.27ter, V.29, V.17.
constexpr int kRates[] = {2400, 4800, 7200, 9600, 12000, 14400};

long long encodedBytes(const PreparedSet& prepared) {
    long long bytes = 0;
    for (const PreparedDocument& document : prepared.documents) {
        for (const std::string& page : document.pages) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(page, ec);
            if (!ec) bytes += static_cast<long long>(size);
        }
    }
    return bytes;
}

// A time in words, rounded to 5 seconds, a minute or an hour: down for the
// short end of a range, up for its long end, to the nearest otherwise.
enum class Rounding { Down, Nearest, Up };

std::string duration(int seconds, Rounding rounding) {
    const auto rounded = [&](int value, int unit) {
        const int bias = rounding == Rounding::Down ? 0 : rounding == Rounding::Up ? unit - 1 : unit / 2;
        return (value + bias) / unit;
    };
    if (seconds < 120) return std::to_string(rounded(seconds, 5) * 5) + " seconds";
    if (seconds < 120 * 60) return std::to_string(rounded(seconds, 60)) + " minutes";
    return std::to_string(rounded(seconds, 3600)) + " hours";
}

}  // namespace

std::optional<int> efaxSendSpeed(std::string_view options) {
    std::optional<int> speed;
    for (const std::string& word : splitWords(options)) {
        if (word.rfind("TXCAP=", 0) != 0) continue;
        std::string value = word.substr(6);
        if (value.rfind("-c", 0) == 0) value.erase(0, 2);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        const auto comma = value.find(',');
        if (comma == std::string::npos || comma + 1 >= value.size()) continue;
        const char code = value[comma + 1];
        if (code >= '0' && code <= '5' && (comma + 2 == value.size() || value[comma + 2] == ',')) {
            speed = kRates[code - '0'];
        }
    }
    return speed;
}

int lineSeconds(long long bytes, int pages, int bitsPerSecond, int callSeconds) {
    const long long dataSeconds = (bytes * 8 + bitsPerSecond - 1) / bitsPerSecond;
    return callSeconds + pages * kPageSeconds + static_cast<int>(dataSeconds);
}

std::string lineTimeWords(const PreparedSet& prepared, LineSpeed speed) {
    const long long bytes = encodedBytes(prepared);
    const int pages = prepared.pageCount();
    const int fast = lineSeconds(bytes * speed.fastShare / 100, pages, speed.high, speed.callSeconds);
    const int slow = lineSeconds(bytes, pages, speed.low, speed.callSeconds);
    if (speed.low == speed.high) return "about " + duration(fast, Rounding::Nearest);
    // Not known: a range, even where both ends take the same seconds.
    const std::string fastest = duration(fast, Rounding::Down);
    std::string slowest = duration(slow, Rounding::Up);
    if (slowest == fastest) slowest = duration(slow + 5, Rounding::Up);
    // "between 4 and 6 minutes": the unit once when both share it.
    const auto unit = [](const std::string& d) { return d.substr(d.find(' ')); };
    if (unit(fastest) == unit(slowest)) return "between " + fastest.substr(0, fastest.find(' ')) + " and " + slowest;
    return "between " + fastest + " and " + slowest;
}

}  // namespace vestral::fax
