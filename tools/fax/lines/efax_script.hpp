// What efax's `fax` script takes and prints: the number and NAME=value
// words it is given, its output and log, the pages it receives. Pure but
// for listing a directory.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

// The script looks a number that starts with a letter up as an alias (and
// evaluates it as shell text): leading W's go (the modem waits for the dial
// tone anyway) and a leading P becomes the script's pulse prefix.
struct EfaxNumber {
    std::string number;
    std::vector<std::string> settings;  // NAME=value words for the script
};
EfaxNumber efaxNumber(std::string_view cleaned);

// The script's settings for the identity and class fields.
std::vector<std::string> efaxIdentitySettings(const FaxSettings& settings);

// What the sender said after the last page that came, from efax's output of
// a receive: more pages to follow (MPS, EOM), the end (EOP), or nothing
// heard. A fax call never says how many pages there are.
enum class PageSequel { Unheard, More, End };
PageSequel lastPageSequel(std::string_view output);

// The calling station's number as it gave it ("remote ID -> +1 212 555
// 0102"), from efax's output of a receive; empty when it gave none.
std::string remoteStation(std::string_view output);

// Whether efax ended its run with success ("returning 0").
bool efaxSucceeded(std::string_view output);

// The last call in efax's output: when it began and how long it took, from
// its last "dialing" line to the "returning" line after it, without the
// script's waits before it. efax stamps its lines with the minutes and
// seconds (within the hour): the hour is taken from `now`, when the lines
// were read. Nothing without both lines.
struct EfaxCall {
    std::time_t began = 0;
    long seconds = 0;
};
std::optional<EfaxCall> efaxCallTime(std::string_view output, std::time_t now);

// The lines of an efax log that say why a call failed (busy, no answer, no
// carrier, an error), without the modem set-up chatter; at most `count`.
std::vector<std::string> efaxReasonLines(std::string_view log, std::size_t count = 6);

// The faxes efax has received into `dir` (pages BASE.001, BASE.002, ...),
// oldest first, each as its base name and its page files.
struct EfaxReceived {
    std::string base;
    std::vector<std::string> pages;
};
std::vector<EfaxReceived> listEfaxReceived(const std::string& dir);

// "fax-20261222-193105" as "2026-12-22 19:31"; anything else as it is.
std::string efaxCallTime(const std::string& base);

// The script evaluates each NAME=value word it is given (`eval $1`): each
// goes to it as NAME='value', single-quoted, so that the eval can only
// assign. A value in double quotes (how a setting holds blanks) loses them.
std::string assignmentWord(std::string_view word);

// "Will try again in 300 seconds": the seconds the script waits before its
// next try; nothing for any other line.
std::optional<int> retryDelay(std::string_view line);

// The page files an efax log says went out ("sent -> doc1.001").
std::vector<std::string> sentPages(std::string_view log);

// A line of efax's log as a reason: without "efax: " and the time before it.
std::string reasonWords(std::string_view line);
// The modem's result code a line of the log reports ("NO ANSWER", "NO
// DIALTONE", "BUSY", "NO CARRIER"), or empty.
std::string modemResult(std::string_view line);

// Which call each page went on (1 the first), in words: "page 1 on the
// first call, pages 2-3 on the second"; empty when they went on one call.
std::string callsOfPages(const std::vector<int>& callOfPage);

// The files in `dir` whose names end with `suffix`, sorted.
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix);

}  // namespace vestral::fax
