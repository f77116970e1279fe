// What FAX pays for a name from the phone book beside: the reader that
// looks at the files' stamps before each use, beside the book read once
// and never looked at again (what a run kept before), and beside reading
// the files for every name (what R did for each fax). A full book of 200
// entries, each named once a round; medians of interleaved runs. Figures
// are printed, never asserted.
// Usage: vestral_bench_book_names [ROUNDS] [RUNS]   (default 200, 9)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fax/records/phone_names.hpp"

namespace {

using vestral::fax::BookReader;
using vestral::fax::PhoneNames;
namespace fs = std::filesystem;

std::string field(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Location 1 in 212 (9 local, 91 long distance); entries half in 212, half in 415.
std::vector<std::string> makeBook(const fs::path& dir) {
    writeFile(dir / "VESTRAL.CFG", "\"\",\"\",\"1\"\r\n");
    std::string locations = field("HEAD OFFICE", 25) + field("212", 3) + field("9", 10) + field("91", 10);
    locations.resize(30 * 48, ' ');
    writeFile(dir / "LOCATION.DAT", locations);
    std::string book;
    std::vector<std::string> numbers;
    for (int n = 1; n <= 200; ++n) {
        char phone[16];
        std::snprintf(phone, sizeof phone, "555 %04d", n);
        const bool local = n % 2 == 0;
        book += field("Company " + std::to_string(n), 25) + field(local ? "212" : "415", 3) + field(phone, 20);
        char dialled[24];
        std::snprintf(dialled, sizeof dialled, local ? "9555%04d" : "91415555%04d", n);
        numbers.emplace_back(dialled);
    }
    writeFile(dir / "FAXNAMES.DAT", book);
    return numbers;
}

// The files' last change an hour back, as a book not edited this minute.
void age(const fs::path& dir) {
    const timespec hourAgo{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    for (const char* name : {"VESTRAL.CFG", "LOCATION.DAT", "FAXNAMES.DAT"}) {
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
}

struct Way {
    const char* label;
    bool slow;  // run a tenth of the rounds: its cost is per name all the same
    std::function<std::size_t(const std::string&)> name;  // its length, so nothing is optimised away
    std::vector<double> nsPerName;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    char pattern[] = "/tmp/vestral-bench-names.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    fs::current_path(dir);
    const std::vector<std::string> numbers = makeBook(dir);
    age(dir);
    // Aging the files changed them too: the reader reads them at each use
    // until its settle time (3 s) has passed since.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));

    const std::string code = "011";
    const std::shared_ptr<const PhoneNames> once = BookReader().names(code);
    BookReader reader;
    BookReader fresh(std::chrono::hours(2));  // every file counts as just changed
    std::vector<Way> ways = {
        {"read once, never looked at again", false, [&](const std::string& n) { return once->nameFor(n).size(); }, {}},
        {"the reader, the book unchanged",
         false,
         [&](const std::string& n) { return reader.names(code)->nameFor(n).size(); },
         {}},
        {"the reader, the book just changed",
         true,
         [&](const std::string& n) { return fresh.names(code)->nameFor(n).size(); },
         {}},
        {"the files read for every name",
         true,
         [&](const std::string& n) { return BookReader().names(code)->nameFor(n).size(); },
         {}},
    };
    std::size_t total = 0;
    for (int run = 0; run < runs; ++run) {
        for (Way& way : ways) {
            const int these = way.slow ? std::max(1, rounds / 10) : rounds;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < these; ++r) {
                for (const std::string& n : numbers) total += way.name(n);
            }
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            way.nsPerName.push_back(took.count() / (static_cast<double>(these) * static_cast<double>(numbers.size())));
        }
    }
    std::printf("names from a book of 200 entries, each named %d times a run, %d runs (%zu names found)\n", rounds,
                runs, total);
    const double base = median(ways[0].nsPerName);
    for (const Way& way : ways) {
        const double m = median(way.nsPerName);
        std::printf("  %-40s %12.0f ns a name  %8.1fx  (median of %d)\n", way.label, m, m / base, runs);
    }
    std::printf("  %-40s %12.0f ns a name\n", "the look at the stamps alone", median(ways[1].nsPerName) - base);
    std::printf("  files read by the reader, unchanged book: %d; just changed: %d\n", reader.reads(), fresh.reads());
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
