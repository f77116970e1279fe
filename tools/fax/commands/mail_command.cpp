/*
 * Turns one mail on standard input into one fax and mails back how it went. mailCommand takes
 * fixed steps: read, load the settings, parse, check the sender, find the number, store the
 * attachments in a scratch directory, send, look the send up in the journal, answer. A mail that
 * parses but may not or cannot be faxed goes through refuse before anything is dialled; unusable
 * input or a local failure is only said here and ends with status 1. While the send runs,
 * CapturedOutput redirects the standard output of the whole process, so it has to end before the
 * answer is written.
 */
#include "fax/commands/mail_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fax/base/end_signal.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/commands/send_fax.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/lines/fax_line.hpp"
#include "fax/mail/mail_out.hpp"
#include "fax/records/journal.hpp"
#include "fax/records/phone_names.hpp"
#include "fax/settings/conf_file.hpp"
#include "fax/settings/dialled_number.hpp"
#include "fax/settings/mail_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both come back as "". Where the difference counts, as with
// SENDER in mailCommand, getenv is asked directly.
std::string envOr(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "Re: Fwd: 555 1234" as "555 1234": a reply to an answer faxes again.
std::string withoutPrefixes(std::string subject) {
    // Each cut can bare another prefix behind a blank, so the loop trims and tries again until a
    // pass cuts nothing. "Re: Fwd: 555 1234" loses "Re:" in the first pass, " Fwd:" only matches
    // once the second has trimmed it, and the third returns "555 1234".
    for (;;) {
        subject = trimmed(subject);
        bool cut = false;
        for (const char* prefix : {"re:", "fwd:", "fw:", "fax:", "fax to "}) {
            const std::size_t n = std::strlen(prefix);
            if (subject.size() >= n && strncasecmp(subject.c_str(), prefix, n) == 0) {
                subject = subject.substr(n);
                cut = true;
            }
        }
        if (!cut) return subject;
    }
}

// Three checks, cheapest first: at least one digit, since "wp" alone would pass the character
// check; no character outside the list; then cleanDialString, which has the last word with the
// access code.
bool dialable(const std::string& text, const std::string& accessCode) {
    if (text.empty() || text.find_first_of("0123456789") == std::string::npos) return false;
    // Only what a number holds: a subject such as "Invoice 12" is no number.
    if (text.find_first_not_of("0123456789 +-()./,WPwp") != std::string::npos) return false;
    return cleanDialString(text, accessCode).ok();
}

// Cuts at the last @, so "5551234@fax" gives "5551234"; text without an @ comes back whole.
std::string localPart(const std::string& address) { return address.substr(0, address.rfind('@')); }

// Reads to the end of input, or until the mail has passed kLongestMail, so memory stays within
// that limit plus one buffer. A mail of exactly the limit is still taken. With tooLong set, the
// bytes are only the mail's beginning and must not be parsed.
std::string readStandardInput(bool& tooLong) {
    std::string bytes;
    char buffer[65536];
    tooLong = false;
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        // A signal that interrupts the read is no end of input; without this the mail would be cut
        // short there.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kLongestMail) {
            tooLong = true;
            break;
        }
    }
    return bytes;
}

// What the send says, kept for the answer as well as shown.
class CapturedOutput {
public:
    // Redirects descriptor 1 itself rather than the stdio stream, so what a child process writes
    // is caught too. The flush comes first, or text still buffered from before would land in the
    // file. If any step fails, fd_ stays or becomes -1: output then goes where it always went and
    // end() returns an empty text.
    CapturedOutput() {
        std::fflush(stdout);
        if (!scratch_.ok()) return;
        const std::string file = scratch_.path() + "/said";
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        saved_ = ::dup(1);
        if (fd_ < 0 || saved_ < 0 || ::dup2(fd_, 1) < 0) fd_ = -1;
    }
    ~CapturedOutput() { end(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    // The flush must come before descriptor 1 is put back, or the last buffered words would miss
    // the file. The text is then shown on the real output in one go. A second call, such as the
    // destructor's after an explicit end(), finds fd_ at -1 and just returns what was kept.
    std::string end() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
            saved_ = -1;
        }
        if (fd_ < 0) return said_;
        std::string error;
        readRegularFile(scratch_.path() + "/said", 1024 * 1024, said_, error);
        ::close(fd_);
        fd_ = -1;
        std::fputs(said_.c_str(), stdout);
        return said_;
    }

private:
    ScratchDir scratch_;
    int fd_ = -1;
    int saved_ = -1;
    std::string said_;
};

