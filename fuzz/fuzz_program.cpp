// The whole program on the fake terminal, fed a random key script in a
// scratch directory. Whatever the keys do, the record files change only by
// whole records of typed characters at their own places, and VESTRAL.CFG
// always reads back as it was written.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/program.hpp"
#include "common/error.hpp"
#include "fake_terminal.hpp"
#include "fuzz_check.hpp"
#include "storage/settings_file.hpp"

namespace {

namespace fs = std::filesystem;
using vestral::KeyPress;

std::string readAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string records(int count, char fill) {
    std::string out;
    for (int n = 1; n <= count; ++n) {
        std::string r = "Firm " + std::to_string(n);
        r.resize(25, fill);
        r += "212555-" + std::to_string(1000 + n);
        r.resize(48, ' ');
        out += r;
    }
    return out;
}

fs::path scratch() {
    static char dir[] = "/tmp/vestral-fuzz-program.XXXXXX";
    static const bool made = [] {
        FUZZ_CHECK(::mkdtemp(dir) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::current_path("/", ignored);
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    (void)made;
    return dir;
}

// Keys the program reacts to come up often; any byte can still be typed.
KeyPress keyFor(std::uint8_t b) {
    static const std::uint8_t scans[] = {59, 60, 61, 62, 63, 68, 71,  72,  73,  75,
                                         77, 79, 80, 81, 82, 83, 115, 116, 117, 133};
    static const char common[] = "EeFfQq0123456789\r\r\r\b \x1b";
    if (b >= 0xE0) return KeyPress::extended(scans[(b - 0xE0) % sizeof scans]);
    if (b >= 0xC0) return KeyPress::character(static_cast<std::uint8_t>(common[(b - 0xC0) % (sizeof common - 1)]));
    return KeyPress::character(b);
}

// Bytes of a record file after the run against before: same length or
// grown to whole records, every changed record made of typed characters.
void checkRecordFile(const std::string& before, const std::string& after, std::size_t full) {
    FUZZ_CHECK(after.size() >= before.size() && after.size() <= std::max(before.size(), full));
    FUZZ_CHECK(after.size() == before.size() || after.size() % 48 == 0);
    for (std::size_t offset = 0; offset < after.size(); offset += 48) {
        const std::string now = after.substr(offset, 48);
        const std::string then = offset < before.size() ? before.substr(offset, 48) : std::string();
        if (now == then) continue;
        FUZZ_CHECK(offset + 48 <= full);
        FUZZ_CHECK(now.size() == 48);
        for (char c : now) {
            const auto u = static_cast<unsigned char>(c);
            FUZZ_CHECK(u == 0 || (u >= 32 && u <= 125) || then.find(c) != std::string::npos);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const fs::path dir = scratch();
    fs::current_path(dir);
    for (const char* name : {"FAXNAMES.DAT", "LOCATION.DAT", "VESTRAL.CFG"}) fs::remove(dir / name);
    // The first byte picks the directory the program starts in.
    switch (data[0] % 4) {
    case 0:
        break;  // a first start
    case 1:
        writeAll("FAXNAMES.DAT", records(200, ' '));
        writeAll("LOCATION.DAT", records(30, ' '));
        writeAll("VESTRAL.CFG", "\"C:\\DOCS\",\"EDIT\",\"2\"\r\n");
        break;
    case 2:  // short files, as made outside the program
        writeAll("FAXNAMES.DAT", records(100, ' ').substr(0, 4810));
        writeAll("LOCATION.DAT", records(3, ' '));
        writeAll("VESTRAL.CFG", "\"\",\"\",\"\"\r\n");
        break;
    case 3:  // a long phone book: its tail is never touched
        writeAll("FAXNAMES.DAT", records(210, '.'));
        writeAll("LOCATION.DAT", records(31, '.'));
        writeAll("VESTRAL.CFG", "\"a\",\"b\",\"31\"\r\n");
        break;
    }
    const std::string bookBefore = readAll("FAXNAMES.DAT");
    const std::string placesBefore = readAll("LOCATION.DAT");

    vestral::test::FakeTerminal terminal;
    for (std::size_t i = 1; i < size; ++i) terminal.press(keyFor(data[i]));
    try {
        vestral::runProgram(terminal);
    } catch (const vestral::test::ScriptExhausted&) {
    }

    const std::string book = readAll("FAXNAMES.DAT");
    const std::string places = readAll("LOCATION.DAT");
    if (data[0] % 4 == 0) {
        // Files exist once the notice is past; made whole or not at all.
        FUZZ_CHECK(book.empty() || book.size() == 9600);
        FUZZ_CHECK(places.empty() || places.size() == 1440);
        if (!book.empty()) checkRecordFile(std::string(9600, ' '), book, 9600);
        if (!places.empty()) checkRecordFile(std::string(1440, ' '), places, 1440);
    } else {
        checkRecordFile(bookBefore, book, std::max<std::size_t>(bookBefore.size(), 9600));
        checkRecordFile(placesBefore, places, std::max<std::size_t>(placesBefore.size(), 1440));
        if (bookBefore.size() > 9600) FUZZ_CHECK(book.substr(9600) == bookBefore.substr(9600));
        if (placesBefore.size() > 1440) FUZZ_CHECK(places.substr(1440) == placesBefore.substr(1440));
    }
    if (!fs::exists("VESTRAL.CFG")) return 0;
    const std::string cfg = readAll("VESTRAL.CFG");
    vestral::Settings settings;
    try {
        vestral::parseSettings(cfg, settings);
    } catch (const vestral::RunTimeError&) {
        FUZZ_CHECK(!"VESTRAL.CFG does not read back");
    }
    FUZZ_CHECK(vestral::formatSettings(settings) == cfg);
    return 0;
}
