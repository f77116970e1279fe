// The two programs agree: each command line the phone book composes for R,
// S and V, run by the shell as the phone book runs it, reaches FAX's request
// parser as what the user asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/base/children.hpp"
#include "fax/commands/request.hpp"
#include "fax/settings/dialled_number.hpp"
#include "fax/settings/fax_settings.hpp"
#include "fax_test_support.hpp"
#include "handover/shell_line.hpp"

namespace vestral::fax {
namespace {

// The words the shell makes of `shellText`, in a directory of no files (no
// name is a glob's match).
std::vector<std::string> shellWords(const std::string& shellText) {
    test::TempDir dir;
    const ProcessResult r = runCaptured({"sh", "-c", "set -- " + shellText + "; printf '%s\\0' \"$@\""}, dir.path());
    EXPECT_TRUE(r.succeeded()) << shellText << "\n" << r.output;
    std::vector<std::string> words;
    std::string word;
    for (char c : r.output) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// What FAX is asked, from the line the phone book runs.
Request asked(const CommandLine& line) {
    std::vector<std::string> words = shellWords(line.shellText);
    EXPECT_FALSE(words.empty());
    if (words.empty()) return {};
    EXPECT_EQ(words.front(), "FAX");
    words.erase(words.begin());
    return parseRequest(words);
}

struct Case {
    const char* what;
    CommandLine line;
    Action action;
    std::vector<std::string> names;
    std::string dialString;
};

TEST(CommandContract, WhatThePhoneBookComposesIsWhatFaxReads) {
    const std::string filled = "91212555-1234             ";
    const Case cases[] = {
        {"R, two names", receiveCommandLine("", "in1.tif in2.tif"), Action::Receive, {"in1.tif", "in2.tif"}, ""},
        {"R, a document directory with fill blanks",
         receiveCommandLine("/home/ann/fax      ", "in1.tif"),
         Action::Receive,
         {"/home/ann/fax/in1.tif"},
         ""},
        {"S, the dial string with its fill",
         sendCommandLine("", "memo.txt price.ps", filled),
         Action::Send,
         {"memo.txt", "price.ps"},
         filled},
        {"S, a directory with a blank and a quote",
         sendCommandLine("/srv/o'brien docs", "memo.txt", "5551234"),
         Action::Send,
         {"/srv/o'brien docs/memo.txt"},
         "5551234"},
        {"S, a document called to",
         sendCommandLine("", "to memo.txt", "555 1234"),
         Action::Send,
         {"to", "memo.txt"},
         "555 1234"},
        {"S, shell characters in the dial string",
         sendCommandLine("", "memo.txt", "555;1234 $(id) TO x"),
         Action::Send,
         {"memo.txt"},
         "555;1234 $(id) TO x"},
        {"V, one name in the directory",
         viewCommandLine("/home/ann/fax", "in1.tif"),
         Action::View,
         {"/home/ann/fax/in1.tif"},
         ""},
    };
    for (const Case& c : cases) {
        const Request request = asked(c.line);
        EXPECT_EQ(request.action, c.action) << c.what << ": " << request.problem;
        EXPECT_EQ(request.names, c.names) << c.what;
        EXPECT_EQ(request.dialString, c.dialString) << c.what;
    }
}

TEST(CommandContract, TheFilledDialStringIsDialledWithoutItsLayout) {
    const Request request = asked(sendCommandLine("", "memo.txt", "9,1(212)555-1234          "));
    ASSERT_EQ(request.action, Action::Send);
    const CleanNumber number = cleanDialString(request.dialString, FaxSettings{}.accessCode);
    EXPECT_TRUE(number.ok()) << number.problem;
    EXPECT_EQ(number.number, "9,12125551234");
}

}  // namespace
}  // namespace vestral::fax
