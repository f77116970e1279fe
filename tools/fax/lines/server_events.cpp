/*
 * Turns a line of faxwatch output into a ServerEvent, and that event into a sentence for the user.
 * parseServerEvent() refuses lines that are not about a job; codes it does not single out become
 * Other, for which describeEvent() returns nothing. Neither keeps state between calls, so page and
 * dial counts have to be passed in.
 */
#include "fax/lines/server_events.hpp"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace vestral::fax {

namespace {

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        // isdigit() is undefined for negative values, which bytes above 0x7f become where char is
        // signed; hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string pagesOf(int page, int total) {
    return std::to_string(page) + (total > 0 ? " of " + std::to_string(total) : "");
}

}  // namespace

std::optional<ServerEvent> parseServerEvent(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string time, code, kind, job;
    // "181639 117 JOB 1 (dest" splits into time 181639, code 117, kind JOB and job 1. The rest of
    // the line is searched as text below.
    if (!(in >> time >> code >> kind >> job) || !allDigits(time) || !allDigits(code) || kind != "JOB" ||
        !allDigits(job)) {
        return std::nullopt;
    }
    ServerEvent event;
    event.job = job;
    const std::string text(line);
    if (const auto dest = text.find("(dest "); dest != std::string::npos) {
        // "(dest " is 6 characters long, so "(dest 5551234 pri" gives 5551234. Without a space
        // after it the number stays empty.
        const auto end = text.find(' ', dest + 6);
        if (end != std::string::npos) event.number = text.substr(dest + 6, end - dest - 6);
    }
    switch (std::atoi(code.c_str())) {
    case 116:
        event.kind = ServerEvent::Kind::Attempt;
        break;
    case 117:
        event.kind = ServerEvent::Kind::Calling;
        break;
    case 118:
        event.kind = ServerEvent::Kind::Answered;
        break;
    case 119: {
        event.kind = ServerEvent::Kind::PageSent;
        // Starting at the "): " that closes the job's details keeps a "Page " inside them from
        // matching. Without a "): " nothing is found.
        const auto at = text.find("Page ", text.find("): "));
        if (at != std::string::npos) event.page = std::atoi(text.c_str() + at + 5);
        // A PageSent without a page number of 1 or more would be described wrongly, so it is
        // demoted and goes unsaid.
        if (event.page <= 0) event.kind = ServerEvent::Kind::Other;
        break;
    }
    case 123:
        event.kind = ServerEvent::Kind::AttemptEnded;
        break;
    default:
        event.kind = ServerEvent::Kind::Other;
        break;
    }
    return event;
}

std::optional<std::string> describeEvent(const ServerEvent& event, int pagesSent, int pagesTotal, int dial,
                                         int maxDials) {
    const std::string head = "Job " + event.job + ": ";
    switch (event.kind) {
    case ServerEvent::Kind::Attempt:
        return head + "getting the modem ready";
    case ServerEvent::Kind::Calling: {
        std::string line = head + "calling" + (event.number.empty() ? "" : " " + event.number);
        if (dial > 0)
            line += " (dial " + std::to_string(dial) + (maxDials > 0 ? " of " + std::to_string(maxDials) : "") + ")";
        return line;
    }
    case ServerEvent::Kind::Answered:
        // `pagesSent` counts finished pages: with 2 of 5 sent, this call goes on with page 3 of 5.
        return head + "a fax machine answered; sending page " + pagesOf(pagesSent + 1, pagesTotal);
    case ServerEvent::Kind::PageSent: {
        std::string line = head + "page " + pagesOf(event.page, pagesTotal) + " sent";
        // Page 2 of 3 adds "; sending page 3 of 3", page 3 of 3 adds "; ending the call", and an
        // unknown total adds nothing.
        if (pagesTotal > 0) {
            line +=
                event.page < pagesTotal ? "; sending page " + pagesOf(event.page + 1, pagesTotal) : "; ending the call";
        }
        return line;
    }
    case ServerEvent::Kind::AttemptEnded:
        return head + "the call has ended";
    case ServerEvent::Kind::Other:
        break;
    }
    return std::nullopt;
}

}  // namespace vestral::fax