// Null and "" mean different things: null leaves the part out unseen, while "" stores it without
// an extension, as application/octet-stream tells nothing of the content, and lets sendableProblem
// judge the file.
const char* extensionFor(const std::string& type) {
    if (type == "application/pdf") return ".pdf";
    if (type == "image/tiff") return ".tif";
    if (type == "image/png") return ".png";
    if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg") return ".jpg";
    if (type == "text/plain") return ".txt";
    if (type == "application/octet-stream") return "";
    return nullptr;
}

// Runs of blanks and line ends become one space and other control characters are dropped, so
// "a\r\n\tb" gives "a b" and a subject cannot break into a second header line. The cast keeps
// bytes from 0x80 up, which a signed char would make negative. `most` counts bytes.
std::string oneLine(const std::string& text, std::size_t most) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            out += c;
        }
    }
    out = trimmed(out);
    return out.size() > most ? out.substr(0, most) : out;
}

struct Answer {
    std::string to;
    std::string subject;
    std::string text;
    std::string inReplyTo;
};

// 0 only when the mail was composed and handed over. An empty `to` is how mailCommand says that
// nobody may be answered; it gives 1 without a word.
int answer(const FaxSettings& settings, const Answer& a) {
    if (a.to.empty()) return 1;
    OutgoingMail mail;
    mail.from = settings.mailFrom;
    mail.fromName = "VESTRAL fax";
    mail.to = {a.to};
    mail.subject = a.subject;
    mail.text = a.text;
    mail.inReplyTo = a.inReplyTo;
    mail.reply = true;
    std::string error;
    const std::string message = composeMail(mail, error);
    if (message.empty() || !handOver(message, error)) {
        sayError("The answer to " + printable(a.to) + " was not mailed: " + printable(error) + ".");
        return 1;
    }
    say("Answered " + printable(a.to) + ": " + printable(a.subject));
    return 0;
}

// The status is that of the answer: 0 when the sender was told of the refusal, 1 when there was no
// one to tell or the mail could not be handed over.
int refuse(const FaxSettings& settings, const IncomingMail& mail, const std::string& to, const std::string& why) {
    say("Refused the mail from " + printable(to.empty() ? "an unknown sender" : to) + ": " + printable(why));
    Answer a;
    a.to = to;
    a.subject = "Not faxed: " + (mail.subject.empty() ? std::string("your mail") : oneLine(mail.subject, 120));
    a.text = "Your mail was not faxed, and nothing was dialled:\n\n  " + why +
             "\n\nTo fax a mail, put the fax number (or a phone book name) in the subject and the\n"
             "documents (PDF, TIFF, PNG, JPEG or text) in attachments.\n";
    a.inReplyTo = mail.messageId;
    return answer(settings, a);
}

std::optional<FaxSettings> settingsOrSay() {
    const SettingsRead read = loadFaxSettings(settingsPath(), knownLines());
    if (!read.unusable.empty()) {
        sayError(printable(settingsPath().string()) + " " + printable(read.unusable) + ".");
        return std::nullopt;
    }
    return read.settings;
}

}  // namespace

std::string trustedSender(const IncomingMail& mail, const std::string& allowed, const std::string& envelope,
                          std::string& why) {
    // Exactly one From, checked before front() is used, leaves no doubt about whose permission is
    // meant.
    if (mail.from.size() != 1) {
        why = mail.from.empty() ? "the mail has no From address" : "the mail has more than one From address";
        return {};
    }
    const std::string& from = mail.from.front();
    if (!senderAllowed(allowed, from)) {
        why = from + " may not send faxes by mail (mail.senders)";
        return {};
    }
    // The server's envelope sender wins over the Return-Path header. When both are empty, only
    // From is checked.
    const std::string outer = !envelope.empty() ? envelope : mail.returnPath;
    if (!outer.empty() && !senderAllowed(allowed, outer)) {
        why = "the mail came from " + outer + ", which may not send faxes by mail (mail.senders)";
        return {};
    }
    return from;
}

