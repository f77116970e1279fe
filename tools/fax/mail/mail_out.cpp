/*
 * Builds a mail with GMime and passes it to the local sendmail. composeMail() checks the addresses
 * before it creates any object and returns the finished message as text, or an empty string on
 * failure. handOver() stores that text in a scratch file, runs sendmail with the file as standard
 * input and waits up to `limit` for it to end. The recipients are not handed over separately:
 * sendmail reads them from the headers, so the message must carry its To lines.
 */
#include "fax/mail/mail_out.hpp"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "fax/base/children.hpp"
#include "fax/base/safe_files.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/mail/gmime_init.hpp"
#include "fax/settings/mail_settings.hpp"

// Handed to posix_spawn() so that sendmail runs with this process's environment.
extern char** environ;

namespace vestral::fax {

namespace {

// Holds for each attachment by itself, not for their sum.
constexpr std::size_t kAttachmentLimit = 64 * 1024 * 1024;

// A line break in a subject or a name could otherwise start a header of its own. Bytes from 0x80
// up are kept, so UTF-8 text comes through whole.
std::string withoutControls(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7f ? ' ' : c;
    }
    return out;
}

std::string hostName() {
    char name[256] = {};
    // The array starts zeroed and its last byte is withheld from gethostname(), so even a name
    // that was cut ends in a null.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

std::string composeMail(const OutgoingMail& mail, std::string& error) {
    ensureGmime();
    for (const std::string& to : mail.to) {
        // One bad address refuses the whole mail, for the good addresses as well.
        if (!plainAddress(to)) {
            error = "\"" + to + "\" is not a mail address";
            return {};
        }
    }
    if (mail.to.empty()) {
        error = "no address to mail to";
        return {};
    }
    if (!mail.from.empty() && !plainAddress(mail.from)) {
        error = "the From address is not a mail address";
        return {};
    }
    GMimeMessage* message = g_mime_message_new(TRUE);
    if (!mail.from.empty()) {
        const std::string name = withoutControls(mail.fromName);
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, name.empty() ? nullptr : name.c_str(),
                                   mail.from.c_str());
    }
    for (const std::string& to : mail.to) {
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, nullptr, to.c_str());
    }
    g_mime_message_set_subject(message, withoutControls(mail.subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id(hostName().c_str());
    g_mime_message_set_message_id(message, id);
    g_free(id);
    GMimeObject* object = GMIME_OBJECT(message);
    // parseMail() reads either value as automatic, since neither starts with "no"; a program that
    // honours the header will not answer this mail.
    g_mime_object_set_header(object, "Auto-Submitted", mail.reply ? "auto-replied" : "auto-generated", nullptr);
    // An ID with a line break would spill into further headers, so the mail then goes out without
    // the two threading headers. The ID comes without brackets: "a1@host" becomes "<a1@host>".
    if (!mail.inReplyTo.empty() && mail.inReplyTo.find_first_of("\r\n") == std::string::npos) {
        const std::string ref = "<" + mail.inReplyTo + ">";
        g_mime_object_set_header(object, "In-Reply-To", ref.c_str(), nullptr);
        g_mime_object_set_header(object, "References", ref.c_str(), nullptr);
    }

    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(text, mail.text.c_str());
    // `body` names the one part this function must release at the end: the text alone, or the
    // multipart around it.
    GMimeObject* body = GMIME_OBJECT(text);
    GMimeMultipart* mixed = nullptr;
    bool ok = true;
    if (!mail.attachments.empty()) {
        mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, GMIME_OBJECT(text));
        // g_mime_multipart_add() took a reference of its own, so after this the multipart is the
        // text's owner.
        g_object_unref(text);
        for (const Attachment& a : mail.attachments) {
            std::string bytes;
            if (!readRegularFile(a.path, kAttachmentLimit, bytes, error)) {
                error = a.path + ": " + error;
                ok = false;
                // Leaving the loop still reaches the assignment of `body` below, so the half-built
                // multipart is released like a finished one.
                break;
            }
            // In "application/pdf" the slash is at index 11: the first 11 characters give
            // "application", those from 12 on "pdf".
            const auto slash = a.type.find('/');
            GMimePart* part =
                g_mime_part_new_with_type(a.type.substr(0, slash).c_str(), a.type.substr(slash + 1).c_str());
            g_mime_part_set_filename(part, withoutControls(a.filename).c_str());
            GMimeStream* stream =
                g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
            g_object_unref(stream);
            g_mime_part_set_content(part, content);
            g_object_unref(content);
            // Base64 keeps binary data intact on its way through mail servers that expect short
            // lines of text.
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed, GMIME_OBJECT(part));
            g_object_unref(part);
        }
        body = GMIME_OBJECT(mixed);
    }
    std::string out;
    if (ok) {
        g_mime_message_set_mime_part(message, body);
        char* text_ = g_mime_object_to_string(object, g_mime_format_options_get_default());
        out = text_ != nullptr ? text_ : "";
        g_free(text_);
    }
    // The message holds its own reference to the body if it was given one, so this release is
    // right on success and on failure.
    g_object_unref(body);
    g_object_unref(message);
    return out;
}

std::string sendmailProgram() {
    if (const auto onPath = findProgram("sendmail")) return *onPath;
    // These directories are often missing from an ordinary user's PATH.
    for (const char* path : {"/usr/sbin/sendmail", "/usr/lib/sendmail"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

bool handOver(const std::string& message, std::string& error, std::chrono::seconds limit) {
    const std::string program = sendmailProgram();
    if (program.empty()) {
        error = "no sendmail is installed (exim4, postfix or msmtp-mta provide one)";
        return false;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        error = scratch.error();
        return false;
    }
    // Files stand in for pipes: sendmail cannot block on a full pipe while the loop below merely
    // polls for its end.
    const std::string input = scratch.path() + "/message";
    const std::string output = scratch.path() + "/said";
    if (!storeExclusive(
            input, [&](int fd, std::string& why) { return writeAll(fd, message.data(), message.size(), why); },
            error)) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The order counts: descriptor 1 must already be the output file when it is copied to 2, or
    // error messages would go to this process's standard output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // A spawned program inherits blocked and ignored signals; the empty mask and the default
    // actions give sendmail a fresh start.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags posix_spawn() would disregard both signal sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // -t takes the recipients from the headers, and -oi keeps a line with a single dot from ending
    // the message early.
    const char* argv[] = {program.c_str(), "-t", "-oi", nullptr};
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn() returns the error number itself, so strerror() gets that and not errno.
    if (failed != 0) {
        error = program + ": " + std::strerror(failed);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool late = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
        // After the kill the loop goes on until waitpid() has collected the process, so no zombie
        // is left; `late` keeps the signal from being sent again.
        if (!late && std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            late = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string said;
    std::string ignored;
    // Whether this read works is ignored, because the output only adds detail to an error.
    readRegularFile(output, 64 * 1024, said, ignored);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // Tested before the status, so that the message names the time limit and not the signal that
    // enforced it.
    if (late) {
        error = "sendmail took longer than " + std::to_string(limit.count()) + " seconds and was stopped";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = program + (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                         : " was ended by signal " + std::to_string(WTERMSIG(status)));
    if (!said.empty()) error += ": " + said.substr(0, 400);
    return false;
}

}  // namespace vestral::fax
