/*
 * Mails the new faxes of the inbox and reminds of those that stay new. deliverInbox() parses the
 * address settings, reads the inbox once and decides for an entry whether a first mail or a
 * reminder is due. mailFax() then converts the fax, composes the mail, hands it to sendmail and
 * writes the outcome back to the entry. The entry's `mailed` and `reminded` times are what keeps a
 * later run from mailing again, so a failed write-back counts as a failure even when the mail has
 * gone.
 */
#include "fax/mail/fax_delivery.hpp"

#include <ctime>

#include "fax/base/messages.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/mail/fax_pdf.hpp"
#include "fax/mail/mail_out.hpp"
#include "fax/settings/mail_settings.hpp"

namespace vestral::fax {

namespace {

std::string pagesText(int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// "2027-01-05 10:42" as seconds since the epoch, local time; 0 when not.
std::time_t parsedTime(const std::string& text) {
    // strptime() sets the fields its format names, so the seconds stay at the zero given here.
    std::tm local{};
    if (::strptime(text.c_str(), "%Y-%m-%d %H:%M", &local) == nullptr) return 0;
    // -1 makes mktime() find out whether summer time applied on that date; a fixed 0 would put
    // summer times an hour off.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

std::string faxMailSubject(const InboxEntry& entry, bool reminder) {
    // Built in lower case to fit inside the reminder's subject; the first mail swaps the leading
    // "f" for "F".
    const std::string about = "fax from " + callerOf(entry) + ": " + pagesText(entry.pages);
    return reminder ? "Still new: " + about + " (received " + entry.received + ")" : "F" + about.substr(1);
}

bool mailFax(const FaxSettings& settings, Inbox& inbox, const InboxEntry& entry, const std::vector<std::string>& to,
             bool reminder, std::string& error) {
    ScratchDir scratch;
    std::string pdf = scratch.path() + "/fax-" + entry.id + ".pdf";
    // `ok` chains the steps: once one fails the later ones are skipped, so `error` still holds the
    // first reason when the entry is noted.
    bool ok = scratch.ok();
    if (!ok) error = scratch.error();
    if (ok) ok = faxToPdf(inbox.faxPath(entry).string(), pdf, error);
    std::string message;
    if (ok) {
        OutgoingMail mail;
        mail.from = settings.mailFrom;
        mail.fromName = "VESTRAL fax";
        mail.to = to;
        mail.subject = faxMailSubject(entry, reminder);
        mail.text = std::string(reminder ? "This fax is still new in the inbox.\n\n" : "") + "A fax of " +
                    pagesText(entry.pages) + " came at " + entry.received + " from " + callerOf(entry) + ".\n" +
                    (entry.cutShort.empty() ? "" : "It did not come whole: " + entry.cutShort + ".\n") +
                    "\nIn the inbox " + inbox.dir().string() + " as fax " + entry.id +
                    "; FAX options shows it on its inbox page (X), where D marks it done.\n";
        mail.attachments.push_back({pdf, "application/pdf", "fax-" + entry.id + ".pdf"});
        message = composeMail(mail, error);
        // composeMail() signals failure by an empty message.
        ok = !message.empty();
    }
    if (ok) ok = handOver(message, error);
    const std::string when = inboxTime(std::time(nullptr));
    const std::string to_ = joined(to);
    InboxEntry now;
    std::string noteError;
    // A failure sets neither time, which leaves the entry due again at the next run. A reminder
    // that went out leaves the fields of the first mail as they were.
    const auto apply = [&](InboxEntry& e) {
        if (!ok) {
            e.mailError = error;
        } else if (reminder) {
            e.reminded = when;
        } else {
            e.mailed = when;
            e.mailedTo = to_;
            e.mailError.clear();
        }
    };
    // The condition accepts the entry whatever its state is by now, because the outcome of the
    // mail has to be noted in any case. If the mail failed and the note fails too, `error` keeps
    // the mail's reason.
    if (inbox.change(
            entry.id, [](const InboxEntry&) { return true; }, apply, now, noteError) != Inbox::Changed::Changed &&
        ok) {
        // Mailed, but the inbox cannot say so: the next run would mail it again.
        error = "mailed, but the inbox could not note it: " + noteError;
        return false;
    }
    return ok;
}

Delivered deliverInbox(const FaxSettings& settings, Inbox& inbox) {
    Delivered done;
    std::vector<MailRule> rules;
    std::string problem;
    // Without usable rules no fax can be matched to an address, so the run ends before the inbox
    // is read.
    if (!parseMailRules(settings.mailTo, rules, problem)) {
        say("mail.to cannot be used: " + printable(problem) + "; no fax was mailed.");
        done.settingsBad = true;
        return done;
    }
    std::vector<std::string> remindTo;
    if (!parseAddresses(settings.inboxRemindTo, remindTo, problem)) {
        say("inbox.remind-to cannot be used: " + printable(problem) + "; no reminder was mailed.");
        done.settingsBad = true;
        remindTo.clear();
    }
    std::vector<InboxEntry> entries;
    std::string error;
    std::vector<std::size_t> stray;
    if (!inbox.read(entries, error, &stray)) {
        say("Cannot read the inbox: " + printable(error));
        ++done.failed;
        return done;
    }
    if (!stray.empty()) say(printable(strayLinesNote(inbox, stray)));
    const std::time_t now = std::time(nullptr);
    // -1 means no reminders are wanted; the loop tests for a negative value.
    const long remindMinutes = settings.inboxRemind.empty() ? -1 : std::atol(settings.inboxRemind.c_str());
    for (const InboxEntry& entry : entries) {
        if (entry.state != kInboxNew) continue;
        const std::vector<std::string> to = mailAddressesFor(rules, entry.station, entry.name);
        // A fax for which the rules give no address is not a failure; it drops through to the
        // reminder check.
        if (entry.mailed.empty() && !to.empty()) {
            if (mailFax(settings, inbox, entry, to, false, error)) {
                say("Mailed fax " + entry.id + " (" + printable(callerOf(entry)) + ", " + pagesText(entry.pages) +
                    ") to " + printable(joined(to)) + ".");
                ++done.mailed;
            } else {
                say("Fax " + entry.id + " was not mailed: " + printable(error) + "; the next run tries again.");
                ++done.failed;
            }
            // A fax whose first mail was tried in this run is not reminded of in the same run,
            // whether the mail went or not.
            continue;
        }
        if (remindMinutes < 0 || !entry.reminded.empty()) continue;
        const std::time_t received = parsedTime(entry.received);
        // With 30 minutes set, a fax received at 10:42 is due from 11:12, when the difference
        // reaches 30 * 60 = 1800 seconds. A time that could not be parsed is 0 and never falls
        // due.
        if (received == 0 || now - received < remindMinutes * 60) continue;
        const std::vector<std::string> reminded = remindTo.empty() ? to : remindTo;
        if (reminded.empty()) continue;
        if (mailFax(settings, inbox, entry, reminded, true, error)) {
            say("Reminded " + printable(joined(reminded)) + " of fax " + entry.id + ", still new.");
            ++done.reminded;
        } else {
            say("The reminder of fax " + entry.id + " was not mailed: " + printable(error) +
                "; the next run tries again.");
            ++done.failed;
        }
    }
    return done;
}

}  // namespace vestral::fax
