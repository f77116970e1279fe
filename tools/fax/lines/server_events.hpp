// What a HylaFAX server says of its jobs as they go: the trigger events
// that faxwatch prints, one a line ("181639 117 JOB 1 (dest 5551234 pri
// 127 com ): SEND FAX: Call placed (off-hook)"). The number after the time
// is the event: 100 plus 16 a class (jobs, sends, receives, modems) plus
// the event's bit in faxwatch's table. Pure: nothing here talks to a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestral::fax {

struct ServerEvent {
    enum class Kind { Attempt, Calling, Answered, PageSent, AttemptEnded, Other };
    Kind kind = Kind::Other;
    std::string job;
    std::string number;  // as the server dials it
    int page = 0;        // PageSent: the page's number in the job
};

// A job's event; nothing for other lines (a modem's, a heading, an error).
std::optional<ServerEvent> parseServerEvent(std::string_view line);

// What the event means for the user, or nothing when it says nothing new.
// `pagesSent` and `pagesTotal` are the job's as last listed (total 0:
// unknown); `dial` the dial this call is.
std::optional<std::string> describeEvent(const ServerEvent& event, int pagesSent, int pagesTotal, int dial,
                                         int maxDials);

// The trigger that asks for every job and send event.
inline constexpr const char* kJobTrigger = "J*S*";

}  // namespace vestral::fax
