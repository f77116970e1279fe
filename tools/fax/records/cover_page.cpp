/*
 * Picks a cover template and turns it into the finished page by swapping @ words for facts.
 * loadCoverTemplate settles whether the text is PostScript or plain, and that flag travels with it
 * in CoverTemplate, so fillCoverTemplate knows which escaping each value needs. Nothing is kept
 * between calls, and the built-in template is the fallback for a missing or unreadable file.
 */
#include "fax/records/cover_page.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fax/base/safe_files.hpp"

namespace vestral::fax {

namespace {

constexpr std::size_t kTemplateLimit = 1024 * 1024;

std::string forPostScript(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += (c >= 32 && c < 127) ? c : '?';
        }
    }
    return out;
}

std::string forText(std::string_view value) {
    std::string out;
    for (const char c : value) {
        // A form feed or newline in a typed line would start pages and lines.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        out += c;
    }
    return out;
}

}  // namespace

std::string defaultCoverTemplate() {
    return "\n\n"
           "                                    F A X\n"
           "\n\n"
           "  To:      @TO_NAME@\n"
           "  Fax:     @TO_NUMBER@\n"
           "\n"
           "  From:    @FROM_NAME@\n"
           "  Fax:     @FROM_NUMBER@\n"
           "\n"
           "  Date:    @DATE@\n"
           "  Pages:   @PAGES@, this one included\n"
           "\n"
           "  ----------------------------------------------------------------------------\n"
           "\n"
           "  @TEXT@\n";
}

CoverTemplate loadCoverTemplate(const std::filesystem::path& dir, std::string& problem) {
    for (const auto& [name, postscript] : {std::pair{"cover.ps", true}, std::pair{"cover.txt", false}}) {
        const std::string path = (dir / name).string();
        struct stat st {};
        // lstat sees the name itself, so a dangling link counts as present and goes on to the
        // read, as does a failure other than ENOENT.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) continue;
        CoverTemplate cover;
        std::string error;
        if (!readRegularFile(path, kTemplateLimit, cover.text, error)) {
            problem = "The cover template " + path + " cannot be read (" + error + "); the built-in one is used.";
            // Leaves the loop altogether: with an unreadable cover.ps, cover.txt is not tried.
            break;
        }
        cover.postscript = postscript;
        cover.source = path;
        return cover;
    }
    return {defaultCoverTemplate(), false, ""};
}

std::string fillCoverTemplate(const CoverTemplate& cover, const CoverFacts& facts) {
    const std::pair<const char*, std::string> values[] = {
        {"@TO_NAME@", facts.toName},     {"@TO_NUMBER@", facts.toNumber},
        {"@FROM_NAME@", facts.fromName}, {"@FROM_NUMBER@", facts.fromNumber},
        {"@DATE@", facts.date},          {"@PAGES@", std::to_string(facts.pages)},
        {"@TEXT@", facts.text},
    };
    std::string out;
    const std::string& t = cover.text;
    for (std::size_t i = 0; i < t.size();) {
        bool replaced = false;
        if (t[i] == '@') {
            for (const auto& [key, value] : values) {
                // Each key ends in '@', so none is a prefix of another and their order is free.
                if (t.compare(i, std::char_traits<char>::length(key), key) == 0) {
                    out += cover.postscript ? forPostScript(value) : forText(value);
                    // Moves past the key in the template, not in the output, so a recipient named
                    // "@DATE@" is printed as typed and not expanded again.
                    i += std::char_traits<char>::length(key);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += t[i++];
    }
    return out;
}

}  // namespace vestral::fax
