// The outbox's sends on the configured line: the jobs FAX send-due finds
// due, those chosen on the outbox page, those offered after a send. Each
// is claimed for its call, so that one run dials it, and goes through the
// one send; a job whose run vanished during its call is settled, never
// dialled again by itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fax/lines/outbox.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// Sends the outbox jobs named (directory names in the outbox) on the
// configured line, each removed from the outbox once the line has it.
int sendFromOutbox(const FaxSettings& settings, const std::vector<std::string>& jobNames);

// FAX send-due: the jobs whose time has come, and every job that cannot
// go said.
int sendDue(const FaxSettings& settings);

// After a send on a line: the faxes queued before there was one, offered
// to be sent now.
void offerOutbox(const FaxSettings& settings);

// The same fax waiting in the outbox (the documents kept as `kept`) to the
// cleaned `number`: the job's name, empty when there is none.
std::string waitingCopy(const FaxSettings& settings, const std::string& kept, const std::string& number);

// A claimed job after its call: it leaves the outbox when the line has it
// (`sent` 0), else it waits with its call ended.
void settleClaim(JobClaim& claim, int sent);

}  // namespace vestral::fax
