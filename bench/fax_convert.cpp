// One document made into fax pages as FAX SEND makes them (fine
// resolution, under the send's bounds), for bench/fax to time beside the
// tools alone. Usage: vestral_fax_convert FILE
#include <cstdio>

#include "fax/base/scratch_dir.hpp"
#include "fax/documents/conversion.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vestral_fax_convert FILE\n", stderr);
        return 2;
    }
    const vestral::fax::ScratchDir scratch;
    if (!scratch.ok()) return 1;
    const vestral::fax::PreparedSet set = vestral::fax::prepareDocuments({argv[1]}, scratch.path());
    if (!set.ok) {
        std::fprintf(stderr, "%s\n", set.problem.c_str());
        return 1;
    }
    std::printf("%d page(s)\n", set.pageCount());
    return 0;
}
