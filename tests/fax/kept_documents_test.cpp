/*
 * Keeps documents with keepDocuments, which copies them into a set below a folder and returns the
 * set's name, then reads the copies' paths back with keptDocuments. A refusal comes back as an
 * empty name with the reason in why. Limits are given as days, then megabytes, and a later
 * keepDocuments call with limits is what removes earlier sets here. The tests share no state, as
 * each that touches the disk has its own TempDir.
 */
#include "fax/records/kept_documents.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Back-dates a set by its folder's own modification time. Call it after the set is filled, as
// adding a file to a folder renews that time. A failed ASSERT here leaves only this helper, not
// the calling test.
void age(const fs::path& set, std::time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(set.c_str(), &times), 0);
}

TEST(KeptDocuments, CopiesComeBackInTheOrderSent) {
    TempDir dir;
    // By name a.pdf would come first, so only the order of the list can put b.txt at number 1.
    writeFile(dir.file("b.txt"), "second in name, first sent");
    writeFile(dir.file("a.pdf"), "%PDF-1.4 then");
    std::string why;
    const std::string name =
        keepDocuments(dir.path() / "kept", {dir.file("b.txt"), dir.file("a.pdf")}, {}, std::time(nullptr), why);
    ASSERT_FALSE(name.empty()) << why;
    const std::vector<std::string> copies = keptDocuments(dir.path() / "kept", name);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(fs::path(copies[0]).filename(), "1-b.txt");
    EXPECT_EQ(readFile(copies[0]), "second in name, first sent");
    EXPECT_EQ(fs::path(copies[1]).filename(), "2-a.pdf");
    // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
    // alone.
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KeptDocuments, OlderThanTheDaysTheyGo) {
    TempDir dir;
    const fs::path kept = dir.path() / "kept";
    writeFile(dir.file("memo.txt"), "memo");
    const std::time_t now = std::time(nullptr);
    std::string why;
    const std::string old = keepDocuments(kept, {dir.file("memo.txt")}, {}, now, why);
    // Same document, same second: the two sets still need different names, or both age calls below
    // would hit one folder.
    const std::string recent = keepDocuments(kept, {dir.file("memo.txt")}, {}, now, why);
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(recent.empty());
    // 31 and 29 days lie on either side of the 30 passed below.
    age(kept / old, now - 31 * 24 * 3600);
    age(kept / recent, now - 29 * 24 * 3600);
    // Gone for its age: no word needed, that is keep.days.
    std::vector<std::string> pushedOut;
    ASSERT_FALSE(keepDocuments(kept, {dir.file("memo.txt")}, {30, 50}, now, why, &pushedOut).empty()) << why;
    EXPECT_TRUE(pushedOut.empty());
    EXPECT_TRUE(keptDocuments(kept, old).empty());
    EXPECT_EQ(keptDocuments(kept, recent).size(), 1u);
}

TEST(KeptDocuments, AboveTheSizeTheOldestGoFirst) {
    TempDir dir;
    const fs::path kept = dir.path() / "kept";
    writeFile(dir.file("big.ps"), std::string(400 * 1024, 'x'));
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> names;
    std::vector<std::string> pushedOut;
    for (int i = 0; i < 3; ++i) {
        std::string why;
        names.push_back(keepDocuments(kept, {dir.file("big.ps")}, {30, 1}, now, why, &pushedOut));
        ASSERT_FALSE(names.back().empty()) << why;
        // Ages of 100, 99 and 98 seconds give a clear order even in whole seconds. Each set is
        // aged before the next call weighs it.
        age(kept / names.back(), now - 100 + i);
    }
    // 1 MB holds two of 400 KB: the first went to make room for the third,
    // younger than the days, and is named for the message that says so.
    EXPECT_TRUE(keptDocuments(kept, names[0]).empty());
    EXPECT_EQ(pushedOut, std::vector<std::string>{names[0]});
    // The time is read from the name alone, without a folder: 145210 becomes 14:52, the seconds
    // dropped.
    EXPECT_EQ(keptWhen("20261224-145210-4711-1"), "2026-12-24 14:52");
    EXPECT_EQ(keptDocuments(kept, names[1]).size(), 1u);
    EXPECT_EQ(keptDocuments(kept, names[2]).size(), 1u);
}

TEST(KeptDocuments, WhatCannotBeKeptSaysWhy) {
    TempDir dir;
    writeFile(dir.file("huge.ps"), std::string(2 * 1024 * 1024, 'x'));
    std::string why;
    EXPECT_EQ(keepDocuments(dir.path() / "kept", {dir.file("huge.ps")}, {30, 1}, std::time(nullptr), why), "");
    EXPECT_EQ(why, "larger than the 1 MB kept");
    // The 2 MB file would fit in 50 MB, so it is the zero days that refuse it.
    EXPECT_EQ(keepDocuments(dir.path() / "kept", {dir.file("huge.ps")}, {0, 50}, std::time(nullptr), why), "");
    EXPECT_EQ(why, "keeping is off (keep.days, keep.megabytes)");
    EXPECT_EQ(keepDocuments(dir.path() / "kept", {dir.file("missing")}, {}, std::time(nullptr), why), "");
    EXPECT_NE(why.find("missing"), std::string::npos);
}

TEST(KeptDocuments, OnlyItsOwnSetsAreRead) {
    TempDir dir;
    writeFile(dir.file("secret"), "not kept by FAX");
    EXPECT_TRUE(keptDocuments(dir.path() / "kept", "..").empty());
    EXPECT_TRUE(keptDocuments(dir.path() / "kept", "../" + dir.path().filename().string()).empty());
    // Joined to the folder, an empty name is the folder itself, which is no set.
    EXPECT_TRUE(keptDocuments(dir.path() / "kept", "").empty());
}

TEST(KeptDocuments, TheBoundIsSaidAsTheUserSetsIt) {
    EXPECT_EQ(describeBound({30, 50}), "kept 30 days, at most 50 MB");
    EXPECT_EQ(describeBound({1, 5}), "kept 1 day, at most 5 MB");
    EXPECT_EQ(describeBound({0, 50}), "not kept");
}

}  // namespace
}  // namespace vestral::fax
