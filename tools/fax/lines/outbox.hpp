// The outbox: faxes that wait to be sent, each job a directory with copies
// of its documents and a short description (job.txt).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vestral::fax {

struct QueuedResult {
    bool ok = false;
    std::filesystem::path job;       // the job's directory, when queued
    std::vector<std::string> lines;  // what to tell the user
};

// A fax that a line failed to send: why, and its page count if known.
struct FailedTry {
    std::string reason;
    int pages = 0;
};

// Nothing is queued unless every document can be copied. With `failed`,
// the job notes the try (its time and reason). With `at`, the fax is kept
// to be sent then by FAX send-due on the configured line.
QueuedResult queueInOutbox(const std::filesystem::path& outbox, const std::vector<std::string>& documents,
                           const std::string& number, const std::string& dialString, const FailedTry* failed = nullptr,
                           std::optional<std::time_t> at = std::nullopt);

// Notes another failed try of the job `name`; false (with `error`) when
// its description cannot be rewritten.
bool noteFailedTry(const std::filesystem::path& outbox, const std::string& name, const std::string& reason,
                   std::string& error);

struct OutboxJob {
    std::string name;
    std::string number;
    std::string submitted;
    std::string pages;  // empty when unknown
    std::vector<std::string> documents;
    // The last try on a line, when one failed: when, and why.
    std::string tried;
    std::string reason;
    std::string sendAt;  // "2026-12-24 18:00" when it is to be sent then
};

// The jobs whose time to be sent has come, oldest first.
std::vector<OutboxJob> dueJobs(const std::vector<OutboxJob>& jobs, std::time_t now);

// Oldest first; an outbox that does not exist is empty.
std::vector<OutboxJob> listOutbox(const std::filesystem::path& outbox);

}  // namespace vestral::fax
