// The outbox: faxes that wait to be sent, each job a directory with copies
// of its documents and a short description (job.txt).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vestral::fax {

struct SpoolResult {
    bool ok = false;
    std::filesystem::path job;       // the job's directory, when queued
    std::vector<std::string> lines;  // what to tell the user
};

// Nothing is queued unless every document can be copied.
SpoolResult queueInOutbox(const std::filesystem::path& outbox, const std::vector<std::string>& documents,
                          const std::string& number, const std::string& dialString);

struct OutboxJob {
    std::string name;
    std::string number;
    std::string submitted;
    std::string pages;  // empty when unknown
    std::vector<std::string> documents;
};

// Oldest first; an outbox that does not exist is empty.
std::vector<OutboxJob> listOutbox(const std::filesystem::path& outbox);

}  // namespace vestral::fax