MailRecipient mailRecipient(const IncomingMail& mail, const std::vector<std::string>& recipients,
                            const std::string& accessCode) {
    const std::string subject = withoutPrefixes(mail.subject);
    if (dialable(subject, accessCode)) return {subject, "the subject"};
    // Looked up only once the subject has proved to be no number. The pointer is held so that the
    // names stay alive through the loop below.
    const std::shared_ptr<const PhoneNames> names = namesInBook(accessCode);
    if (const std::string number = names->numberNamed(subject); !number.empty()) return {number, "the subject"};
    // The first address that gives a number wins, so the caller's order decides. Within one
    // address, digits go before a phone book name.
    for (const std::string& address : recipients) {
        const std::string local = localPart(address);
        if (dialable(local, accessCode)) return {local, "the address " + address};
        if (const std::string number = names->numberNamed(local); !number.empty()) {
            return {number, "the address " + address};
        }
    }
    return {};
}

int mailCommand() {
    bool tooLong = false;
    // Read before the settings can end the run, so that the program writing to the pipe does not
    // meet a closed one just because fax.conf is unusable.
    const std::string bytes = readStandardInput(tooLong);
    const std::optional<FaxSettings> settings = settingsOrSay();
    if (!settings) return 1;
    if (tooLong) {
        sayError("The mail is larger than " + std::to_string(kLongestMail / (1024 * 1024)) + " MB; nothing was faxed.");
        return 1;
    }
    const IncomingMail mail = parseMail(bytes);
    if (!mail.parsed) {
        sayError("Standard input holds no mail (no From header); nothing was faxed.");
        return 1;
    }
    std::string why;
    const char* given = std::getenv("SENDER");
    const std::string envelope = given != nullptr ? given : "";
    const std::string sender = trustedSender(mail, settings->mailSenders, envelope, why);
    // The answer goes where the mail came from: the envelope's sender where
    // the server says it (a forged From is not answered), else From. Never
    // to a bounce (an empty sender) or a robot: two robots would answer
    // each other.
    const bool bounce = (given != nullptr && *given == '\0') || mail.nullReturnPath;
    const std::string origin = !envelope.empty()          ? envelope
                               : !mail.returnPath.empty() ? mail.returnPath
                               : mail.from.size() == 1    ? mail.from.front()
                                                          : std::string();
    const std::string replyTo = !bounce && !mail.automatic && plainAddress(origin) ? origin : std::string();
    if (sender.empty()) return refuse(*settings, mail, replyTo, why);

    std::vector<std::string> recipients;
    for (const char* variable : {"ORIGINAL_RECIPIENT", "RECIPIENT", "LOCAL_PART"}) {
        if (std::string value = envOr(variable); !value.empty()) {
            // LOCAL_PART has no domain. With the @ added, the answer can name it as an address,
            // "the address 5551234@".
            if (value.find('@') == std::string::npos) value += "@";
            recipients.push_back(value);
        }
    }
    recipients.insert(recipients.end(), mail.to.begin(), mail.to.end());
    const MailRecipient recipient = mailRecipient(mail, recipients, settings->accessCode);
    if (recipient.dialString.empty()) {
        return refuse(*settings, mail, replyTo,
                      "the mail names no fax number: put it (or a phone book name) in the subject, or send to "
                      "NUMBER@ the fax address");
    }
    // A number from the phone book has not been through dialable, so this can still fail; it also
    // gives the cleaned form that the journal is searched for below.
    const CleanNumber number = cleanDialString(recipient.dialString, settings->accessCode);
    if (!number.ok()) return refuse(*settings, mail, replyTo, number.problem);

    // The documents are paths into this directory, so it has to live until sendFax has returned.
    ScratchDir scratch;
    if (!scratch.ok()) {
        sayError("No scratch directory: " + printable(scratch.error()));
        return 1;
    }
    std::vector<std::string> documents;
    std::vector<std::string> leftOut;
    for (const MailPart& part : mail.parts) {
        const char* extension = extensionFor(part.type);
        const std::string shown = part.filename.empty() ? part.type : part.filename + " (" + part.type + ")";
        if (extension == nullptr) {
            leftOut.push_back(shown);
            continue;
        }
        // The number counts documents kept so far: after one kept, the next PDF is document2.pdf.
        // The sender's own file name takes no part in the path.
        const std::string path = scratch.path() + "/document" + std::to_string(documents.size() + 1) + extension;
        std::string error;
        // A part that cannot be stored ends the run, rather than sending a fax with a document
        // missing.
        if (!storeExclusive(
                path, [&](int fd, std::string& e) { return writeAll(fd, part.bytes.data(), part.bytes.size(), e); },
                error)) {
            sayError("Cannot keep an attachment: " + printable(error));
            return 1;
        }
        // A rejected file is removed at once, because the next part may be given the same name.
        if (!sendableProblem(path).empty()) {
            leftOut.push_back(shown);
            ::unlink(path.c_str());
            continue;
        }
        documents.push_back(path);
    }
    std::string leftOutText;
    for (const std::string& s : leftOut) leftOutText += (leftOutText.empty() ? "" : ", ") + s;
    if (documents.empty()) {
        return refuse(*settings, mail, replyTo,
                      "the mail has no document to fax (PDF, TIFF, PNG, JPEG or text attachments)" +
                          (leftOutText.empty() ? std::string() : "; left out: " + leftOutText));
    }

    const Recipient to = recipientFor(number.number, recipient.dialString, settings->accessCode);
    say("Faxing the mail from " + printable(sender) + " to " + printable(to.label()) + " (from " +
        printable(recipient.from) + ").");
    std::unique_ptr<FaxLine> line = makeFaxLine(*settings);
    SendPlan plan;
    plan.coverText = oneLine(mail.body, 300);
    // Taken before the send, so that the journal's entry for it cannot be older.
    const std::time_t began = std::time(nullptr);
    CapturedOutput captured;
    const SendOutcome sent = sendFax(*settings, *line, documents, {to}, plan);
    const int status = sent.status;
    const std::string report = captured.end();

    // The journal's line of this send, for the pages.
    int pages = 0;
    // What the answer says when the journal cannot be read or has no matching line; the pages then
    // stay 0.
    std::string result = status == 0 ? "sent" : "not sent";
    std::vector<JournalEntry> entries;
    std::string error;
    if (readJournal(journalPath(), entries, error)) {
        const std::string since = journalTime(began);
        for (const JournalEntry& e : entries) {
            // Times are compared as text, which relies on journalTime writing them so that they
            // sort. There is no break: of several matching entries, the last one gives the pages
            // and the result.
            if (e.direction == "send" && e.time >= since && e.number == number.number) {
                pages = e.pages;
                result = e.result;
            }
        }
    }
    Answer a;
    a.to = replyTo;
    a.inReplyTo = mail.messageId;
    const std::string pagesWords = std::to_string(pages) + (pages == 1 ? " page" : " pages");
    a.subject = status == 0 ? "Faxed to " + to.label() + ": " + pagesWords
                            : "Fax to " + to.label() + " not sent (" + result + ")";
    // Status 0 without dialling means queued, so this replaces the "Faxed to" subject set just
    // above.
    if (!sent.dialled && status == 0) a.subject = "Fax to " + to.label() + " queued in the outbox";
    const std::string outcome = !sent.dialled && status == 0 ? "Your mail waits in the outbox (no fax line is set up)"
                                : status == 0                ? "Your mail was faxed"
                                                             : "Your mail was not faxed";
    a.text = outcome + " to " + to.label() + " (the number from " + recipient.from + "): " + result + ", " +
             pagesWords + ".\n" +
             (leftOutText.empty() ? "" : "Left out (not a document a fax can carry): " + leftOutText + ".\n") +
             "\nThe report of the send:\n\n" + report;
    const int answered = answer(*settings, a);
    // 0 needs both: the fax sent or queued, and its answer handed over.
    return status == 0 ? answered : 1;
}

}  // namespace vestral::fax
