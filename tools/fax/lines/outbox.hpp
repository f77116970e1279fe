// The outbox: faxes that wait to be sent, each job a directory with copies
// of its documents and a short description (job.txt).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vestral::fax {

struct SpoolResult {
    bool ok = false;
    std::filesystem::path job;       // the job's directory, when queued
    std::vector<std::string> lines;  // what to tell the user
};

// Nothing is queued unless every document can be copied. With `at`, the
// fax is kept to be sent then by FAX send-due on the configured line.
SpoolResult queueInOutbox(const std::filesystem::path& outbox, const std::vector<std::string>& documents,
                          const std::string& number, const std::string& dialString,
                          std::optional<std::time_t> at = std::nullopt);

struct OutboxJob {
    std::string name;
    std::string number;
    std::string submitted;
    std::string pages;  // empty when unknown
    std::vector<std::string> documents;
    std::string sendAt;  // "2026-12-24 18:00" when it is to be sent then
};

// The jobs whose time to be sent has come, oldest first.
std::vector<OutboxJob> dueJobs(const std::vector<OutboxJob>& jobs, std::time_t now);

// Oldest first; an outbox that does not exist is empty.
std::vector<OutboxJob> listOutbox(const std::filesystem::path& outbox);

}  // namespace vestral::fax
