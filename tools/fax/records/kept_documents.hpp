// The documents of each sent fax, kept for a resend from the journal:
// copies in stateDirectory()/kept, one directory a fax, within an age and
// a total size the user sets (keep.days, keep.megabytes in fax.conf) and
// sees on the journal page. The oldest go first.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

std::filesystem::path keptDirectory();

// "kept 30 days, at most 50 MB" (0 days: "not kept").
std::string describeBound(const KeepBound& bound);

// Copies the documents into a new directory under `dir` and returns its
// name; empty, with the reason, when they are not kept (keeping is off,
// they alone are larger than the bound, a copy failed). Older sets are
// removed to make room.
// `pushedOut`, when given, gets the names of the sets removed for room
// while younger than the bound's days: keep.megabytes before keep.days.
std::string keepDocuments(const std::filesystem::path& dir, const std::vector<std::string>& documents,
                          const KeepBound& bound, std::time_t now, std::string& why,
                          std::vector<std::string>* pushedOut = nullptr);

// "2026-12-24 14:52" from a set's name, for the messages.
std::string keptWhen(const std::string& name);

// Removes the sets older than the bound's days, then the oldest while all
// together are larger than its size.
void pruneKept(const std::filesystem::path& dir, const KeepBound& bound, std::time_t now);

// The copies of set `name`, in the order they were sent; empty when the
// set is gone (or the name is not one of ours).
std::vector<std::string> keptDocuments(const std::filesystem::path& dir, const std::string& name);

}  // namespace vestral::fax
