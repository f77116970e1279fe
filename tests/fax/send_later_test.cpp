/*
 * Pins down how a typed sending time becomes a time_t and how that value is turned back into text
 * for the user, the outbox and HylaFAX. The current time is passed in rather than read from the
 * clock, so the tests give the same answers on any day. Expected values are built in local time,
 * like the ones the parser returns.
 */
#include "fax/records/send_later.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

std::time_t local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and
    // 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value makes mktime work out whether daylight saving time applies on that date; 0
    // would claim that it does not.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Seen at 14:30 on 24 December.
TEST(SendLater, TimesAsUsersWriteThem) {
    // The minute itself counts as past: with now at 14:30, "14:30" gives the 25th, while "today
    // 14:31" is still the 24th.
    const std::time_t now = local(2026, 12, 24, 14, 30);
    struct Case {
        const char* text;
        std::time_t when;
    } cases[] = {
        {"at 18:00", local(2026, 12, 24, 18, 0)},
        {"18:00", local(2026, 12, 24, 18, 0)},
        {"AT 18:00", local(2026, 12, 24, 18, 0)},
        {"tomorrow 07:30", local(2026, 12, 25, 7, 30)},
        {"at tomorrow 07:30", local(2026, 12, 25, 7, 30)},
        {"07:30 tomorrow", local(2026, 12, 25, 7, 30)},
        {"today 14:31", local(2026, 12, 24, 14, 31)},
        // A time already past today is tomorrow's, as at(1) has it.
        {"at 09:00", local(2026, 12, 25, 9, 0)},
        {"14:30", local(2026, 12, 25, 14, 30)},
        {"9:05", local(2026, 12, 25, 9, 5)},
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::optional<std::time_t> when = parseSendTime(c.text, now, problem);
        ASSERT_TRUE(when) << c.text << ": " << problem;
        EXPECT_EQ(*when, c.when) << c.text;
    }
}

TEST(SendLater, WhatIsNoTimeIsRefusedWithTheReason) {
    const std::time_t now = local(2026, 12, 24, 14, 30);
    // Minutes need two digits, so "18:0" fails, though an hour of one digit, as in "9:05", is
    // accepted. A day without a time, a repeated word and trailing text are refused too.
    for (const char* text : {"", "at", "soon", "18", "18:0", "24:00", "18:60", "tomorrow", "18:00 18:30",
                             "tomorrow tomorrow 07:30", "18:00 please"}) {
        std::string problem;
        EXPECT_FALSE(parseSendTime(text, now, problem)) << text;
        EXPECT_NE(problem.find("is not a time to send at"), std::string::npos) << text << ": " << problem;
    }
    std::string problem;
    // Naming the day rules out the roll to tomorrow that a bare "at 09:00" gets, so this has its
    // own message.
    EXPECT_FALSE(parseSendTime("today 09:00", now, problem));
    EXPECT_EQ(problem, "Today at 09:00 is past; give a later time, or tomorrow.");
}

TEST(SendLater, TheTimeIsSaidAsNearAsItIs) {
    const std::time_t now = local(2026, 12, 24, 14, 30);
    EXPECT_EQ(describeSendTime(local(2026, 12, 24, 18, 0), now), "18:00");
    EXPECT_EQ(describeSendTime(local(2026, 12, 25, 7, 30), now), "tomorrow 07:30");
    EXPECT_EQ(describeSendTime(local(2026, 12, 28, 9, 0), now), "2026-12-28 09:00");
}

TEST(SendLater, TheOutboxKeepsTheTimeAsText) {
    const std::time_t when = local(2026, 12, 25, 7, 30);
    EXPECT_EQ(scheduleText(when), "2026-12-25 07:30");
    EXPECT_EQ(parseScheduleText("2026-12-25 07:30"), when);
    EXPECT_FALSE(parseScheduleText("tomorrow"));
    // The date alone is not enough; the stored form needs its time as well.
    EXPECT_FALSE(parseScheduleText("2026-12-25"));
}

TEST(SendLater, HylafaxIsGivenMinutesFromNow) {
    const std::time_t now = local(2026, 12, 24, 14, 30);
    // From 14:30 to 18:00 is 3 hours 30 minutes, 3 * 60 + 30 = 210.
    EXPECT_EQ(hylafaxSendTime(local(2026, 12, 24, 18, 0), now), "now + 210 minutes");
    // Thirty seconds is less than a whole minute, yet the answer is 1 and not 0.
    EXPECT_EQ(hylafaxSendTime(now + 30, now), "now + 1 minute");
}

}  // namespace
}  // namespace vestral::fax
