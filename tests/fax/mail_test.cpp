/*
 * Checks the way between faxes and mail in both directions, mostly with tables of cases that print
 * the failing input. For mail going out, rules pick the addresses from the caller's station and
 * name, faxMailSubject words the subject and composeMail builds the message. For mail coming in,
 * parseMail takes the message apart, trustedSender decides whether its sender may fax, and
 * mailRecipient finds the number to dial. Mail is composed and parsed in memory, and nothing is
 * sent.
 */
#include <gtest/gtest.h>

#include "fax/commands/mail_command.hpp"
#include "fax/mail/fax_delivery.hpp"
#include "fax/mail/mail_in.hpp"
#include "fax/mail/mail_out.hpp"
#include "fax/settings/mail_settings.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;

// An address here is the bare local@domain form, without display name, quotes, blanks or line
// breaks. A line break let through could start a header of its own, as the Bcc case tries.
TEST(MailSettings, OnlyPlainAddressesAreTaken) {
    const std::pair<const char*, bool> cases[] = {
        {"office@example.org", true},
        {"first.last+fax@mail.example.co.uk", true},
        {"o'brien@example.org", true},
        {"", false},
        {"office", false},
        {"@example.org", false},
        {"a@@example.org", false},
        {"Office <office@example.org>", false},
        {"office@example.org\r\nBcc: all@example.org", false},
        {"office@exa mple.org", false},
        {"a..b@example.org", false},
        {"office@example..org", false},
        {"\"quoted\"@example.org", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(plainAddress(text), ok) << text;
}

// Entries are split at semicolons. One without an equals sign lists the default addresses, and the
// others tie a caller's name or number to theirs. The defaults apply only when no such entry
// matches.
TEST(MailSettings, RulesChooseWhoAFaxIsMailedTo) {
    std::vector<MailRule> rules;
    std::string problem;
    ASSERT_TRUE(
        parseMailRules("office@example.org, boss@example.org; ACME  fax = acme@example.org; "
                       "+1 (212) 555-0199 = sales@example.org",
                       rules, problem))
        << problem;
    struct Case {
        const char* station;
        const char* name;
        std::vector<std::string> to;
    };
    // Names match whatever their case and run of blanks, so the rule "ACME  fax" takes ACME FAX.
    // Numbers are compared by their digits from the end: 5550199 matches +1 (212) 555-0199, but
    // the four digits 0199 are too few and go to the defaults.
    const Case cases[] = {
        {"555 123 4567", "ACME FAX", {"acme@example.org"}},
        {"2125550199", "", {"sales@example.org"}},
        {"+1 212 555 0199", "Someone", {"sales@example.org"}},
        {"5550199", "", {"sales@example.org"}},
        {"0199", "", {"office@example.org", "boss@example.org"}},
        {"Head Office", "", {"office@example.org", "boss@example.org"}},
        {"", "", {"office@example.org", "boss@example.org"}},
    };
    for (const Case& c : cases) EXPECT_EQ(mailAddressesFor(rules, c.station, c.name), c.to) << c.station;

    for (const char* bad : {"office", "ACME = ", "= a@example.org", "a@example.org; x y"}) {
        // Emptied first so that no rule from an earlier parse carries over. mailToProblem must
        // refuse the same texts as the parser, which it shows by returning a message.
        rules.clear();
        EXPECT_FALSE(parseMailRules(bad, rules, problem)) << bad;
        EXPECT_FALSE(mailToProblem(bad).empty()) << bad;
    }
    rules.clear();
    // An empty setting is valid and means that no fax is mailed to anyone.
    EXPECT_TRUE(parseMailRules("", rules, problem));
    EXPECT_TRUE(mailAddressesFor(rules, "555 123 4567", "ACME FAX").empty());
}

TEST(MailSettings, SendersAreAddressesOrDomains) {
    const char* allowed = "Boss@Example.org example.com @branch.example.net";
    const std::pair<const char*, bool> cases[] = {
        {"boss@example.org", true},     {"BOSS@EXAMPLE.ORG", true},   {"clerk@example.org", false},
        {"anyone@example.com", true},   {"x@sub.example.com", false}, {"x@example.com.evil.example", false},
        {"a@branch.example.net", true}, {"boss@example.org>", false}, {"", false},
        {"example.com", false},
    };
    for (const auto& [address, ok] : cases) EXPECT_EQ(senderAllowed(allowed, address), ok) << address;
    // An empty list admits nobody, rather than everybody.
    EXPECT_FALSE(senderAllowed("", "boss@example.org"));
    EXPECT_TRUE(sendersProblem(allowed).empty());
    EXPECT_FALSE(sendersProblem("example").empty());
    EXPECT_FALSE(sendersProblem("boss@").empty());
}

TEST(Mail, WhatFaxWritesReadsBackWithItsHeadersIntact) {
    TempDir dir;
    writeFile(dir.file("fax.pdf"), "%PDF-1.4 fake");
    OutgoingMail mail;
    mail.from = "fax@office.example";
    mail.fromName = "VESTRAL fax";
    mail.to = {"office@example.org", "boss@example.org"};
    // A caller's identity is the sender's to choose: it must stay one header.
    mail.subject = "Fax from Caf\xc3\xa9 M\xc3\xbcller\r\nBcc: everyone@example.org: 2 pages";
    mail.text = "A fax came.\n";
    mail.attachments.push_back({dir.file("fax.pdf"), "application/pdf", "fax-1.pdf"});
    std::string error;
    const std::string message = composeMail(mail, error);
    ASSERT_FALSE(message.empty()) << error;
    // Looks for Bcc at the start of a line, where it would be a header. The words themselves may
    // stay within the subject.
    EXPECT_EQ(message.find("\nBcc:"), std::string::npos);
    EXPECT_EQ(message.find("Caf\xc3\xa9"), std::string::npos) << "non-ASCII is encoded";

    const IncomingMail back = parseMail(message);
    ASSERT_TRUE(back.parsed);
    EXPECT_EQ(back.from, (std::vector<std::string>{"fax@office.example"}));
    EXPECT_EQ(back.to, mail.to);
    // The CR and the LF each became a blank, hence the two before Bcc, and the encoded letters are
    // decoded again.
    EXPECT_EQ(back.subject, "Fax from Caf\xc3\xa9 M\xc3\xbcller  Bcc: everyone@example.org: 2 pages");
    EXPECT_EQ(back.body, "A fax came.\n");
    // The text went to body, so parts holds only the attachment.
    ASSERT_EQ(back.parts.size(), 1u);
    EXPECT_EQ(back.parts[0].type, "application/pdf");
    EXPECT_EQ(back.parts[0].filename, "fax-1.pdf");
    EXPECT_EQ(back.parts[0].bytes, "%PDF-1.4 fake");
    EXPECT_FALSE(back.messageId.empty());

    // Unlike the subject, an address with a line break is not mended: the whole message is refused
    // and comes back empty.
    mail.to = {"office@example.org\nBcc: x@example.org"};
    EXPECT_TRUE(composeMail(mail, error).empty());
}

TEST(Mail, AMailAsMailClientsWriteIt) {
    // Three multiparts are nested: b1 holds the message and two attachments, b2 offers the message
    // as plain text or HTML, and b3 ties the HTML to its inline logo.
    const std::string message =
        "Return-Path: <boss@example.org>\n"
        "Delivered-To: 5550102@fax.example.org\n"
        "From: =?utf-8?q?J=C3=BCrgen?= <boss@example.org>\n"
        "To: Fax <fax@example.org>\n"
        "Subject: =?utf-8?b?UmU6IDU1NSAwMTAy?=\n"
        "Message-ID: <m1@example.org>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
        "--b1\n"
        "Content-Type: multipart/alternative; boundary=\"b2\"\n\n"
        "--b2\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
        "Gr=FC=DFe, see the attached.\n"
        "--b2\nContent-Type: multipart/related; boundary=\"b3\"\n\n"
        "--b3\nContent-Type: text/html\n\n<p>Gr&uuml;&szlig;e</p><img src=\"cid:logo@x\">\n"
        "--b3\nContent-Type: image/png\nContent-ID: <logo@x>\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
        "--b3--\n--b2--\n"
        "--b1\n"
        "Content-Type: image/png; name=\"scan.png\"\nContent-Disposition: attachment; filename=\"scan.png\"\n"
        "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
        "--b1\n"
        "Content-Type: text/plain; charset=utf-8\nContent-Disposition: attachment; filename=\"note.txt\"\n"
        "Content-Transfer-Encoding: quoted-printable\n\nCaf=C3=A9 =E2=80=93 Monday=\n soon\n"
        "--b1--\n";
    const IncomingMail mail = parseMail(message);
    ASSERT_TRUE(mail.parsed);
    EXPECT_EQ(mail.from, (std::vector<std::string>{"boss@example.org"}));
    EXPECT_EQ(mail.returnPath, "boss@example.org");
    EXPECT_EQ(mail.subject, "Re: 555 0102");
    // The plain text is chosen over the HTML and turned from ISO-8859-1 into UTF-8: FC becomes C3
    // BC. The newline before a boundary belongs to the boundary, so none ends the body. The
    // literal is split because the e after \x9f would be read as another hex digit.
    EXPECT_EQ(mail.body,
              "Gr\xc3\xbc\xc3\x9f"
              "e, see the attached.");
    // The To addresses come first, then Delivered-To, although the message has them the other way
    // round.
    EXPECT_EQ(mail.to, (std::vector<std::string>{"fax@example.org", "5550102@fax.example.org"}));
    // Just the two attachments count. The inline logo, though of the same type as the scan, is
    // left out along with the HTML.
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].type, "image/png");
    EXPECT_EQ(mail.parts[0].bytes, std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(mail.parts[1].type, "text/plain");
    // A text file sent as an attachment stays a part and does not join the body. The equals sign
    // at the line's end is a soft break, so "Monday" and " soon" become one line.
    EXPECT_EQ(mail.parts[1].bytes, "Caf\xc3\xa9 \xe2\x80\x93 Monday soon");
    EXPECT_FALSE(mail.automatic);

    EXPECT_FALSE(parseMail("no headers at all, just text\n").parsed);
    EXPECT_FALSE(parseMail("").parsed);
    EXPECT_TRUE(parseMail("From: a@example.org\nAuto-Submitted: auto-replied\n\nx\n").automatic);
    // An empty Return-Path marks a bounce, so it has a flag of its own.
    EXPECT_TRUE(parseMail("Return-Path: <>\nFrom: MAILER-DAEMON@example.org\n\nx\n").nullReturnPath);
    EXPECT_FALSE(mail.nullReturnPath);
}

TEST(MailCommand, OnlyAnAllowedSenderIsTrusted) {
    struct Case {
        std::vector<std::string> from;
        const char* returnPath;
        const char* envelope;
        const char* trusted;
        const char* why;
    };
    const Case cases[] = {
        {{"boss@example.org"}, "", "", "boss@example.org", ""},
        {{"boss@example.org"}, "boss@example.org", "", "boss@example.org", ""},
        {{"clerk@example.com"}, "", "bounces@example.com", "clerk@example.com", ""},
        {{"eve@elsewhere.example"}, "", "", "", "eve@elsewhere.example may not"},
        // A From copied from an allowed sender does not pass the envelope.
        {{"boss@example.org"}, "eve@elsewhere.example", "", "", "came from eve@elsewhere.example"},
        {{"boss@example.org"}, "boss@example.org", "eve@elsewhere.example", "", "came from eve@elsewhere.example"},
        {{"boss@example.org", "eve@elsewhere.example"}, "", "", "", "more than one From"},
        {{}, "", "", "", "no From"},
    };
    for (const Case& c : cases) {
        IncomingMail mail;
        mail.from = c.from;
        mail.returnPath = c.returnPath;
        std::string why;
        EXPECT_EQ(trustedSender(mail, "boss@example.org example.com", c.envelope, why), c.trusted)
            << (c.from.empty() ? "" : c.from.front());
        // An empty text is found in any string, so the accepted cases ask nothing of the reason.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(MailCommand, TheRecipientComesFromTheSubjectOrTheAddress) {
    struct Case {
        const char* subject;
        std::vector<std::string> to;
        const char* dial;
        const char* from;
    };
    const Case cases[] = {
        {"555 0102", {"fax@example.org"}, "555 0102", "the subject"},
        {"Re: Fwd: (212) 555-0102", {}, "(212) 555-0102", "the subject"},
        {"Signed letter",
         {"fax@example.org", "5550103@fax.example.org"},
         "5550103",
         "the address 5550103@fax.example.org"},
        {"Invoice 12", {"fax@example.org"}, "", ""},
        {"", {}, "", ""},
    };
    for (const Case& c : cases) {
        IncomingMail mail;
        mail.subject = c.subject;
        // The addresses are passed separately, so mail.to stays empty here.
        const MailRecipient r = mailRecipient(mail, c.to, "011");
        EXPECT_EQ(r.dialString, c.dial) << c.subject;
        EXPECT_EQ(r.from, c.from) << c.subject;
    }
}

TEST(FaxDelivery, TheSubjectNamesTheCallerAndThePages) {
    InboxEntry e;
    e.pages = 2;
    e.station = "555 123 4567";
    e.name = "ACME FAX";
    e.received = "2027-01-05 10:15";
    EXPECT_EQ(faxMailSubject(e, false), "Fax from ACME FAX, 555 123 4567: 2 pages");
    EXPECT_EQ(faxMailSubject(e, true),
              "Still new: fax from ACME FAX, 555 123 4567: 2 pages (received 2027-01-05 10:15)");
    // The entry is changed step by step from here on. Without a name the station stands alone, in
    // quotes when it is words and not a number, and one page takes the singular.
    e.name.clear();
    e.station = "Head Office";
    e.pages = 1;
    EXPECT_EQ(faxMailSubject(e, false), "Fax from \"Head Office\": 1 page");
    // With neither name nor station, the subject still needs a caller.
    e.station.clear();
    EXPECT_EQ(faxMailSubject(e, false), "Fax from unknown caller: 1 page");
}

}  // namespace
}  // namespace vestral::fax
