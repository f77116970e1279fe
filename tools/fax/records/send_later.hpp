// Sending later: the time a fax is to go, as users write it ("at 18:00",
// "tomorrow 07:30", "18:00"), and the schedule kept in the outbox for the
// lines that have none of their own (FAX send-due sends what is due).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vestral::fax {

// The moment `text` names, seen at `now` (local time): [at] [today |
// tomorrow] HH:MM, or HH:MM tomorrow. A time of day already past, with no
// day given, is tomorrow's, as at(1) takes it; "today" with a time past is
// refused. Nothing, and why, when the text is no such time.
std::optional<std::time_t> parseSendTime(std::string_view text, std::time_t now, std::string& problem);

// "18:00" today, "tomorrow 07:30", or "2026-12-28 09:00" further on.
std::string describeSendTime(std::time_t when, std::time_t now);

// The outbox's text for the time ("2026-12-24 18:00") and back.
std::string scheduleText(std::time_t when);
std::optional<std::time_t> parseScheduleText(std::string_view text);

// sendfax -a's words for the moment: minutes from now, which every
// version of its at(1)-like syntax takes.
std::string hylafaxSendTime(std::time_t when, std::time_t now);

}  // namespace vestral::fax
