/*
 * Reads a raw mail with GMime into an IncomingMail that holds plain strings and no GMime objects.
 * parseMail() takes the headers first, then has g_mime_message_foreach() call onPart() over the
 * tree of parts, with a Walk carrying the result and the state from one call to the next. Strings
 * are copied out before the message is released, because the header pointers belong to it. Input
 * that yields no message gives an empty result with `parsed` false.
 */
#include "fax/mail/mail_in.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>

#include "fax/mail/gmime_init.hpp"

namespace vestral::fax {

namespace {

// Once this many parts are kept, onPart() ignores whatever follows, so a mail made of countless
// tiny parts stays bounded.
constexpr std::size_t kMostParts = 200;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A group such as "Team: a@b, c@d;" holds a list of its own, so the call recurses and the members
// end up flat in `into`. The list remains the caller's, and a null one adds nothing.
void addressesOf(InternetAddressList* list, std::vector<std::string>& into) {
    if (list == nullptr) return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr != nullptr) into.emplace_back(addr);
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            addressesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), into);
        }
    }
}

// The addresses of a raw header ("<a@b>", "Name <a@b>, c@d").
std::vector<std::string> headerAddresses(GMimeObject* object, const char* name) {
    std::vector<std::string> out;
    const char* raw = g_mime_object_get_header(object, name);
    if (raw == nullptr) return out;
    InternetAddressList* list = internet_address_list_parse(nullptr, raw);
    addressesOf(list, out);
    // This list was created by the parse above, unlike those the message getters lend out, so it
    // is released here, once its addresses are copied.
    if (list != nullptr) g_object_unref(list);
    return out;
}

// `bodyTaken` is kept apart from the body's text because the chosen body may be empty.
struct Walk {
    IncomingMail* mail;
    bool bodyTaken = false;
};

void onPart(GMimeObject* /*parent*/, GMimeObject* part, gpointer data) {
    auto& walk = *static_cast<Walk*>(data);
    // The walk also visits multipart containers, which are not GMimePart objects; their children
    // arrive in calls of their own.
    if (!GMIME_IS_PART(part) || walk.mail->parts.size() >= kMostParts) return;
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    char* mime = ct != nullptr ? g_mime_content_type_get_mime_type(ct) : nullptr;
    // A part without a content type counts as text/plain, the MIME default. GMime allocated the
    // type string, so it is freed after this copy.
    const std::string type = lower(mime != nullptr ? mime : "text/plain");
    g_free(mime);
    const bool attachment = g_mime_part_is_attachment(GMIME_PART(part)) != FALSE;
    if (!walk.bodyTaken && !attachment && type == "text/plain" && GMIME_IS_TEXT_PART(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        walk.mail->body = text != nullptr ? text : "";
        g_free(text);
        walk.bodyTaken = true;
        return;
    }
    // An HTML twin of the body is no document, nor a picture it shows
    // (a logo in a signature, referred to by its Content-ID).
    if (!attachment && (type == "text/html" || type == "text/plain")) return;
    // A picture that is marked as an attachment is kept even when it has a Content-ID.
    if (!attachment && g_mime_object_get_content_id(part) != nullptr) return;
    MailPart out;
    out.type = type;
    const char* name = g_mime_part_get_filename(GMIME_PART(part));
    out.filename = name != nullptr ? name : "";
    if (type.rfind("text/", 0) == 0 && GMIME_IS_TEXT_PART(part)) {
        // Text as UTF-8 whatever its charset: the fax draws it so.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        out.bytes = text != nullptr ? text : "";
        g_free(text);
    } else if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part)); content != nullptr) {
        GMimeStream* memory = g_mime_stream_mem_new();
        // Writing the wrapper out undoes the transfer encoding, so base64 content arrives as the
        // original bytes. The byte array belongs to the memory stream, which is why it is copied
        // before the stream is released.
        g_mime_data_wrapper_write_to_stream(content, memory);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
        out.bytes.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(memory);
    }
    walk.mail->parts.push_back(std::move(out));
}

}  // namespace

IncomingMail parseMail(const std::string& bytes) {
    ensureGmime();
    IncomingMail mail;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The parser holds its own reference to the stream, so this one can go at once.
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (message == nullptr) return mail;
    GMimeObject* object = GMIME_OBJECT(message);
    // Headers alone are no message: a mail has at least a From.
    mail.parsed = g_mime_object_get_header(object, "From") != nullptr;
    addressesOf(g_mime_message_get_from(message), mail.from);
    if (const auto s = headerAddresses(object, "Sender"); !s.empty()) mail.sender = s.front();
    if (const auto r = headerAddresses(object, "Return-Path"); !r.empty()) mail.returnPath = r.front();
    // "<>" contains no address, so headerAddresses() returns the same nothing for it as for a
    // missing header. The raw value is compared instead, without its blanks: " <> " counts as null
    // too.
    if (const char* raw = g_mime_object_get_header(object, "Return-Path")) {
        std::string bare;
        for (const char* c = raw; *c != '\0'; ++c) {
            if (*c != ' ' && *c != '\t') bare += *c;
        }
        mail.nullReturnPath = bare == "<>";
    }
    addressesOf(g_mime_message_get_to(message), mail.to);
    addressesOf(g_mime_message_get_cc(message), mail.to);
    // Added after To and Cc without a check for duplicates, so an address can occur more than once
    // in `to`.
    for (const std::string& a : headerAddresses(object, "Delivered-To")) mail.to.push_back(a);
    if (const char* subject = g_mime_message_get_subject(message)) mail.subject = subject;
    if (const char* id = g_mime_message_get_message_id(message)) mail.messageId = id;
    if (const char* auto_ = g_mime_object_get_header(object, "Auto-Submitted")) {
        // "No" in whatever case leaves the flag false, "auto-replied" sets it, and a missing
        // header leaves it alone.
        mail.automatic = lower(auto_).rfind("no", 0) != 0;
    }
    if (const char* precedence = g_mime_object_get_header(object, "Precedence")) {
        const std::string p = lower(precedence);
        // The flag is or-ed in, so Precedence can set it but cannot clear what Auto-Submitted has
        // set.
        mail.automatic = mail.automatic || p.find("bulk") != std::string::npos || p.find("junk") != std::string::npos ||
                         p.find("list") != std::string::npos;
    }
    Walk walk{&mail};
    g_mime_message_foreach(message, onPart, &walk);
    g_object_unref(message);
    return mail;
}

}  // namespace vestral::fax
