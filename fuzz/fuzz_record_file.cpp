// The record loader on files of any size and bytes: every record reads as
// 48 bytes, the file's own bytes then zeros past its end; both tables load
// from such files; nothing is written by loading.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.hpp"
#include "storage/record_file.hpp"
#include "storage/record_files.hpp"

namespace {

std::string readAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// One private directory per process, made current once.
void enterScratchDirectory() {
    static bool done = false;
    if (done) return;
    // Memory-backed where there is one: the loader is what is tested, not the disk.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/vestral-fuzz-records.XXXXXX"
                                                                    : "/tmp/vestral-fuzz-records.XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    std::filesystem::current_path(pattern);
    std::atexit([] {
        const auto dir = std::filesystem::current_path();
        std::filesystem::current_path("/");
        std::filesystem::remove_all(dir);
    });
    done = true;
}

std::string expectedRecord(const std::string& file, int n) {
    std::string record(48, '\0');
    const std::size_t offset = static_cast<std::size_t>(n - 1) * 48;
    for (std::size_t i = 0; i < 48 && offset + i < file.size(); ++i) record[i] = file[offset + i];
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratchDirectory();
    // The first byte splits the rest between the two files.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.empty() ? 0 : std::min(bytes.size() - 1, static_cast<std::size_t>(data[0]) * 64);
    const std::string book = bytes.empty() ? "" : bytes.substr(1, split);
    const std::string places = bytes.empty() ? "" : bytes.substr(1 + split);
    writeAll("FAXNAMES.DAT", book);
    writeAll("LOCATION.DAT", places);

    {
        vestral::RecordFile file;
        file.open("FAXNAMES.DAT");
        const int last = static_cast<int>(book.size() / 48) + 2;
        for (int n = 1; n <= last; ++n) FUZZ_CHECK(file.read(n) == expectedRecord(book, n));
        file.close();
    }

    vestral::RecordFiles files;
    files.open();
    vestral::PhoneBook phoneBook;
    vestral::LocationTable locations;
    files.load(phoneBook, locations);
    for (int n = 1; n <= vestral::PhoneBook::kSize; ++n)
        FUZZ_CHECK(phoneBook.entry(n) == vestral::FaxEntry::fromRecord(expectedRecord(book, n)));
    for (int n = 1; n <= vestral::LocationTable::kSize; ++n)
        FUZZ_CHECK(locations.location(n) == vestral::LocationEntry::fromRecord(expectedRecord(places, n)));
    files.close();
    FUZZ_CHECK(readAll("FAXNAMES.DAT") == book);
    FUZZ_CHECK(readAll("LOCATION.DAT") == places);
    return 0;
}
