#include "fax/documents/viewer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "fax/base/children.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;

bool graphicalDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::vector<std::string> pagerCommand() {
    const char* pager = std::getenv("PAGER");
    if (pager != nullptr) {
        std::vector<std::string> words = splitWords(pager);
        if (!words.empty() && findProgram(words[0])) return words;
    }
    if (findProgram("less")) return {"less", "-R"};
    if (findProgram("more")) return {"more"};
    return {};
}

// A name as less shows it in its prompt: its prompt characters escaped.
std::string lessPrompt(const std::string& name) {
    std::string out;
    for (char c : printable(name)) {
        if (std::string_view("%?:.\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + " (q returns)";
}

// Drawn pages are colour escapes and block characters: less -R shows them
// whatever PAGER says.
bool showInPager(const std::string& path, bool drawn = false, const std::string& title = {}) {
    std::vector<std::string> argv =
        drawn && findProgram("less") ? std::vector<std::string>{"less", "-R"} : pagerCommand();
    // The drawn pages live in a scratch file: less is told the fax's own name.
    if (drawn && !title.empty() && !argv.empty() && argv[0] == "less") argv.push_back("-Ps" + lessPrompt(title));
    const std::vector<std::string> environment =
        drawn ? std::vector<std::string>{"LESSCHARSET=utf-8"} : std::vector<std::string>{};
    if (argv.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    argv.push_back(path);
    const ProcessResult r = runOnTerminal(argv, environment);
    if (!r.started) say("Cannot start the pager: " + printable(r.startError));
    return r.started;
}

bool openOnDesktop(const std::string& path) {
    if (!findProgram("xdg-open")) return false;
    const ProcessResult r = runCaptured({"xdg-open", path});
    if (!r.succeeded()) return false;
    say("Opened " + printable(path) + " in the desktop's viewer.");
    return true;
}

struct PageSize {
    long width = 0;
    long height = 0;
    double xres = 0;
    double yres = 0;
};

// tiffinfo's "Image Width: W Image Length: H" and "Resolution: X, Y".
PageSize tiffPageSize(const std::string& page) {
    PageSize size;
    const ProcessResult r = runCaptured({"tiffinfo", page});
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (auto at = line.find("Image Width:"); at != std::string::npos) {
            size.width = std::strtol(line.c_str() + at + 12, nullptr, 10);
            if (auto len = line.find("Image Length:"); len != std::string::npos) {
                size.height = std::strtol(line.c_str() + len + 13, nullptr, 10);
            }
        }
        if (auto at = line.find("Resolution:"); at != std::string::npos) {
            char* end = nullptr;
            size.xres = std::strtod(line.c_str() + at + 11, &end);
            if (end != nullptr && *end == ',') size.yres = std::strtod(end + 1, nullptr);
        }
    }
    return size;
}

// Each page drawn by chafa into one text file, shown in the pager.
bool renderPages(const std::vector<std::string>& pages, const ScratchDir& scratch, bool tiff,
                 const std::string& title) {
    if (!findProgram("chafa")) {
        say("Cannot draw the fax in the terminal: chafa is not installed (apt-get install chafa).");
        return false;
    }
    const std::string text = scratch.path() + "/view.txt";
    std::ofstream out(text, std::ios::binary);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        int rows = 0;
        if (tiff && findProgram("tiffinfo")) {
            const PageSize size = tiffPageSize(pages[i]);
            rows = renderedRows(size.width, size.height, size.xres, size.yres, kColumns);
        }
        std::vector<std::string> argv = {"chafa", "--format=symbols", "--polite=on", "--animate=off"};
        if (rows > 0) {
            // Fax pixels are often twice as tall as wide: chafa cannot know.
            argv.push_back("--stretch");
            argv.push_back("--size=" + std::to_string(kColumns) + "x" + std::to_string(rows));
        } else {
            argv.push_back("--size=" + std::to_string(kColumns) + "x");
        }
        argv.push_back(pages[i]);
        const std::string pageText = scratch.path() + "/page-" + std::to_string(i + 1) + ".txt";
        const ProcessResult r = runToFile(argv, pageText);
        if (!r.succeeded()) {
            say("chafa could not draw page " + std::to_string(i + 1) + ": " + printable(r.startError + r.output));
            return false;
        }
        out << "Page " << (i + 1) << " of " << pages.size() << "\n";
        std::ifstream in(pageText, std::ios::binary);
        out << in.rdbuf() << "\033[0m\n";
    }
    out.close();
    return showInPager(text, true, title);
}

std::vector<std::string> sortedFiles(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool viewTiff(const std::string& path) {
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    std::vector<std::string> pages;
    if (findProgram("tiffsplit")) {
        runCaptured({"tiffsplit", path, scratch.path() + "/page-"});
        pages = sortedFiles(scratch.path(), "page-");
    }
    if (pages.empty()) pages.push_back(path);
    return renderPages(pages, scratch, true, fs::path(path).filename().string());
}

bool viewRendered(const std::string& path, FileKind kind) {
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    const std::string title = fs::path(path).filename().string();
    if (kind == FileKind::Image) return renderPages({path}, scratch, false, title);
    if (kind == FileKind::Pdf && findProgram("pdftoppm")) {
        runCaptured({"pdftoppm", "-r", "60", "-png", path, scratch.path() + "/page"});
    } else if (findProgram("gs")) {
        runCaptured({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r60",
                     "-sOutputFile=" + scratch.path() + "/page-%03d.png", path});
    } else {
        say("Cannot draw " + printable(path) + " in the terminal: install poppler-utils or ghostscript.");
        return false;
    }
    const std::vector<std::string> pages = sortedFiles(scratch.path(), "page");
    if (pages.empty()) {
        say("Could not convert " + printable(path) + " into pages to draw.");
        return false;
    }
    return renderPages(pages, scratch, false, title);
}

}  // namespace

FileKind classifyFile(std::string_view head) {
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return FileKind::Tiff;
    if (starts("%PDF")) return FileKind::Pdf;
    if (starts("%!") || starts("\x04%!")) return FileKind::PostScript;
    if (starts("\x89PNG") || starts("\xff\xd8\xff") || starts("GIF8") || starts("P4") || starts("P5") || starts("P6")) {
        return FileKind::Image;
    }
    // Text: no zero bytes and few control characters.
    std::size_t odd = 0;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) return FileKind::Other;
        if (u < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1a) ++odd;
    }
    return odd * 20 <= head.size() ? FileKind::Text : FileKind::Other;
}

int renderedRows(long width, long height, double xres, double yres, int columns) {
    if (width <= 0 || height <= 0) return 0;
    const double aspect = (xres > 0 && yres > 0) ? xres / yres : 1.0;
    const double rows = static_cast<double>(height) * aspect * columns / static_cast<double>(width) / 2.0;
    return std::max(1, static_cast<int>(std::lround(rows)));
}

bool viewFile(const std::string& name) {
    std::error_code ec;
    const fs::path path = fs::absolute(name, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        say("Cannot show \"" + printable(name) +
            "\": " + (fs::exists(path, ec) ? "not a regular file." : "there is no such file."));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        say("Cannot read \"" + printable(name) + "\".");
        return false;
    }
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const FileKind kind = classifyFile(head);
    switch (kind) {
    case FileKind::Text:
        return showInPager(path.string());
    case FileKind::Other:
        say("\"" + printable(name) + "\" is neither a fax image nor text; nothing to show.");
        return false;
    default:
        break;
    }
    if (graphicalDisplay() && openOnDesktop(path.string())) return true;
    if (kind == FileKind::Tiff) return viewTiff(path.string());
    return viewRendered(path.string(), kind);
}

}  // namespace vestral::fax
