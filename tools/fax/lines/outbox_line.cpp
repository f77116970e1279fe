/*
 * Stands in as the fax line when none is set up: a send becomes a job in the outbox directory and
 * nothing is dialled. makeOutboxLine() hands the class out behind the FaxLine interface, with its
 * own copy of the settings, from which send() derives the directory.
 */
#include "fax/lines/outbox_line.hpp"

#include "fax/lines/outbox.hpp"
#include "fax/lines/received_loop.hpp"
#include "fax/records/journal.hpp"

namespace vestral::fax {

namespace {

class OutboxLine : public FaxLine {
public:
    explicit OutboxLine(const FaxSettings& settings) : settings_(settings) {}

    bool dials() const override { return false; }
    bool usable() override { return true; }

    SendResult send(const Outgoing& fax) override {
        QueuedResult queued = queueInOutbox(outboxDirectory(settings_), fax.documents, fax.number, fax.dialString,
                                            nullptr, fax.at, {}, fax.label);
        SendResult result;
        result.label = fax.label;
        // Queued is the best end this line can report; the queue's lines go back in `told` after a
        // failure too.
        result.end = queued.ok ? SendEnd::Queued : SendEnd::NotSent;
        result.number = fax.number;
        result.where = queued.job.string();
        result.told = std::move(queued.lines);
        return result;
    }

    std::optional<std::vector<WaitingFax>> waiting(std::string& error) override {
        error = "No fax line is configured: nothing is received.";
        return std::nullopt;
    }

    // storeReceived() takes the null as nothing to do and returns 1.
    std::unique_ptr<ReceivedFaxes> receiving(const StoredFaxes&) override { return nullptr; }

    std::string journalName() const override { return kOutboxLine; }

private:
    FaxSettings settings_;
};

}  // namespace

std::unique_ptr<FaxLine> makeOutboxLine(const FaxSettings& settings) { return std::make_unique<OutboxLine>(settings); }

}  // namespace vestral::fax
