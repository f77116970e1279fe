/*
 * Keeps copies of a fax's documents in one directory per fax and hands them back in sending order.
 * keepDocuments checks the total size against the bound, lets pruneFor remove old sets until the
 * new one fits, then makes a fresh directory and copies into it. The directory's name is the only
 * handle: keptDocuments finds the copies by it and keptWhen reads the time out of it. No index is
 * stored, so age and size are taken from the file system at each pruning.
 */
#include "fax/records/kept_documents.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fax/base/safe_files.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMegabyte = 1024 * 1024;

// The name is joined to the kept directory, so a slash or a leading dot is refused: "..", for one,
// would lead out of it, and an empty name would mean the directory itself.
bool ourName(const std::string& name) {
    return !name.empty() && name.size() < 64 && name.find('/') == std::string::npos && name[0] != '.';
}

struct KeptSet {
    fs::path path;
    std::time_t made = 0;
    std::uintmax_t bytes = 0;
};

std::vector<KeptSet> listSets(const fs::path& dir) {
    std::vector<KeptSet> sets;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec) || !ourName(it->path().filename().string())) continue;
        KeptSet set;
        set.path = it->path();
        struct stat st {};
        // A directory's modification time moves when entries are added or removed, so a set's age
        // counts from its last copy, not from the time in its name.
        if (::lstat(set.path.c_str(), &st) == 0) set.made = st.st_mtime;
        std::error_code inner;
        for (fs::directory_iterator f(set.path, inner), fend; !inner && f != fend; f.increment(inner)) {
            if (f->is_regular_file(inner)) set.bytes += f->file_size(inner);
        }
        sets.push_back(std::move(set));
    }
    // Names start with the time made: the order they were kept in.
    std::sort(sets.begin(), sets.end(), [](const KeptSet& a, const KeptSet& b) {
        // Oldest first, which pruneFor relies on; sets of the same second go by name.
        return a.made != b.made ? a.made < b.made : a.path.filename() < b.path.filename();
    });
    return sets;
}

// Gives 15 characters, as in "20261224-145207"; keptWhen picks them apart by position, so the two
// must change together.
std::string stamp(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

fs::path keptDirectory() { return stateDirectory() / "kept"; }

std::string describeBound(const KeepBound& bound) {
    if (bound.days <= 0 || bound.megabytes == 0) return "not kept";
    return "kept " + std::to_string(bound.days) + (bound.days == 1 ? " day" : " days") + ", at most " +
           std::to_string(bound.megabytes) + " MB";
}

namespace {

// Leaves room for `spare` more bytes within the bound.
void pruneFor(const fs::path& dir, const KeepBound& bound, std::time_t now, std::uintmax_t spare,
              std::vector<std::string>* pushedOut = nullptr) {
    std::vector<KeptSet> sets = listSets(dir);
    std::uintmax_t total = 0;
    for (const KeptSet& set : sets) total += set.bytes;
    std::error_code ec;
    const std::time_t oldest = now - static_cast<std::time_t>(bound.days) * 24 * 3600;
    for (const KeptSet& set : sets) {
        // Sets come oldest first, so the first one that is young enough while the total fits ends
        // the work. With a 50 MB bound, 48 MB kept and 5 to spare, 53 is too much; removing an
        // oldest set of 4 MB leaves 49, and it stops.
        if (set.made >= oldest && total + spare <= bound.megabytes * kMegabyte) break;
        fs::remove_all(set.path, ec);
        // Only a set still within its days was removed for size; expired ones are not reported.
        if (set.made >= oldest && pushedOut != nullptr) pushedOut->push_back(set.path.filename().string());
        // The total is unsigned; taking off no more than it holds keeps it from wrapping round.
        total -= std::min(total, set.bytes);
    }
}

}  // namespace

void pruneKept(const fs::path& dir, const KeepBound& bound, std::time_t now) { pruneFor(dir, bound, now, 0); }

std::string keptWhen(const std::string& name) {
    // "20261224-145207-812-1" becomes "2026-12-24 14:52". A name too short or without the dash is
    // returned as it is.
    if (name.size() < 15 || name[8] != '-') return name;
    return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) + ":" +
           name.substr(11, 2);
}

std::string keepDocuments(const fs::path& dir, const std::vector<std::string>& documents, const KeepBound& bound,
                          std::time_t now, std::string& why, std::vector<std::string>* pushedOut) {
    if (bound.days <= 0 || bound.megabytes == 0) {
        why = "keeping is off (keep.days, keep.megabytes)";
        return {};
    }
    std::uintmax_t size = 0;
    for (const std::string& document : documents) {
        std::error_code ec;
        size += fs::file_size(document, ec);
        if (ec) {
            why = document + ": " + ec.message();
            return {};
        }
    }
    // Must come before the pruning: a fax that can never fit would otherwise push out every other
    // set for nothing.
    if (size > bound.megabytes * kMegabyte) {
        why = "larger than the " + std::to_string(bound.megabytes) + " MB kept";
        return {};
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    // Room first: the new set counts against the bound with the others.
    pruneFor(dir, bound, now, size, pushedOut);
    // Never a name used before, even of a set since removed: the journal
    // names the set it kept.
    static int made = 0;
    std::string name;
    for (int n = 1; n < 1000 && name.empty(); ++n) {
        const std::string candidate = stamp(now) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        // mkdir both tests and claims the name. If it exists the next number is tried; any other
        // error ends the loop and is reported below. The counter is static, so two faxes of one
        // run in the same second still differ.
        if (::mkdir((dir / candidate).c_str(), 0700) == 0)
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (name.empty()) {
        why = dir.string() + ": " + std::strerror(errno);
        return {};
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The number keeps the order; the name is what the user knows.
        std::string base = fs::path(documents[i]).filename().string();
        if (base.empty() || base[0] == '.') base = "document";
        // The number also keeps two documents of the same name apart: "1-offer.pdf" and
        // "2-offer.pdf".
        const std::string copy = (dir / name / (std::to_string(i + 1) + "-" + base)).string();
        if (!copyIntoNew(documents[i], copy, why)) {
            // A set is kept whole or not at all, so no returned name stands for part of a fax.
            fs::remove_all(dir / name, ec);
            return {};
        }
    }
    return name;
}

std::vector<std::string> keptDocuments(const fs::path& dir, const std::string& name) {
    std::vector<std::pair<long, std::string>> found;
    if (!ourName(name)) return {};
    std::error_code ec;
    for (fs::directory_iterator it(dir / name, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string file = it->path().filename().string();
        // strtol stops at the dash, so "10-b.pdf" counts as 10 and sorts after "2-a.pdf"; sorted
        // as text it would come first. Files without a positive number in front are passed over.
        const long n = std::strtol(file.c_str(), nullptr, 10);
        if (n > 0) found.emplace_back(n, it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [n, path] : found) out.push_back(std::move(path));
    return out;
}

}  // namespace vestral::fax
