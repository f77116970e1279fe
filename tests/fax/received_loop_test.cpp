// R's loop, once for every line: each name gets the oldest fax not stored,
// the record notes it, the run stops at the first failure and says what
// still waits after it.
#include "fax/lines/received_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "fax/lines/stored_faxes.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A line whose faxes are in a list; a store into a name in `refused` fails.
struct ListedFaxes : ReceivedFaxes {
    // Held by reference, unlike refused, which is copied: the list belongs to the ListLine that
    // made this object in receiving(), so that line has to outlive it.
    std::deque<std::string>& waiting;
    std::vector<std::string> refused;
    const StoredFaxes& record;
    ListedFaxes(std::deque<std::string>& w, std::vector<std::string> r, const StoredFaxes& rec)
        : waiting(w), refused(std::move(r)), record(rec) {}
    std::string source() const override { return "test"; }
    NextFax next(const std::string&) override {
        NextFax next;
        for (const std::string& id : waiting) {
            // A stored fax stays in the list; the record alone marks it as done. With a and b
            // listed and a noted, the loop passes over a and hands out b, so the front of the list
            // counts as the oldest.
            if (!record.contains("test", id)) {
                next.fax = WaitingFax{id, "", "1", "", "", {}, {}};
                break;
            }
        }
        return next;
    }
    bool store(const WaitingFax&, const std::string& name, std::string& error) override {
        // Nothing is written anywhere. The refusal goes by the name to store under, not by the
        // fax, and the text put in error comes back in the expected message after the colon.
        if (std::find(refused.begin(), refused.end(), name) == refused.end()) return true;
        error = "no room";
        return false;
    }
    std::string describe(const WaitingFax& fax) const override { return fax.id; }
    std::string stays() const override { return "on the test line"; }
    std::string waitsWhere() const override { return " on the test line"; }
    std::size_t stillWaiting() override {
        std::size_t n = 0;
        for (const std::string& id : waiting) {
            // Counted anew from the record at each call. A fax whose store failed was not noted
            // and still counts: with a and b listed and in1 refused, the result is 2.
            if (!record.contains("test", id)) ++n;
        }
        return n;
    }
};

struct ListLine : FaxLine {
    std::deque<std::string> waitingFaxes;
    std::vector<std::string> refused;
    bool dials() const override { return true; }
    bool usable() override { return true; }
    SendResult send(const Outgoing&) override { return {}; }
    std::optional<std::vector<WaitingFax>> waiting(std::string&) override { return std::nullopt; }
    std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes& record) override {
        return std::make_unique<ListedFaxes>(waitingFaxes, refused, record);
    }
    std::string journalName() const override { return "test line"; }
};

struct Case {
    const char* what;
    std::deque<std::string> waiting;
    std::vector<std::string> names;
    std::vector<std::string> refused;
    int status;
    std::string said;
};

TEST(ReceivedLoop, StoresTheOldestForEachNameAndCountsWhatWaitsAfterTheRun) {
    const Case cases[] = {
        {"one of two stored",
         {"a", "b"},
         {"in1"},
         {},
         0,
         "Stored a in in1.\n1 more received fax waits on the test line; R stores the oldest next.\n"},
        {"both stored", {"a", "b"}, {"in1", "in2"}, {}, 0, "Stored a in in1.\nStored b in in2.\n"},
        {"the first store fails",
         {"a", "b"},
         {"in1", "in2"},
         {"in1"},
         1,
         "Cannot store the fax a in in1: no room; it stays on the test line.\n"
         "2 received faxes still wait on the test line, the one not stored among them; R\n  stores the oldest next.\n"},
        {"the only fax fails",
         {"a"},
         {"in1", "in2"},
         {"in1"},
         1,
         "Cannot store the fax a in in1: no room; it stays on the test line.\n"
         "1 received fax still waits on the test line, the one not stored among them; R\n  stores the oldest next.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Every case gets a state directory of its own. With a shared one, the record of an
        // earlier case would already hold a, and next() would skip it. The variable has to stay
        // set until storedFaxesPath() is called below.
        ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
        ListLine line;
        line.waitingFaxes = c.waiting;
        line.refused = c.refused;
        testing::internal::CaptureStdout();
        const int status = storeReceived(line, c.names);
        // The captured text is taken before the first EXPECT, since a failure reported during the
        // capture would end up in it.
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(said, c.said) << c.what;
        // What was stored is noted, and only that.
        StoredFaxes record(storedFaxesPath());
        std::string error;
        ASSERT_TRUE(record.load(error)) << error;
        // A refusal in the table is for in1, the first name, which is offered a, the first fax. An
        // empty refused list therefore means that a was stored and must be in the record.
        EXPECT_EQ(record.contains("test", "a"), c.refused.empty()) << c.what;
    }
}

}  // namespace
}  // namespace vestral::fax
