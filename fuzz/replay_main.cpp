// A plain driver for the fuzz targets, for compilers without libFuzzer:
// runs every file of the given corpus directories, then a fixed-seed
// series of random and mutated inputs through the same entry point.
//   replay [--runs N] [--seed S] [--max-len L] PATH...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_check.hpp"

// Loads the whole corpus into memory before the first input runs, then feeds the target one input
// at a time within this process. Generated inputs alternate between random bytes and edited copies
// of corpus entries. Their choices all come from one mt19937 seeded once, so the same seed,
// options and corpus in the same order give the same inputs again.
int main(int argc, char** argv) {
    long runs = 1000;
    unsigned seed = 1;
    std::size_t maxLength = 512;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atol(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::atol(argv[++i]));
        else if (a == "--max-len" && i + 1 < argc)
            maxLength = static_cast<std::size_t>(std::atol(argv[++i]));
        else if (std::filesystem::is_directory(a)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
            // Directory iteration has no set order, and mutated inputs pick corpus entries by
            // index; without the sort, one seed could give different inputs on another machine.
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                std::ifstream in(f, std::ios::binary);
                corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        } else if (std::filesystem::is_regular_file(a)) {
            std::ifstream in(a, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    auto run = [](const std::string& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    };
    for (const auto& input : corpus) run(input);
    std::mt19937 random(seed);
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    for (long i = 0; i < runs; ++i) {
        std::string input;
        // Odd i edits a corpus entry, even i is all random; with no corpus every i takes the
        // random branch, so an empty vector is not indexed.
        if (!corpus.empty() && i % 2 == 1) {
            // A corpus entry with a few bytes changed, inserted or dropped.
            input = corpus[below(corpus.size())];
            for (std::size_t k = 0, edits = 1 + below(8); k < edits; ++k) {
                // The position may equal the size, one past the last byte: an insert there
                // appends, while the other two edits do nothing. For a 3-byte input it is 0 to 3;
                // for an empty one it is 0, where an insert alone has an effect.
                const std::size_t at = below(input.size() + 1);
                const char byte = static_cast<char>(random());
                switch (random() % 3) {
                case 0:
                    if (at < input.size()) input[at] = byte;
                    break;
                case 1:
                    input.insert(at, 1, byte);
                    break;
                default:
                    if (at < input.size()) input.erase(at, 1);
                    break;
                }
            }
        } else {
            // The + 1 lets the length reach maxLength itself; 0 is possible too.
            input.resize(below(maxLength + 1));
            for (char& c : input) c = static_cast<char>(random());
        }
        run(input);
    }
    std::printf("%zu corpus inputs and %ld generated inputs (seed %u) ran clean\n", corpus.size(), runs, seed);
    return 0;
}
