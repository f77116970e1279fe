// The outbox's sends on the configured line: the jobs FAX send-due finds
// due, those chosen on the outbox page, those offered after a send. Each
// is claimed for its call, so that one run dials it, and goes through
// sendFax; a job whose run vanished during its call is settled, never
// dialled again by itself.
#pragma once

#include <string>
#include <vector>

#include "fax/commands/send_fax.hpp"
#include "fax/lines/fax_line.hpp"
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

// A resend from the journal of the documents kept as `kept`: the same fax
// to the same number may wait in the outbox (the failed send that is sent
// again); on a line it is claimed for this call and leaves the outbox once
// sent, so that no page sends it again. `when` names the fax in what is
// said. The exit status.
int sendAgain(const FaxSettings& settings, FaxLine& line, const std::vector<std::string>& documents,
              const Recipient& recipient, const std::string& kept, const std::string& when);

}  // namespace vestral::fax
